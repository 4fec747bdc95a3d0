// The routines on an x86-64 host: the class probes and the clock. Code that pushes steps over
// the 128-byte red zone below RSP, which the compiler may be using.
#if defined(__x86_64__) && !defined(VX_HOST_ROUTINES_ABSENT)

#include <sys/prctl.h>
#include <time.h>

#include "procid16/host_fpu.h"
#include "procid16/host_routines.h"

namespace vx::procid16 {
namespace {

using cpuid::PortRegisters;
using cpuid::Routine;
using cpuid::RoutineOutcome;

std::uint64_t ReadFlags() {
  std::uint64_t flags = 0;
  asm volatile(
      "leaq -128(%%rsp), %%rsp\n\t"
      "pushfq\n\t"
      "popq %0\n\t"
      "leaq 128(%%rsp), %%rsp"
      : "=r"(flags)
      :
      : "memory");
  return flags;
}

// Loads RFLAGS with `value` and reads back what it kept, then puts the flags back.
std::uint64_t FlagsAfterLoading(std::uint64_t value) {
  std::uint64_t saved = 0, kept = 0;
  asm volatile(
      "leaq -128(%%rsp), %%rsp\n\t"
      "pushfq\n\t"
      "popq %0\n\t"
      "pushq %2\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %1\n\t"
      "pushq %0\n\t"
      "popfq\n\t"
      "leaq 128(%%rsp), %%rsp"
      : "=&r"(saved), "=&r"(kept)
      : "r"(value)
      : "cc", "memory");
  return kept;
}

// RSP stays a multiple of 8 throughout, so setting AC does not fault the pushes.
bool FlagToggles(int bit) {
  const std::uint64_t mask = std::uint64_t{1} << bit;
  const std::uint64_t first = ReadFlags();
  return ((FlagsAfterLoading(first ^ mask) ^ first) & mask) != 0;
}

// AH as LAHF leaves it after SAHF with AH = 0 and an 8-bit DIV of 5 by 2.
std::uint8_t FlagsAfterByteDivide() {
  std::uint16_t ax = 5;
  const std::uint8_t divisor = 2;
  std::uint64_t flags = 0;
  asm volatile(
      "leaq -128(%%rsp), %%rsp\n\t"
      "pushfq\n\t"
      "andq $~0xD5, (%%rsp)\n\t"  // SF, ZF, AF, PF and CF clear, as SAHF with AH = 0
      "popfq\n\t"
      "divb %2\n\t"
      "pushfq\n\t"
      "popq %1\n\t"
      "leaq 128(%%rsp), %%rsp"
      : "+a"(ax), "=&r"(flags)
      : "q"(divisor)
      : "cc", "memory");
  return std::uint8_t((flags & 0xD5) | 0x02);
}

bool ZeroFlagSurvivesDivide() {
  std::uint16_t ax = 0x5555, dx = 0;
  std::uint8_t zero = 0;
  asm volatile(
      "xorw %%dx, %%dx\n\t"
      "divw %3\n\t"
      "setz %2"
      : "+a"(ax), "+d"(dx), "=&q"(zero)
      : "c"(std::uint16_t{2})
      : "cc");
  return zero != 0;
}

void Cpuid(PortRegisters& registers) {
  std::uint32_t a = registers.eax, b = 0, c = registers.ecx, d = 0;
  asm volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
  registers.eax = a;
  registers.ebx = b;
  registers.ecx = c;
  registers.edx = d;
}

std::uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

std::uint64_t ReadTimeStamp() {
  std::uint32_t low = 0, high = 0;
  asm volatile("rdtsc" : "=a"(low), "=d"(high) : : "memory");
  return std::uint64_t{high} << 32 | low;
}

// The body of the division loop: `kPairs` MOV AX,SI / DIV BX pairs (AAAAh / 5555h, remainder
// 0) per iteration.
template <int kPairs>
std::uint16_t DivLoopTicks(std::uint32_t iterations) {
  std::uint32_t count = iterations == 0 ? 0x10000 : iterations;  // CX = 0 runs 65536 times
  std::uint16_t ax = 0, dx = 0;
  const std::uint64_t start = MonotonicNanoseconds();
  asm volatile(
      "1:\n\t"
      ".rept %c[pairs]\n\t"
      "movw %%si, %%ax\n\t"
      "divw %%bx\n\t"
      ".endr\n\t"
      "decl %%ecx\n\t"
      "jnz 1b"
      : "+c"(count), "=&a"(ax), "+d"(dx)
      : "S"(std::uint16_t{0xAAAA}), "b"(std::uint16_t{0x5555}), [pairs] "i"(kPairs)
      : "cc", "memory");
  return PitTicks(MonotonicNanoseconds() - start);
}

struct Stamp {
  std::uint64_t cycles = 0;
  std::uint64_t nanoseconds = 0;
};

// A counter reading and a clock reading taken together: one whose two counter readings lie
// far apart was interrupted between them and is taken again.
Stamp TakeStamp() {
  constexpr std::uint64_t kTogetherCycles = 20'000;
  Stamp stamp;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::uint64_t before = ReadTimeStamp();
    stamp.nanoseconds = MonotonicNanoseconds();
    const std::uint64_t after = ReadTimeStamp();
    stamp.cycles = before + (after - before) / 2;
    if (after - before < kTogetherCycles) break;
  }
  return stamp;
}

// Time-stamp cycles over at least 3500 PIT ticks. A span that outgrew the 16-bit count (the
// process slept through it) is measured again rather than reported wrapped.
void TimeStampOverTicks(PortRegisters& registers) {
  constexpr std::uint16_t kSpanTicks = 3500;
  std::uint64_t cycles = 0;
  std::uint16_t ticks = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const Stamp start = TakeStamp();
    Stamp end;
    do {
      end = TakeStamp();
      ticks = PitTicks(end.nanoseconds - start.nanoseconds);
    } while (ticks < kSpanTicks);
    cycles = end.cycles - start.cycles;
    if (ticks < 0xFFFF) break;
  }
  registers.eax = std::uint32_t(cycles);
  registers.edx = std::uint32_t(cycles >> 32);
  registers.ecx = ticks;
}

