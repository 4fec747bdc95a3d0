// The host processor port on x86-64: what it executes natively, and what it answers for what
// a user-mode program is refused.
#include "procid16/host_port.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vx::procid16 {
namespace {

using cpuid::PortRegisters;
using cpuid::Routine;
using cpuid::RoutineOutcome;

// A span of real time and the count of timer ticks expected for it.
struct TickCase {
  std::uint64_t nanoseconds;
  std::uint16_t ticks;
};

class PitTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(PitTicksTest, CountsWholeTicksAndHoldsAtTheEndOf16Bits) {
  EXPECT_EQ(PitTicks(GetParam().nanoseconds), GetParam().ticks);
}

// The PC timer runs at about 1.193182 MHz, so a tick lasts just over 838 ns: 838 ns is still 0
// ticks and 839 ns is 1. A millisecond is 1193.18 ticks and is cut to 1193. At 54,925,000 ns the
// count is 65535.5, cut to 65535; 1000 ns later it would be 65536, which no longer fits, so it
// stays at 0xFFFF instead of wrapping to 0. An hour gives the same.
INSTANTIATE_TEST_SUITE_P(Spans, PitTicksTest,
                         ::testing::Values(TickCase{0, 0}, TickCase{838, 0}, TickCase{839, 1},
                                           TickCase{1'000'000, 1193}, TickCase{54'925'000, 65535},
                                           TickCase{54'926'000, 0xFFFF},
                                           TickCase{3'600'000'000'000, 0xFFFF}));

// The lookup ignores case but needs the whole name, so a name one letter short finds nothing. The
// same port is asked again after unsetenv, which shows that it doesn't answer from a copy taken
// when it was built.
TEST(HostPortTest, EnvironmentNamesMatchWithoutRegardToCase) {
  setenv("PROCID16_TEST_OS", "Windows_NT", 1);
  HostPort port;
  EXPECT_EQ(port.Environment("procid16_test_os"), "Windows_NT");
  EXPECT_EQ(port.Environment("PROCID16_TEST_O"), std::nullopt);
  unsetenv("PROCID16_TEST_OS");
  EXPECT_EQ(port.Environment("PROCID16_TEST_OS"), std::nullopt);
}

// A refused interrupt sets carry and leaves EAX as the caller loaded it, so callers must test
// carry before they read a result. A port read gives 0xFF, as a bus with no device on it does.
TEST(HostPortTest, NoBiosServiceAnswers) {
  HostPort port;
  PortRegisters registers;
  registers.eax = 0x1600;
  port.Interrupt(0x2F, registers);
  EXPECT_TRUE(registers.carry);
  EXPECT_EQ(registers.eax, 0x1600u);
  EXPECT_EQ(port.In8(0x22), 0xFF);
}

#if defined(__x86_64__)

// Takes the input registers by value and hands back the routine's output, so a caller's set can be
// used again. Each call has a fresh port. A routine that doesn't return normally fails the test
// with its number, but the registers still come back.
PortRegisters RunOnce(Routine routine, PortRegisters registers = {}) {
  HostPort port;
  EXPECT_EQ(port.Run(routine, registers), RoutineOutcome::kReturned) << int(routine);
  return registers;
}

TEST(HostPortTest, CpuidIsTheProcessorsOwn) {
  // These two levels read the same on whichever core the test runs. Level 1 would not do, because
  // its EBX carries the id of the current core, and the test may be moved between the two reads.
  for (const std::uint32_t level : {0u, 0x80000000u}) {
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(level, 0, a, b, c, d);
    PortRegisters in;
    in.eax = level;
    const PortRegisters out = RunOnce(Routine::kCpuid, in);
    EXPECT_EQ(out.eax, a);
    EXPECT_EQ(out.ebx, b);
    EXPECT_EQ(out.ecx, c);
    EXPECT_EQ(out.edx, d);
  }
}

// The first two probes answer 1 when their flag can be changed. The third needs at least one of
// flag bits 12 to 14 set.
TEST(HostPortTest, FlagProbesSeeAProcessorWithCpuid) {
  EXPECT_EQ(RunOnce(Routine::kIdFlag).eax, 1u);
  EXPECT_EQ(RunOnce(Routine::kAlignmentFlag).eax, 1u);
  EXPECT_NE(RunOnce(Routine::kFlags7000).eax & 0x7000, 0u);
}

struct RefusedCase {
  Routine routine;
  std::uint32_t eax;
};

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, AnswersAsAProtectedModeProgramIsAnswered) {
  EXPECT_EQ(RunOnce(GetParam().routine).eax, GetParam().eax);
}

