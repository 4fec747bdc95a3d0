// The 8086's execution unit, instruction by instruction, as the bus interface unit sees it: when
// it takes bytes from the queue, when it asks for bus cycles and how long it works between
// them. Each instruction runs a short program of these steps; the clocks are the microcode's,
// measured against recorded per-clock traces of a real 8086. The 8088 runs the same programs
// on its own bus interface unit.
#pragma once

#include <cstdint>

#include "pc/cpu/decode.h"

namespace vx::pc {

enum class Mop : std::uint8_t {
  kFirst,        // the opcode byte from the queue (prefixes are taken before it), then n clocks
  kQueue,        // the next instruction byte from the queue, then n clocks
  kClocks,       // n clocks
  kAddress,      // the effective address: its clocks and its displacement bytes
  kRead,         // a memory read is asked for (the handler's access)
  kWrite,        // a memory write
  kIoRead,       // an I/O read
  kIoWrite,      // an I/O write
  kAcknowledge,  // an interrupt acknowledge cycle
  kData,         // wait for the last read's T4, then n clocks
  kWritten,      // wait for the last write's T4, then n clocks
  kSuspend,      // no more code fetches; a fetch under way ends first
  kFlush,        // the queue is emptied at the new CS:IP
  kParam,        // clocks the handler worked out (a loop's length)
  kEnd,          // the next instruction's first byte
};

struct MicroOp {
  Mop op = Mop::kEnd;
  std::uint8_t n = 0;
};

// Programs that are not chosen by the opcode alone: the handler switches to them.
enum class Micro : std::uint8_t {
  kNone,
  kTaken,        // a conditional jump or loop that jumps, INTO that interrupts
  kDivideError,  // a division that fails: the interrupt
  kInterrupt,    // a hardware interrupt, NMI or single step: acknowledge and enter
  kException,    // an interrupt the processor raises itself (no acknowledge)
};

// The program an instruction starts with.
const MicroOp* MicroProgram(const Instruction& in);
// The program a handler switches to; it shares the steps taken so far. An interrupt the
// processor takes needs no instruction (nullptr).
const MicroOp* MicroVariant(const Instruction* in, Micro variant);
// The steps of entering an interrupt through the vector table, from its first read.
const MicroOp* MicroInterruptEntry();

// The 8086's repeated string instructions (single ones have programs): clocks around each
// iteration's bus cycles.
struct StringTiming {
  std::uint8_t first_after = 0;    // after a move's read, or a compare's first read
  std::uint8_t repeat_before = 0;  // clocks before the first iteration
  std::uint8_t repeat_after = 0;   // after an iteration's last cycle, when another follows
  std::uint8_t last_after = 0;     // after the last iteration, ended by the count
  std::uint8_t last_by_flag = 0;   // ... ended by the compare (CMPS, SCAS)
};
inline constexpr std::uint8_t kRepeatNone = 7;  // a repeat with CX = 0
constexpr StringTiming StringTimingOf(std::uint8_t opcode) {
  switch (opcode & 0xFE) {
    case 0xA4:  // MOVS
      return {3, 10, 4, 3, 3};
    case 0xA6:  // CMPS
      return {3, 11, 9, 7, 6};
    case 0xAA:  // STOS
      return {0, 10, 5, 4, 4};
    case 0xAC:  // LODS
      return {0, 10, 8, 7, 7};
    default:  // SCAS
      return {0, 12, 10, 7, 6};
  }
}

// Data-dependent clocks of the microcode's loops, from the operands.
// MUL and IMUL: the clocks after the operand is at hand, for a register operand.
unsigned MultiplyClocks(bool word, bool is_signed, std::uint32_t accumulator, std::uint32_t operand,
                        bool high_half_used);
// DIV and IDIV: the clocks after the operand is at hand for a memory operand (a register
// operand takes two fewer); `error` when the quotient does not fit and when it is found.
struct DivideTiming {
  unsigned clocks = 0;
  bool error = false;
};
DivideTiming DivideClocks(bool word, bool is_signed, std::uint64_t dividend, std::uint32_t divisor);
// AAM's loop (a division by the immediate), from the queue byte.
unsigned AamClocks(std::uint8_t al, std::uint8_t base);

}  // namespace vx::pc
