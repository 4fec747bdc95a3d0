// What processor identification needs of the machine it runs on: the machine-code routines
// (probes, coprocessor steps, the timed loops), port I/O with the interrupt flag around it,
// software interrupts and the environment. The program's implementation runs the routines on
// the processor it runs on (PlatformPort); a host implementation answers them natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::cpuid {

// The routines, each with the registers it reads and leaves. Values are in the low bits of
// the named registers; "yes" is 1 and "no" 0 in EAX.
enum class Routine : std::uint8_t {
  // Class detection.
  kPushSp,         // EAX: yes when the pushed SP was already decremented (8086 class)
  kShiftMask,      // EAX: AX after AX = FFFFh, SHL AX, 33
  kResume,         // ECX: CX after STI and an interrupted REP ES: LODSB from CX = FFFFh
  kAad,            // EAX: AX after AX = 0102h, AAD 10h
  kQueue,          // ECX: 1 when the overwritten INC CX still ran (six-byte queue)
  kFlags7000,      // EAX: FLAGS read back after loading 7000h
  kPopad,          // EAX: yes when EAX differed from EBX after a PUSHAD, POPAD pair
  kAlignmentFlag,  // EAX: yes when EFLAGS.AC toggles
  kCyrixDivide,    // EAX: AH after SAHF (AH = 0), DIV 5 by 2, LAHF
  kIdFlag,         // EAX: yes when EFLAGS.ID toggles
  kUmov,           // EAX: yes when UMOV AL, CL ran without an invalid-opcode fault
  kNexGenDivide,   // EAX: yes when ZF survived DIV CX
  kSl,             // in EAX: generation 3 or 4; EAX: yes when SL power management answers
  kIbmMsr,         // in ECX: MSR, EBX: 1 to catch invalid opcodes too; EAX: yes, no fault
  kEtToggle,       // EAX: yes when CR0.ET toggles
  kNeToggle,       // EAX: yes when CR0.NE toggles, or FNSTCW left a low byte of 00h
  kMachineStatus,  // EAX: the machine status word (SMSW)
  kCpuid,          // in EAX: level; EAX, EBX, ECX, EDX: its answer
  kCr4,            // EAX: CR4
  // Coprocessor steps; the control word W and the saved environment stay in the routines'
  // own memory from one step to the next.
  kFpuInit,                // EAX: W after FNINIT, W = 5A5Ah, FNSTSW W; EBX: W after FNSTCW W
  kFpuSaveEnvironment,     // FSTENV
  kFpuRestoreEnvironment,  // FLDENV
  kFpuDisi,                // EAX: W after clearing its bit 7, FLDCW W, FDISI, FNSTCW W
  kFpuInfinity,            // EAX: status word after FCOMPP of +infinity and -infinity
  kFpuDenormal,            // EAX: status word after FADD of the smallest denormal to itself
  kFpuIitExtension,        // EAX, ECX: AX and CX after DF FC twice from AX = CX = 0102h
  kFpuF2xm1Pi,             // EAX: high word of F2XM1 of pi stored as a 32-bit real
  kFpuPrecision,           // EAX: status word; EBX: lowest and highest byte of the sum
  kFpuControlBit15,        // EAX: W after setting its bit 15, FLDCW W, FNSTCW W
  kFpuHalfPi,              // EAX: status word after FCOMPP of pi/2 and F2XM1 of pi
  kFpuBcdEmpty,            // EAX: byte 7 of FBSTP from the empty stack
  // Clock.
  kDivLoop,               // in EAX: mode (0 long, 1 short), ECX: iterations; EAX: PIT ticks
  kTscOnce,               // EDX:EAX: time-stamp cycles over ECX PIT ticks (3500 or more)
  kWaitForDisketteMotors  // HLT until the diskette motors stop, then 18 ticks more
};
inline constexpr std::size_t kRoutineCount =
    static_cast<std::size_t>(Routine::kWaitForDisketteMotors) + 1;

// The registers a routine or an interrupt takes and leaves (32 bits; 16-bit code uses the
// low halves).
struct PortRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
  bool carry = false;
};

enum class RoutineOutcome : std::uint8_t {
  kReturned,
  kFault,    // it met an instruction the processor cannot execute, with nothing to catch it
  kRanAway,  // it did not return within its time, or halted with no interrupt to wake it
  kMissing,  // this port has no way to run it
};

class ProcessorPort {
 public:
  virtual ~ProcessorPort() = default;

  virtual RoutineOutcome Run(Routine routine, PortRegisters& registers) = 0;

  // Port I/O, and the interrupt flag around an index-and-data pair (Disable returns the state
  // it found).
  virtual std::uint8_t In8(std::uint16_t port) = 0;
  virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
  virtual bool DisableInterrupts() = 0;
  virtual void RestoreInterrupts(bool enabled) = 0;

  // INT n through the vector table (the BIOS's INT 15h and INT 1Ah, the multiplex INT 2Fh).
  virtual void Interrupt(std::uint8_t vector, PortRegisters& registers) = 0;

  // A variable of the environment, as this kind of program finds it; none when unset.
  virtual std::optional<std::string> Environment(std::string_view name) = 0;
};

}  // namespace vx::cpuid
