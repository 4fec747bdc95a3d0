/*
 * Drives the benchmark engine against a scripted platform, with no processor behind it. A callback
 * given to OnRun takes the place of the machine code: it checks what the engine has set up, then
 * leaves counts in the registers or in cells of the loaded image, from which the engine works out
 * its result. The interrupt 08h vector and the recorded port writes show that the timer tick is
 * taken over for a measurement and given back afterwards, after a failed run too.
 */
#include "bench/engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "scripted_platform.h"

namespace vx::bench {
namespace {

using testing::ScriptedPlatform;
constexpr FarPointer kSystemTick{0xF000, 0xFEA5};

class EngineTest : public ::testing::Test {
 protected:
  // The tick vector is set before the load, so that tests can recognise it once the engine has put
  // it back. The engine works through platform_, which is therefore declared before bench_ and
  // outlives it.
  EngineTest() {
    platform_.SetVector(0x08, kSystemTick);
    bench_.emplace(*Bench::Load(platform_));
  }
  FarPointer Far(Symbol symbol) const { return bench_->Address(symbol); }
  // Keeps the order of the writes and drops ports outside the timer's 40h to 43h, so that a test
  // can compare the exact programming sequence.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> PitWrites() const {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> pit;
    for (const auto& write : platform_.port_writes()) {
      if (write.first >= 0x40 && write.first <= 0x43) pit.push_back(write);
    }
    return pit;
  }