// 0x0033 has bits 0, 1, 4 and 5 set, which in the machine status word are protection enable,
// monitor coprocessor, extension type and numeric error. The other probes answer 0.
INSTANTIATE_TEST_SUITE_P(
    Probes, RefusedTest,
    ::testing::Values(RefusedCase{Routine::kPopad, 0}, RefusedCase{Routine::kUmov, 0},
                      RefusedCase{Routine::kSl, 0}, RefusedCase{Routine::kIbmMsr, 0},
                      RefusedCase{Routine::kEtToggle, 0}, RefusedCase{Routine::kNeToggle, 0},
                      RefusedCase{Routine::kMachineStatus, 0x0033}));

// These routines report kMissing, an outcome distinct from an answer of 0. RunOnce can't be used
// here because it demands kReturned.
TEST(HostPortTest, The8086ClassProbesAreNotThere) {
  HostPort port;
  for (const Routine routine : {Routine::kPushSp, Routine::kShiftMask, Routine::kResume,
                                Routine::kAad, Routine::kQueue, Routine::kWaitForDisketteMotors}) {
    PortRegisters registers;
    EXPECT_EQ(port.Run(routine, registers), RoutineOutcome::kMissing) << int(routine);
  }
}

// Bit 2 of CR4 makes reading the time stamp privileged. The setting is changed in a forked child
// so that later tests in this process can still read the counter. The child leaves by _exit, which
// skips the exit handlers inherited from the test program, and reports the bit as exit code 0. A
// child killed by a signal fails as well, since WIFEXITED is then false.
TEST(HostPortTest, Cr4TellsWhetherTheProcessMayReadTheTimeStamp) {
  EXPECT_EQ(RunOnce(Routine::kCr4).eax & 0x4, 0u);
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0);
    PortRegisters registers;
    HostPort port;
    port.Run(Routine::kCr4, registers);
    _exit(registers.eax & 0x4 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::uint16_t ControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

// Loads a control word of its own, then checks after each step that it is still there, so a step
// that fails to restore the caller's state is named by number. The loop counts through enumerator
// values, so the coprocessor routines must stay contiguous from kFpuInit to kFpuBcdEmpty. The
// caller's word is put back at the end.
TEST(HostPortTest, CoprocessorStepsKeepTheCallersX87State) {
  const std::uint16_t before = ControlWord();
  const std::uint16_t chosen = 0x0E7F;  // rounding toward zero, 64-bit precision
  asm volatile("fldcw %0" ::"m"(chosen));
  HostPort port;
  for (int step = int(Routine::kFpuInit); step <= int(Routine::kFpuBcdEmpty); ++step) {
    PortRegisters registers;
    EXPECT_EQ(port.Run(Routine(step), registers), RoutineOutcome::kReturned) << step;
    EXPECT_EQ(ControlWord(), chosen) << "after step " << step;
  }
  asm volatile("fldcw %0" ::"m"(before));
}

// After initialisation the low status byte is clear, and the control word has all six exception
// masks set and the infinity bit clear: 0x037F masked with 0x103F is 0x003F. In the infinity
// comparison, 0x4000 alone among the condition bits would mean equal.
TEST(HostPortTest, TheUnitAnswersAsAModernOnChipUnit) {
  const PortRegisters init = RunOnce(Routine::kFpuInit);
  EXPECT_EQ(init.eax & 0xFF, 0u);
  EXPECT_EQ(init.ebx & 0x103F, 0x003Fu);
  // Affine infinities: +infinity and -infinity differ.
  EXPECT_NE(RunOnce(Routine::kFpuInfinity).eax & 0x4500, 0x4000u);
  // The denormal operand is flagged.
  EXPECT_NE(RunOnce(Routine::kFpuDenormal).eax & 0x02, 0u);
  // The empty-stack BCD store writes the indefinite.
  EXPECT_EQ(RunOnce(Routine::kFpuBcdEmpty).eax, 0xC0u);
}

// EAX selects the loop, 0 for the long division and 1 for the short, and the time taken comes back
// in EAX. Both run with the same count of 4000, so only the kind of division can make the
// difference.
TEST(HostPortTest, TheLongDivisionLoopTakesLongerThanTheShort) {
  PortRegisters long_run, short_run;
  long_run.eax = 0;
  long_run.ecx = 4000;
  short_run.eax = 1;
  short_run.ecx = 4000;
  EXPECT_GT(RunOnce(Routine::kDivLoop, long_run).eax, RunOnce(Routine::kDivLoop, short_run).eax);
}

// ECX is the span in ticks. Staying below 0xFFFF shows that the count did not reach the end of 16
// bits. EDX and EAX together form one 64-bit value, so EDX is widened before the shift.
TEST(HostPortTest, TheTimeStampSpansAtLeast3500Ticks) {
  const PortRegisters out = RunOnce(Routine::kTscOnce);
  EXPECT_GE(out.ecx, 3500u);
  EXPECT_LT(out.ecx, 0xFFFFu);
  EXPECT_GT(std::uint64_t(out.edx) << 32 | out.eax, 0u);
}

#endif  // __x86_64__

}  // namespace
}  // namespace vx::procid16
