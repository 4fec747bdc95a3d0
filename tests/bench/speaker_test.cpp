/*
 * Checks the exact port writes that program a timer channel and switch the speaker. The first
 * tests call SetPitChannel directly and watch the interrupt flag around its writes. The fixture
 * then drives a Speaker over a fake platform with a simulated port 61h, so a tone shows up both as
 * writes to channel 2 and as the two low bits of that port.
 */
#include "bench/speaker.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/fake_platform.h"

namespace vx::bench {
namespace {

using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

// One call and the writes it must cause, in order. The control byte is channel * 64 + access * 16
// + mode * 2, so channel 2, access 3, mode 3 gives 0xB6. An empty list means the arguments are
// refused.
struct PitCase {
  std::uint8_t channel, access, mode;
  std::uint16_t count;
  Writes writes;
};

class SetPitChannelTest : public ::testing::TestWithParam<PitCase> {};

TEST_P(SetPitChannelTest, WritesControlAndCount) {
  testing::FakePlatform platform;
  const PitCase& c = GetParam();
  // Starts true so that only the handler, run at the control write, can make it false. Refused
  // cases never reach the handler, which is why the check below skips them.
  bool enabled_during_writes = true;
  platform.OnOut(0x43, [&](std::uint8_t) { enabled_during_writes = platform.InterruptsEnabled(); });
  SetPitChannel(platform, c.channel, c.access, c.mode, c.count);
  EXPECT_EQ(platform.port_writes(), c.writes);
  if (!c.writes.empty()) {
    EXPECT_FALSE(enabled_during_writes);
  }
  EXPECT_TRUE(platform.InterruptsEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetPitChannelTest,
    ::testing::Values(PitCase{0, 3, 2, 59659, {{0x43, 0x34}, {0x40, 0x0B}, {0x40, 0xE9}}},
                      PitCase{2, 3, 3, 85, {{0x43, 0xB6}, {0x42, 85}, {0x42, 0}}},
                      PitCase{
                          0, 3, 10, 0, {{0x43, 0x34}, {0x40, 0}, {0x40, 0}}},  // mode taken AND 7
                      PitCase{2, 1, 0, 0x1234, {{0x43, 0x90}, {0x42, 0x34}}},  // low byte only
                      PitCase{0, 2, 0, 0x1234, {{0x43, 0x20}, {0x40, 0x12}}},  // high byte only
                      PitCase{1, 3, 2, 18, {}},                            // channel 1 untouched
                      PitCase{3, 3, 2, 18, {}}, PitCase{0, 0, 2, 18, {}},  // latch command refused
                      PitCase{2, 4, 3, 18, {}}));

// The earlier interrupt state has to come back; simply enabling interrupts at the end would fail
// here.
TEST(SetPitChannel, RestoresDisabledInterrupts) {
  testing::FakePlatform platform;
  platform.DisableInterrupts();
  SetPitChannel(platform, 0, 3, 2, 0);
  EXPECT_FALSE(platform.InterruptsEnabled());
}

class SpeakerTest : public ::testing::Test {
 protected:
  SpeakerTest() {
    // Port 61h must read back what was last written, because opening and closing the gate has to
    // keep its other bits: 0x30 becomes 0x33 and then 0x30 again.
    platform_.OnIn(0x61, [this] { return port61_; });
    platform_.OnOut(0x61, [this](std::uint8_t value) { port61_ = value; });
  }
  Writes PitWrites() const {
    Writes pit;
    for (const auto& write : platform_.port_writes()) {
      if (write.first != 0x61) pit.push_back(write);
    }
    return pit;
  }
  testing::FakePlatform platform_;
  std::uint8_t port61_ = 0x30;
  Speaker speaker_{platform_};
};

TEST_F(SpeakerTest, ToneProgramsChannelTwoAndOpensTheGate) {
  EXPECT_EQ(speaker_.current_tone(), kSilent);
  speaker_.Tone(14000);
  EXPECT_EQ(PitWrites(), (Writes{{0x43, 0xB6}, {0x42, 85}, {0x42, 0}}));
  EXPECT_EQ(port61_, 0x33);
  EXPECT_EQ(speaker_.current_tone(), 14000);
}

TEST_F(SpeakerTest, LowOrRepeatedFrequencyDoesNothing) {
  // 18 Hz would need a count of about 66287, more than 16 bits hold.
  speaker_.Tone(18);
  speaker_.Tone(0);
  EXPECT_TRUE(platform_.port_writes().empty());
  speaker_.Tone(19);  // the lowest whose count fits: 62799
  EXPECT_EQ(PitWrites(), (Writes{{0x43, 0xB6}, {0x42, 0x4F}, {0x42, 0xF5}}));
  const auto before = platform_.port_writes().size();
  speaker_.Tone(19);
  EXPECT_EQ(platform_.port_writes().size(), before);
}

TEST_F(SpeakerTest, SilenceClosesTheGateAndForgetsTheTone) {
  speaker_.Tone(14000);
  speaker_.Silence();
  EXPECT_EQ(port61_, 0x30);
  EXPECT_EQ(speaker_.current_tone(), kSilent);
  const auto before = PitWrites().size();
  speaker_.Tone(14000);  // programs channel 2 again
  // Three more writes, the control byte and two count bytes, show that the same frequency is no
  // longer taken for a repeat after Silence.
  EXPECT_EQ(PitWrites().size(), before + 3);
  EXPECT_EQ(port61_, 0x33);
  EXPECT_TRUE(platform_.InterruptsEnabled());
}

}  // namespace
}  // namespace vx::bench
