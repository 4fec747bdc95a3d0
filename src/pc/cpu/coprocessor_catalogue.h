// The floating-point units the virtual PC can have: the coprocessors a profile can fit beside
// the processor and the units on the chip, with the behaviours that tell their makers apart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/cpu/processor_catalogue.h"

namespace vx::pc {

// A profile's choice.
enum class Coprocessor : std::uint8_t {
  kNone,
  k8087,
  k80287,
  k80387,
  kIntegrated,  // the unit on the processor chip
  k80287Xl,
  kCyrix82S87,
  kCyrix83D87,
  kCyrixEmc87,
  kIit2C87,
  kIit3C87,
  kIit4C87Dlc,
  kUlsi83C87,
  kCt38700,
  kNexGenNx587,
  kEmulated,  // a program emulates the unit behind CR0.EM (386 and later)
  k80487SX,   // a whole 486DX in the 486SX board's upgrade socket
};

// What F2XM1 answers outside its range (the result is undefined there).
enum class F2xm1Beyond : std::uint8_t {
  kComputed,    // 2^x - 1 all the same (Intel)
  kHalfSingle,  // half the argument, rounded to single precision (Cyrix)
  kHalf,        // exactly half the argument (C&T)
};

struct FpuModel {
  std::uint16_t init_control = 0x037F;  // the control word FNINIT leaves
  std::uint16_t control_mask = 0x1F7F;  // the control-word bits FLDCW keeps
  bool disi = false;                    // FDISI and FENI set and clear IEM (8087)
  bool projective = false;              // the infinity-control bit is honoured (8087, 287)
  bool denormal_flag = true;            // denormal operands are reported
  F2xm1Beyond f2xm1 = F2xm1Beyond::kComputed;
  bool precision_control = true;  // results are rounded to the precision control
  bool iit_extension = false;     // DF FC leaves the status word in AX (IIT 4C87DLC)
  // The third byte of the packed-decimal indefinite that FBSTP stores (the 486 core's C0h).
  std::uint8_t bcd_indefinite_byte7 = 0x00;
  std::uint16_t clocks = 30;  // a typical arithmetic instruction
  bool emulated = false;      // a program's emulation: runs while CR0.EM is set
};

struct CoprocessorModel {
  Coprocessor id = Coprocessor::kNone;
  std::string_view name;  // the text profiles use
  FpuModel unit;
};

// Every profile choice, in the enum's order.
std::span<const CoprocessorModel> CoprocessorCatalogue();
const CoprocessorModel& ModelOf(Coprocessor coprocessor);
std::string_view NameOf(Coprocessor coprocessor);
std::optional<Coprocessor> CoprocessorByName(std::string_view name);

// The unit a processor has with a profile's choice; none without one.
std::optional<FpuModel> FpuOf(Coprocessor choice, const ProcessorModel& processor);
// Whether a board with this processor can take the choice ("none" is refused where the unit
// is on the chip, "integrated" where it is not).
bool Fits(Coprocessor choice, const ProcessorModel& processor);

}  // namespace vx::pc
