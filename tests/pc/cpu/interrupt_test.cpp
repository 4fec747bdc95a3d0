// Interrupt sampling, HLT, the trap mechanism, interrupted string instructions and the
// prefetch queue's view of self-modifying code.
#include <gtest/gtest.h>

#include "cpu_harness.h"
#include "pc/cpu/cpu.h"

namespace vx::pc {
namespace {

using testing::Harness;

constexpr std::uint16_t kHandlerSegment = 0x3000;

// Handler for vector 8: MOV DX,AX; MOV BP,SP; MOV DI,[BP+0] (the return IP); IRET.
void InstallRecordingHandler(Harness& h) {
  h.SetVector(8, kHandlerSegment, 0);
  h.Place(kHandlerSegment, 0, {0x89, 0xC2, 0x89, 0xE5, 0x8B, 0x7E, 0x00, 0xCF});
}

RunResult RunFor(Harness& h, std::uint64_t cycles) {
  return h.cpu().Run(h.cpu().Now() + Cycles{cycles});
}

struct DelayCase {
  const char* name;
  std::vector<std::uint8_t> after_sti;  // instructions between STI and the two INC AX
  std::uint16_t ax_at_interrupt;
};

TEST(Interrupts, TakenOneInstructionAfterStiAndAfterLoadingSs) {
  const DelayCase cases[] = {
      {"STI then NOP", {0x90}, 0},           // NOP runs in STI's shadow, then the interrupt
      {"STI then MOV SS", {0x8E, 0xD3}, 1},  // MOV SS,BX: one more instruction in its shadow
      {"STI then POP SS", {0x17}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(Processor::k8088);
    InstallRecordingHandler(h);
    h.state().set_bx(testing::kStackSegment);
    std::vector<std::uint8_t> code = {0xFB};
    code.insert(code.end(), c.after_sti.begin(), c.after_sti.end());
    code.insert(code.end(), {0x40, 0x40, 0xF4});
    h.Place(testing::kCodeSegment, 0, code);
    if (c.after_sti[0] == 0x17) {
      h.state().set_sp(0xFFFC);
      h.memory().Write16((std::uint32_t{testing::kStackSegment} << 4) + 0xFFFC,
                         testing::kStackSegment);
    }
    h.cpu().SetIntrLine(true);
    RunFor(h, 10000);
    EXPECT_EQ(h.io().acknowledged, 1);
    EXPECT_EQ(h.state().dx(), c.ax_at_interrupt);
    EXPECT_EQ(h.state().ax(), 2);  // both INC AX ran in the end
  }
}

TEST(Interrupts, NotTakenWhileInterruptsAreDisabled) {
  Harness h(Processor::k8086);
  InstallRecordingHandler(h);
  h.Code({0x40, 0x40, 0xFB, 0x90, 0x40});
  h.cpu().SetIntrLine(true);
  h.cpu().Step();
  h.cpu().Step();
  EXPECT_EQ(h.io().acknowledged, 0);
  RunFor(h, 200);
  EXPECT_EQ(h.io().acknowledged, 1);
}

TEST(Interrupts, NeverBetweenAPrefixAndItsInstruction) {
  Harness h(Processor::k8086);
  InstallRecordingHandler(h);
  h.state().flags |= kInterruptFlag;
  // OUT 10h,AL raises INTR; then ES: MOV AL,[0]
  h.io().on_out = [&h](std::uint16_t, std::uint8_t) { h.cpu().SetIntrLine(true); };
  h.Code({0xE6, 0x10, 0x26, 0xA0, 0x00, 0x00, 0xF4});
  RunFor(h, 300);
  EXPECT_EQ(h.io().acknowledged, 1);
  EXPECT_EQ(h.state().di(), 2);  // returns to the prefix, not to the MOV
}

TEST(Interrupts, InterruptFlagSetDirectlyCountsFromTheNextRun) {
  Harness h(Processor::k8086);
  InstallRecordingHandler(h);
  h.Code({0x90, 0x90, 0xF4});
  h.cpu().SetIntrLine(true);  // IF is clear: nothing yet
  h.cpu().Step();
  EXPECT_EQ(h.io().acknowledged, 0);
  h.state().flags |= kInterruptFlag;  // as a native service would
  RunFor(h, 500);
  EXPECT_EQ(h.io().acknowledged, 1);
  EXPECT_EQ(h.state().di(), 1);
}

TEST(Interrupts, HltWaitsUntilAnInterruptWakesIt) {
  Harness h(Processor::k8088);
  InstallRecordingHandler(h);
  h.state().flags |= kInterruptFlag;
  h.Code({0xF4, 0x40, 0xF4});
  EXPECT_EQ(RunFor(h, 1000), RunResult::kHalted);
  EXPECT_TRUE(h.cpu().halted());
  const Cycles halted_at = h.cpu().Now();
  EXPECT_EQ(RunFor(h, 1000), RunResult::kHalted);  // nothing happened: still waiting
  EXPECT_EQ(h.cpu().Now(), halted_at);
  h.cpu().AdvanceTo(halted_at + Cycles{5000});  // the machine skips to its next event
  h.cpu().SetIntrLine(true);
  EXPECT_EQ(RunFor(h, 1000), RunResult::kHalted);
  EXPECT_EQ(h.io().acknowledged, 1);
  EXPECT_EQ(h.state().di(), 1);  // returned after the first HLT
  EXPECT_EQ(h.state().ax(), 1);
  EXPECT_EQ(h.state().ip, 3);
}

TEST(Interrupts, IoCallbacksCanEndARunEarly) {
  Harness h(Processor::k8086);
  h.io().on_out = [&h](std::uint16_t port, std::uint8_t) {
    if (port == 0x43) h.cpu().ShortenRun(h.cpu().Now());
    if (port == 0x44) h.cpu().RequestStop();
  };
  h.Code({0xE6, 0x43, 0x40, 0x40, 0xE6, 0x44, 0x40, 0xEB, 0xFE});
  EXPECT_EQ(RunFor(h, 100000), RunResult::kLimit);
  EXPECT_EQ(h.state().ip, 2);
  EXPECT_EQ(RunFor(h, 100000), RunResult::kStopped);
  EXPECT_EQ(h.state().ip, 6);
}

class CountingTrap : public TrapHandler {
 public:
  TrapAction action = TrapAction::kContinue;
  std::vector<std::uint32_t> seen;
  TrapAction OnTrap(std::uint32_t linear, Cpu& cpu) override {
    seen.push_back(linear);
    if (action == TrapAction::kContinue) {
      cpu.state().set_ax(0x1234);
      cpu.Charge(100);
      if (seen.size() == 2) cpu.RequestStop();
    }
    return action;
  }
};

TEST(Traps, NativeServiceRunsInsteadOfTheStubAndReturnsThroughIret) {
  Harness h(Processor::k8088);
  CountingTrap trap;
  constexpr std::uint32_t kStub = 0xF0100;
  h.cpu().SetTrapRange(kStub, 1, &trap);
  h.SetVector(0x60, 0xF000, 0x0100);
  h.Place(0xF000, 0x0100, {0xF1, 0xCF});  // trap byte, IRET
  h.Code({0xCD, 0x60, 0x40, 0xCD, 0x60, 0xEB, 0xFE});
  const Cycles start = h.cpu().Now();
  EXPECT_EQ(RunFor(h, 100000), RunResult::kStopped);
  ASSERT_EQ(trap.seen.size(), 2u);
  EXPECT_EQ(trap.seen[0], kStub);
  EXPECT_EQ(h.state().cs(), 0xF000);
  EXPECT_EQ(h.state().ip, 0x0101);  // stopped right after the second service, before IRET
  EXPECT_EQ(h.state().ax(), 0x1234);
  EXPECT_GE((h.cpu().Now() - start).count, 200u);
  RunFor(h, 200);
  EXPECT_EQ(h.state().cs(), testing::kCodeSegment);
}

TEST(Traps, AHandlerCanDeclineAndTheInstructionRuns) {
  Harness h(Processor::k8086);
  CountingTrap trap;
  trap.action = TrapAction::kExecute;
  h.cpu().SetTrapRange(0x10000, 1, &trap);
  h.Code({0x40, 0x40});
  h.cpu().Step();
  EXPECT_EQ(trap.seen.size(), 1u);
  EXPECT_EQ(h.state().ax(), 1);
  EXPECT_EQ(h.state().ip, 1);
}

// REP ES: LODSB with CX = FFFFh, interrupted once: NMOS parts come back without the REP.
TEST(Interrupts, InterruptedRepWithSegmentPrefixResumesAsTheModelDoes) {
  const struct {
    Processor processor;
    bool completes;
  } cases[] = {{Processor::k8088, false}, {Processor::k8086, false}, {Processor::k80C88, true},
               {Processor::k80C86, true}, {Processor::kV20, true},   {Processor::kV30, true},
               {Processor::k80186, true}, {Processor::k80286, true}, {Processor::k80386DX, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.processor)));
    Harness h(c.processor);
    InstallRecordingHandler(h);
    h.Code({0xFB, 0xB9, 0xFF, 0xFF, 0xF3, 0x26, 0xAC, 0xF4});
    RunFor(h, 3000);  // stops inside the string instruction
    h.cpu().SetIntrLine(true);
    RunFor(h, 10'000'000);
    EXPECT_EQ(h.io().acknowledged, 1);
    EXPECT_EQ(h.state().di(), c.completes ? 4 : 5);  // where the handler returned to
    if (c.completes) {
      EXPECT_EQ(h.state().cx(), 0);
    } else {
      EXPECT_NE(h.state().cx(), 0);
    }
  }
}

TEST(Interrupts, RepPausedAtARunLimitLosesNoTime) {
  Harness one(Processor::k8086), split(Processor::k8086);
  for (Harness* h : {&one, &split}) {
    h->state().sreg[kEs] = 0x5000;
    h->Code({0xB9, 0x00, 0x10, 0xF3, 0xAA, 0xF4});
  }
  RunFor(one, 1'000'000);
  for (int i = 0; i < 200 && !split.cpu().halted(); ++i) RunFor(split, 97);
  RunFor(split, 1'000'000);
  EXPECT_EQ(split.state().di(), 0x1000);
  EXPECT_EQ(split.cpu().Now(), one.cpu().Now());
  EXPECT_EQ(split.cpu().instructions(), one.cpu().instructions());  // the REP counts once
}

TEST(Interrupts, HaltWithTheTrapFlagSetRunsTheTrapHandler) {
  Harness h(Processor::k8088);
  // MOV BP,SP; AND BYTE [BP+5],FEh (TF off in the FLAGS image); INC CX; IRET
  h.SetVector(1, kHandlerSegment, 0);
  h.Place(kHandlerSegment, 0, {0x89, 0xE5, 0x80, 0x66, 0x05, 0xFE, 0x41, 0xCF});
  h.Code({0xF4, 0x40, 0xF4});  // HLT; INC AX; HLT
  h.cpu().SetFlags(kTrapFlag);
  RunFor(h, 2000);
  EXPECT_EQ(h.state().cx(), 1);  // one trap, after the first HLT
  EXPECT_EQ(h.state().ax(), 1);  // and it returned past it
  EXPECT_EQ(h.state().ip, 3);
  EXPECT_TRUE(h.cpu().halted());
}

// Writes into code the processor has already fetched are not seen.
TEST(Prefetch, SelfModifyingCodeWithinTheQueueIsNotSeen) {
  const struct {
    Processor processor;
    int queue;
  } models[] = {{Processor::k8088, 4},   {Processor::k8086, 6},  {Processor::kV20, 4},
                {Processor::kV30, 6},    {Processor::k80286, 6}, {Processor::k80386SX, 16},
                {Processor::kPentium, 0}};
  for (const auto& m : models) {
    for (int distance : {0, 1, 3, 4, 5, 6, 7, 15, 16, 20}) {
      SCOPED_TRACE(std::string(NameOf(m.processor)) + " distance " + std::to_string(distance));
      Harness h(m.processor);
      // MOV BYTE [target], 42h (INC DX) over INC CX, NOPs between.
      const std::uint16_t target = std::uint16_t(5 + distance);
      std::vector<std::uint8_t> code = {0xC6, 0x06, std::uint8_t(target), 0x00, 0x42};
      code.insert(code.end(), std::size_t(distance), 0x90);
      code.insert(code.end(), {0x41, 0xF4});
      h.Place(testing::kCodeSegment, 0, code);
      RunFor(h, 2000);
      const bool old_byte_ran = distance < m.queue;
      EXPECT_EQ(h.state().cx(), old_byte_ran ? 1 : 0);
      EXPECT_EQ(h.state().dx(), old_byte_ran ? 0 : 1);
    }
  }
}

// The queue-length probe: REP STOSB writes STI over INC CX four bytes past its end.
TEST(Prefetch, QueueLengthProbeTellsEightAndSixteenBitBuses) {
  for (Processor p : {Processor::k8088, Processor::k8086, Processor::k80C88, Processor::k80C86,
                      Processor::k80188, Processor::k80186, Processor::kV20, Processor::kV30}) {
    SCOPED_TRACE(std::string(NameOf(p)));
    Harness h(p);
    // CLI; STD; MOV DI,12h; MOV AL,FBh; MOV CX,3; REP STOSB; CLD; NOP x3; INC CX; NOP; NOP; HLT
    h.Code({0xFA, 0xFD, 0xBF, 0x12, 0x00, 0xB0, 0xFB, 0xB9, 0x03, 0x00,
            0xF3, 0xAA, 0xFC, 0x90, 0x90, 0x90, 0x41, 0x90, 0x90, 0xF4});
    RunFor(h, 5000);
    EXPECT_EQ(h.state().cx(), ModelOf(p).bus_bits == 16 ? 1 : 0);
    EXPECT_TRUE(h.state().flags & kInterruptFlag);
  }
}

TEST(Prefetch, AJumpRefetchesTheModifiedBytes) {
  Harness h(Processor::k8086);
  // MOV BYTE [4], 42h; JMP $+2 (flushes); INC CX -> now INC DX
  h.Code({0xC6, 0x06, 0x07, 0x00, 0x42, 0xEB, 0x00, 0x41, 0xF4});
  RunFor(h, 1000);
  EXPECT_EQ(h.state().cx(), 0);
  EXPECT_EQ(h.state().dx(), 1);
}

}  // namespace
}  // namespace vx::pc