// CR4 as far as a process can know it: TSD is set when the process may not read the
// time-stamp counter.
std::uint32_t Cr4() {
  int mode = 0;
  if (prctl(PR_GET_TSC, &mode, 0, 0, 0) == 0 && mode == PR_TSC_SIGSEGV) return 0x4;
  return 0;
}

// The machine status word a protected-mode program is shown: PE, MP, ET and NE set, no
// emulation, no task switch pending.
constexpr std::uint32_t kMachineStatusWord = 0x0033;

void Answer(PortRegisters& registers, std::uint32_t eax) { registers.eax = eax; }

}  // namespace

RoutineOutcome RunOnHost(Routine routine, PortRegisters& registers, HostFpuMemory& fpu) {
  switch (routine) {
    // The 8086-class probes and the diskette wait are not part of the library.
    case Routine::kPushSp:
    case Routine::kShiftMask:
    case Routine::kResume:
    case Routine::kAad:
    case Routine::kQueue:
    case Routine::kWaitForDisketteMotors:
      return RoutineOutcome::kMissing;
    case Routine::kFlags7000:
      // IOPL does not change in user mode; NT does.
      Answer(registers, std::uint32_t(FlagsAfterLoading(ReadFlags() | 0x7000) & 0xFFFF));
      break;
    case Routine::kPopad:
      // There is no POPAD in 64-bit mode, and no processor that runs it has the erratum.
      Answer(registers, 0);
      break;
    case Routine::kAlignmentFlag:
      Answer(registers, FlagToggles(18) ? 1 : 0);
      break;
    case Routine::kCyrixDivide:
      Answer(registers, FlagsAfterByteDivide());
      break;
    case Routine::kIdFlag:
      Answer(registers, FlagToggles(21) ? 1 : 0);
      break;
    case Routine::kUmov:
      // 0F 12 decodes as an SSE move on these processors; UMOV was the 386's and 486's only.
      Answer(registers, 0);
      break;
    case Routine::kNexGenDivide:
      Answer(registers, ZeroFlagSurvivesDivide() ? 1 : 0);
      break;
    case Routine::kSl:
      // The SL registers sit behind ports 22h and 23h, which read FFFFh here.
      Answer(registers, 0);
      break;
    case Routine::kIbmMsr:
      // RDMSR outside ring 0 faults, which the probe's handler answers with no.
      Answer(registers, 0);
      break;
    case Routine::kEtToggle:
      // Writes to CR0 are refused; ET is fixed on every processor since the 486.
      Answer(registers, 0);
      break;
    case Routine::kNeToggle:
      // CR0.NE cannot be written, so only the coprocessor half of the probe runs.
      Answer(registers, FpuControlWordLowByteAfterInit() == 0 ? 1 : 0);
      break;
    case Routine::kMachineStatus:
      Answer(registers, kMachineStatusWord);
      break;
    case Routine::kCpuid:
      Cpuid(registers);
      break;
    case Routine::kCr4:
      Answer(registers, Cr4());
      break;
    case Routine::kDivLoop:
      // Mode 0 is the long loop of 101 pairs per iteration, mode 1 the short one.
      Answer(registers, (registers.eax & 0xFF) == 0 ? DivLoopTicks<101>(registers.ecx & 0xFFFF)
                                                    : DivLoopTicks<1>(registers.ecx & 0xFFFF));
      break;
    case Routine::kTscOnce:
      TimeStampOverTicks(registers);
      break;
    default:
      return RunFpuStep(routine, registers, fpu);
  }
  return RoutineOutcome::kReturned;
}

}  // namespace vx::procid16

#endif