  ScriptedPlatform platform_;
  std::optional<Bench> bench_;
};

TEST_F(EngineTest, LoadsTheImageAndRelocatesItsFarCalls) {
  const BenchImage& image = BenchImage::Embedded();
  const std::uint16_t segment = ScriptedPlatform::kProgramSegment;
  EXPECT_EQ(bench_->segment(), segment);
  ASSERT_FALSE(image.relocations().empty());
  // Each relocation is the offset of the segment word in a five-byte far call: the opcode 9Ah sits
  // three bytes before it and the offset word two bytes before it.
  for (const std::uint16_t at : image.relocations()) {
    EXPECT_EQ(platform_.Read8({segment, std::uint16_t(at - 3)}), 0x9A);  // CALL far
    EXPECT_EQ(platform_.Read16({segment, at}), segment);
  }
  EXPECT_EQ(platform_.Read8({segment, image.Offset(Symbol::kNearReturn)}), 0xC3);
}

TEST(Engine, LoadFailsWhenTheMachineRefusesTheProgram) {
  class Refusing : public ScriptedPlatform {
   public:
    std::optional<std::uint16_t> LoadProgram(std::span<const std::uint8_t>) override {
      return std::nullopt;
    }
  } platform;
  EXPECT_FALSE(Bench::Load(platform).has_value());
}

TEST_F(EngineTest, VideoPointerFollowsTheBiosMode) {
  const struct {
    std::uint8_t mode;
    FarPointer video;
  } cases[] = {{7, {0xB000, 0}}, {3, {0xB800, 0}}, {0, {0xB800, 0}}, {0x13, {0xB800, 0}}};
  for (const auto& c : cases) {
    // 0040:0049 is where the BIOS keeps the current video mode. Mode 7 selects the monochrome
    // segment B000h; the other modes tried, 13h included, select B800h.
    platform_.Write8({0x40, 0x49}, c.mode);
    bench_->SetVideoPointerFromBiosMode();
    const FarPointer cell = Far(Symbol::kVideoPointer);
    EXPECT_EQ(platform_.Read16(cell), c.video.offset);
    EXPECT_EQ(platform_.Read16(cell.Plus(2)), c.video.segment) << int(c.mode);
  }
}

TEST_F(EngineTest, TimedTestRunsItsRoutineAndReadsTheTimer) {
  platform_.OnRun([this](FarPointer entry, Registers& registers) {
    EXPECT_EQ(entry, Far(Symbol::kOpcodeTest));
    EXPECT_EQ(registers.ds, bench_->segment());
    // The reference count is subtracted first: 10040 - 40 = 10000 timer counts, which at 1193182
    // Hz last about 8381 microseconds.
    platform_.Write16(Far(Symbol::kTimedCount), 10040);
    platform_.Write16(Far(Symbol::kReferenceCount), 40);
    platform_.Write8(Far(Symbol::kTimerOverflow), 0);
    return RunOutcome::kReturned;
  });
  EXPECT_EQ(bench_->OpcodeTest(), 8381);
  // The counts from the run are still in their cells, so the overflow flag alone turns the result
  // into -1.
  platform_.Write8(Far(Symbol::kTimerOverflow), 1);
  EXPECT_EQ(bench_->PrecisionTimerMicroseconds(), -1);
}

TEST_F(EngineTest, TimedTestThatCannotRunGivesMinusOne) {
  platform_.OnRun([](FarPointer, Registers&) { return RunOutcome::kFault; });
  EXPECT_EQ(bench_->MemoryTest(), -1);
  EXPECT_EQ(bench_->last_outcome(), RunOutcome::kFault);
  // Interrupts must be on again although the routine never returned normally.
  EXPECT_TRUE(platform_.InterruptsEnabled());
}

TEST_F(EngineTest, QuickScoreHooksTheTickOnlyWhileItMeasures) {
  platform_.OnRun([this](FarPointer entry, Registers& registers) {
    EXPECT_EQ(entry, Far(Symbol::kQuickScoreLoop));
    EXPECT_EQ(platform_.GetVector(0x08), Far(Symbol::kTickHandler));
    const FarPointer saved = Far(Symbol::kSavedTickVector);
    EXPECT_EQ(platform_.Read16(saved), kSystemTick.offset);
    EXPECT_EQ(platform_.Read16(saved.Plus(2)), kSystemTick.segment);
    registers.dx = 0;
    registers.ax = 17;
    return RunOutcome::kReturned;
  });
  EXPECT_EQ(bench_->QuickScore(), 17);
  // 20 Hz while measuring (59659 = E90Bh), then the full count again, both in mode 2.
  EXPECT_EQ(
      PitWrites(),
      (std::vector<std::pair<std::uint16_t, std::uint8_t>>{
          {0x43, 0x34}, {0x40, 0x0B}, {0x40, 0xE9}, {0x43, 0x34}, {0x40, 0x00}, {0x40, 0x00}}));
  EXPECT_EQ(platform_.GetVector(0x08), kSystemTick);
}

TEST_F(EngineTest, ScoreThatCannotRunGivesZeroAndRestoresTheTick) {
  platform_.OnRun([](FarPointer, Registers& registers) {
    // A plausible count that must be ignored, because the registers hold a result only after
    // kReturned.
    registers.ax = 99;
    return RunOutcome::kHaltedForever;
  });
  EXPECT_EQ(bench_->QuickScore(), 0);
  EXPECT_EQ(bench_->FingerprintScore(), 0);
  EXPECT_EQ(platform_.GetVector(0x08), kSystemTick);
  EXPECT_EQ(PitWrites().back(), (std::pair<std::uint16_t, std::uint8_t>{0x40, 0}));
}

TEST_F(EngineTest, FingerprintScoreDividesTheLongerLoopsPasses) {
  // Captured by reference, so each assignment below sets what the next run returns in DX:AX.
  std::uint32_t passes = 0;
  platform_.OnRun([&](FarPointer entry, Registers& registers) {
    EXPECT_EQ(entry, Far(Symbol::kFingerprintScoreLoop));
    registers.ax = std::uint16_t(passes);
    registers.dx = std::uint16_t(passes >> 16);
    return RunOutcome::kReturned;
  });
  passes = 100;
  EXPECT_EQ(bench_->FingerprintScore(), 2);
  // Needs the high word: AX alone would be 20, and 20 / 40 rounds to 0.
  passes = 0x10000 * 3 + 20;  // 196628 / 40 = 4915.7
  EXPECT_EQ(bench_->FingerprintScore(), 4916);
}

TEST_F(EngineTest, HookTickRefusesASecondHookAndCountsThatDoNotFit) {
  const FarPointer handler = Far(Symbol::kTickHandler);
  // The divisor must fit in 16 bits: 1193182 / 18 is about 66288, too large, while 19 Hz gives
  // about 62799. A refused rate must leave both the ports and the vector untouched.
  EXPECT_FALSE(bench_->HookTick(handler, 18));
  EXPECT_FALSE(bench_->HookTick(handler, 0));
  EXPECT_TRUE(platform_.port_writes().empty());
  EXPECT_EQ(platform_.GetVector(0x08), kSystemTick);
  EXPECT_TRUE(bench_->HookTick(handler, 19));
  EXPECT_FALSE(bench_->HookTick(handler, 20));
  bench_->UnhookTick();
  EXPECT_EQ(platform_.GetVector(0x08), kSystemTick);
  bench_->UnhookTick();  // a second unhook changes nothing
  EXPECT_EQ(platform_.GetVector(0x08), kSystemTick);
}

struct RoundingCase {
  std::int64_t passes;
  std::int32_t score;
};

class FingerprintRoundingTest : public ::testing::TestWithParam<RoundingCase> {};

// The score is passes / 40 with ties going to the even neighbour: 60 gives 1.5 and so 2, 100 gives
// 2.5 and also 2, 140 gives 3.5 and so 4.
TEST_P(FingerprintRoundingTest, RoundsHalfToEven) {
  EXPECT_EQ(FingerprintRounding(GetParam().passes), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Cases, FingerprintRoundingTest,
                         ::testing::Values(RoundingCase{0, 0}, RoundingCase{20, 0},
                                           RoundingCase{40, 1}, RoundingCase{59, 1},
                                           RoundingCase{60, 2}, RoundingCase{61, 2},
                                           RoundingCase{100, 2}, RoundingCase{140, 4},
                                           RoundingCase{141, 4}, RoundingCase{139, 3},
                                           RoundingCase{0xFFFFFFFF, 107374182}));

}  // namespace
}  // namespace vx::bench
