/*
 * Checks what the two profiling modes print, return and run, with scripted answers in place of
 * real benchmark code. The fixture loads a Bench, and the run handler then fills in a score or
 * timer counts for whichever routine is started. Keys come from a queue behind interrupt 16h, and
 * the score handler itself puts in the key that ends continuous mode. The last test uses no
 * fixture, because there loading has to fail.
 */
#include "bench/profiling.h"

#include <gtest/gtest.h>

#include <deque>

#include "scripted_platform.h"

namespace vx::bench {
namespace {

using testing::RecordingSink;
using testing::ScriptedPlatform;

class ProfilingTest : public ::testing::Test {
 protected:
  ProfilingTest() {
    // The bench must exist before a routine runs, since the run handler compares entries with
    // addresses that Far takes from it.
    bench_.emplace(*Bench::Load(platform_));
    platform_.OnRun([this](FarPointer entry, Registers& registers) {
      order_.push_back(entry);
      if (entry == Far(Symbol::kQuickScoreLoop)) {
        // The 32-bit score goes back in two halves, low word in AX and high word in DX.
        registers.ax = std::uint16_t(score_);
        registers.dx = std::uint16_t(score_ >> 16);
        ++scores_;
        // Equality, not a threshold, so one key arrives in the whole run, however many scores
        // follow.
        if (key_after_scores_ == scores_) keys_.push_back(0x1C0D);
        return RunOutcome::kReturned;
      }
      // The count grows with the routine's place in the run, so a swapped or skipped test changes
      // the printed figures. The first routine after the score gives 1008 - 8 = 1000 counts, or
      // 838 microseconds, and the fifth gives 5000 counts, or 4190.
      platform_.Write16(Far(Symbol::kTimedCount), std::uint16_t(1000 * (order_.size() - 1) + 8));
      platform_.Write16(Far(Symbol::kReferenceCount), 8);
      platform_.Write8(Far(Symbol::kTimerOverflow), entry == overflowing_);
      return RunOutcome::kReturned;
    });
    platform_.OnInterrupt(0x16, [this](Registers& registers) {
      if (registers.ah() == 0x01) {
        // AH=01h only peeks: the zero flag says that no key waits, and a waiting key stays queued
        // until AH=00h takes it.
        registers.zero = keys_.empty();
        if (!keys_.empty()) registers.ax = keys_.front();
      } else if (registers.ah() == 0x00 && !keys_.empty()) {
        registers.ax = keys_.front();
        keys_.pop_front();
        ++keys_read_;
      }
    });
  }
  FarPointer Far(Symbol symbol) const { return bench_->Address(symbol); }

  ScriptedPlatform platform_;
  std::optional<Bench> bench_;
  RecordingSink console_;
  std::vector<FarPointer> order_;
  std::uint32_t score_ = 123;
  FarPointer overflowing_{};
  std::deque<std::uint16_t> keys_;
  long scores_ = 0;
  long key_after_scores_ = 1;
  int keys_read_ = 0;
};

TEST_F(ProfilingTest, ProfileOnceWritesTheScoreAndTheFiveTimings) {
  // The fourth timing would be 3352 microseconds, but the overflow flag turns it into -1 and
  // leaves the fifth unaffected.
  overflowing_ = Far(Symbol::kVidramTest);
  EXPECT_EQ(ProfileOnce(*bench_, console_), 4);
  EXPECT_EQ(console_.text(),
            "Score:                123\r\n"
            "Memory:               838 \xE6s\r\n"
            "Effective addressing: 1676 \xE6s\r\n"
            "Opcode exercise:      2514 \xE6s\r\n"
            "Vid adapter speed:    -1 \xE6s\r\n"
            "3DGame distribution:  4190 \xE6s\r\n");
  EXPECT_EQ(order_, (std::vector<FarPointer>{Far(Symbol::kQuickScoreLoop), Far(Symbol::kMemoryTest),
                                             Far(Symbol::kMemEATest), Far(Symbol::kOpcodeTest),
                                             Far(Symbol::kVidramTest), Far(Symbol::k3DGameTest)}));
}

TEST_F(ProfilingTest, ContinuousModeOverwritesOneLineUntilAKey) {
  key_after_scores_ = 3;
  score_ = 7;
  EXPECT_EQ(ProfileContinuously(*bench_, console_), 5);
  EXPECT_EQ(console_.text(),
            "Continuous Score benchmarking requested.  Press a key to abort.\r\n"
            "\rIteration #0001 This system's VELOXTAR Score: 7"
            "\rIteration #0002 This system's VELOXTAR Score: 7"
            "\rIteration #0003 This system's VELOXTAR Score: 7"
            "\r\n");
  // The key that ended the loop was read, not left for the next program.
  EXPECT_TRUE(keys_.empty());
  EXPECT_EQ(keys_read_, 1);
  // A click per iteration: channel 2 at count 85, then the gate closed again.
  int clicks = 0;
  // Only the low count byte equals 85, the high byte being 0, so each click matches once.
  for (const auto& write : platform_.port_writes())
    clicks += write == std::pair<std::uint16_t, std::uint8_t>{0x42, 85};
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(bench_->speaker().current_tone(), kSilent);
}

TEST_F(ProfilingTest, ContinuousModeDiscardsEveryWaitingKey) {
  keys_ = {0x011B, 0x3920};
  EXPECT_EQ(ProfileContinuously(*bench_, console_), 5);
  EXPECT_EQ(scores_, 1);
  EXPECT_TRUE(keys_.empty());
  EXPECT_EQ(keys_read_, 3);  // the two waiting and the one pressed during the first Score
}

TEST_F(ProfilingTest, ContinuousCounterWrapsAfterFFFF) {
  // 0x10001 is 65537 scores: number 65535 prints as FFFF, the next as 0000 and the last as 0001.
  key_after_scores_ = 0x10001;
  EXPECT_EQ(ProfileContinuously(*bench_, console_), 5);
  const std::string& text = console_.text();
  EXPECT_NE(text.find("\rIteration #FFFF This system's VELOXTAR Score: 123"
                      "\rIteration #0000 This system's VELOXTAR Score: 123"
                      "\rIteration #0001 This system's VELOXTAR Score: 123\r\n"),
            std::string::npos);
}

// Both modes are called with a platform here, not a loaded Bench. A failed load prints one line
// per call, and the return values stay 4 and 5, as after a normal run.
TEST(Profiling, ModesReportAProgramTheMachineRefuses) {
  class Refusing : public ScriptedPlatform {
   public:
    std::optional<std::uint16_t> LoadProgram(std::span<const std::uint8_t>) override {
      return std::nullopt;
    }
  } platform;
  RecordingSink console;
  EXPECT_EQ(ProfileOnce(platform, console), 4);
  EXPECT_EQ(ProfileContinuously(platform, console), 5);
  EXPECT_EQ(console.text(),
            "The benchmark code could not be loaded.\r\n"
            "The benchmark code could not be loaded.\r\n");
}

}  // namespace
}  // namespace vx::bench
