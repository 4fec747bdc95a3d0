/*
 * Runs short x87 instruction sequences and returns their status words, control words or result
 * bits in the port registers. RunFpuStep picks the sequence, while a KeptX87State object around it
 * saves the caller's state and restores it on exit. Each step therefore starts from a freshly
 * initialised unit, and only HostFpuMemory carries a control word or environment from one step to
 * the next.
 */
#if defined(__x86_64__) && !defined(VX_HOST_ROUTINES_ABSENT)

#include "procid16/host_fpu.h"

namespace vx::procid16 {
namespace {

using cpuid::PortRegisters;
using cpuid::Routine;
using cpuid::RoutineOutcome;

// An 80-bit real in memory order: bytes 0 to 7 hold the significand, low byte first, and bytes 8
// and 9 the exponent with the sign on top.
struct Extended {
  std::array<std::uint8_t, 10> bytes{};
};
// The smallest denormal, and the number just below 2.
constexpr Extended kSmallestDenormal{{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Extended kBelowTwo{{0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F}};
// All exceptions masked but overflow, 53-bit precision, rounding to nearest.
constexpr std::uint16_t kRoundTo53 = 0x02F7;

// FNSAVE stores the x87 state and initialises the unit; FRSTOR puts the state back.
class KeptX87State {
 public:
  KeptX87State() { asm volatile("fnsave %0" : "=m"(saved_)::"memory"); }
  ~KeptX87State() { asm volatile("frstor %0" ::"m"(saved_) : "memory"); }
  KeptX87State(const KeptX87State&) = delete;
  KeptX87State& operator=(const KeptX87State&) = delete;

 private:
  struct Image {
    // The size FNSAVE writes here: 28 bytes of environment and eight 10-byte registers.
    std::array<std::uint8_t, 108> bytes{};
  } saved_;
};

std::uint16_t InitAndStatus(HostFpuMemory& fpu, std::uint16_t& control) {
  // The pattern survives if nothing stores a status. Its non-zero low byte then skips the control
  // word store, and control keeps the caller's value.
  std::uint16_t status = 0x5A5A;
  asm volatile("fninit\n\tfnstsw %0" : "+m"(status)::"memory");
  if ((status & 0xFF) == 0) asm volatile("fnstcw %0" : "=m"(control)::"memory");
  fpu.control_word = control;
  return status;
}

std::uint16_t DisiControlWord(HostFpuMemory& fpu) {
  // Clears bit 7, the interrupt mask that FDISI sets on an 8087. On later units it stays clear, so
  // 037Fh comes back as 037Fh.
  fpu.control_word &= 0xFF7F;
  asm volatile(
      "fldcw %0\n\t"
      ".byte 0x9B, 0xDB, 0xE1\n\t"  // FDISI, a no-op since the 80287
      "fnstcw %0"
      : "+m"(fpu.control_word)::"memory");
  return fpu.control_word;
}

// Compares -infinity in ST(0) with +infinity in ST(1). A unit that tells the signs apart sets C0
// (bit 8); one that treats them as equal sets C3 (bit 14).
std::uint16_t InfinityComparison() {
  std::uint16_t status = 0;
  asm volatile(
      "fninit\n\t"
      "fld1\n\t"
      "fldz\n\t"
      ".byte 0xDE, 0xF9\n\t"  // FDIVP ST(1), ST(0): +infinity
      "fld %%st(0)\n\t"
      "fchs\n\t"
      "fcompp\n\t"
      "fnstsw %0"
      : "=m"(status)::"memory");
  return status;
}

// Adding the denormal to itself raises the denormal-operand flag, bit 1. The sum stays on the
// stack, so the status also shows TOP as 7; the restored state discards it.
std::uint16_t DenormalSum() {
  std::uint16_t status = 0;
  asm volatile(
      "fninit\n\t"
      "fldt %1\n\t"
      "fadd %%st(0), %%st\n\t"
      "fnstsw %0"
      : "=m"(status)
      : "m"(kSmallestDenormal)
      : "memory");
  return status;
}

// Pi lies outside the -1 to 1 range F2XM1 is defined for, so the result depends on the processor.
// A unit that left pi unchanged would store 40490FDBh and return 4049h.
std::uint16_t F2xm1OfPiHighWord() {
  std::uint32_t real = 0;
  asm volatile(
      "fninit\n\t"
      "fldpi\n\t"
      "f2xm1\n\t"
      "fstps %0"
      : "=m"(real)::"memory");
  return std::uint16_t(real >> 16);
}

void PrecisionSum(PortRegisters& registers) {
  Extended sum;
  std::uint16_t status = 0;
  asm volatile(
      "fninit\n\t"
      "fldcw %2\n\t"
      "fldt %3\n\t"
      "fld1\n\t"
      "faddp\n\t"
      "fstpt %0\n\t"
      "fnstsw %1"
      : "=m"(sum), "=m"(status)
      : "m"(kRoundTo53), "m"(kBelowTwo)
      : "memory");
  registers.eax = status;
  // Byte 0 shows the rounding and byte 9 the sign and upper exponent. Rounded to 53 bits the sum
  // is exactly 3, giving 4000h; with 64 bits kept it would be 40F8h.
  registers.ebx = std::uint32_t(sum.bytes[0] | sum.bytes[9] << 8);
}

std::uint16_t ControlBit15(HostFpuMemory& fpu) {
  asm volatile("fnstcw %0" : "=m"(fpu.control_word)::"memory");
  // Sets bit 15 and reads the word back, so the result shows whether the unit keeps that bit.
  fpu.control_word |= 0x8000;
  asm volatile("fldcw %0\n\tfnstcw %0" : "+m"(fpu.control_word)::"memory");
  return fpu.control_word;
}

// FSCALE by -1 halves pi, and FCOMPP compares that with the F2XM1 result for pi. C3 (bit 14) is
// set if they are equal.
std::uint16_t HalfPiComparison() {
  std::uint16_t status = 0;
  asm volatile(
      "fninit\n\t"
      "fldpi\n\t"
      "f2xm1\n\t"
      "fld1\n\t"
      "fchs\n\t"
      "fldpi\n\t"
      "fscale\n\t"
      "fstp %%st(1)\n\t"
      "fcompp\n\t"
      "fnstsw %0"
      : "=m"(status)::"memory");
  return status;
}

// Storing from an empty stack with the invalid exception masked writes the BCD indefinite value,
// FFFFC000000000000000h, whose byte 7 is C0h.
std::uint8_t BcdOfEmptyStack() {
  Extended field;
  asm volatile("fninit\n\tfbstp %0" : "=m"(field)::"memory");
  return field.bytes[7];
}

}  // namespace

std::uint8_t FpuControlWordLowByteAfterInit() {
  const KeptX87State kept;
  std::uint16_t word = 0x5A5A;
  asm volatile("fninit\n\tfnstcw %0" : "+m"(word)::"memory");
  // FNINIT sets 037Fh, so a working unit gives 7Fh.
  return std::uint8_t(word);
}

RoutineOutcome RunFpuStep(Routine routine, PortRegisters& registers, HostFpuMemory& fpu) {
  const KeptX87State kept;
  switch (routine) {
    case Routine::kFpuInit: {
      std::uint16_t control = 0;
      registers.eax = InitAndStatus(fpu, control);
      registers.ebx = control;
      break;
    }
    case Routine::kFpuSaveEnvironment:
      asm volatile("fnstenv %0" : "=m"(fpu.environment)::"memory");
      fpu.environment_saved = true;
      break;
    case Routine::kFpuRestoreEnvironment:
      // Before a save there is no valid environment to load, so the step does nothing but still
      // reports kReturned.
      if (fpu.environment_saved) asm volatile("fldenv %0" ::"m"(fpu.environment) : "memory");
      break;
    case Routine::kFpuDisi:
      registers.eax = DisiControlWord(fpu);
      break;
    case Routine::kFpuInfinity:
      registers.eax = InfinityComparison();
      break;
    case Routine::kFpuDenormal:
      registers.eax = DenormalSum();
      break;
    case Routine::kFpuIitExtension:
      // DF FC is a reserved encoding on these processors: answered as a unit without the
      // IIT extension, whose AX stays as CX.
      registers.eax = registers.ecx = 0x0102;
      break;
    case Routine::kFpuF2xm1Pi:
      registers.eax = F2xm1OfPiHighWord();
      break;
    case Routine::kFpuPrecision:
      PrecisionSum(registers);
      break;
    case Routine::kFpuControlBit15:
      registers.eax = ControlBit15(fpu);
      break;
    case Routine::kFpuHalfPi:
      registers.eax = HalfPiComparison();
      break;
    case Routine::kFpuBcdEmpty:
      registers.eax = BcdOfEmptyStack();
      break;
    default:
      return RoutineOutcome::kMissing;
  }
  return RoutineOutcome::kReturned;
}

}  // namespace vx::procid16

#endif
