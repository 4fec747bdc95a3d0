#include "pc/devices/system_port.h"

#include <gtest/gtest.h>

namespace vx::pc {
namespace {

constexpr ClockRate kRate{4 * kPitHz};

Cycles Tick(std::uint64_t tick) { return kRate.FromPit({tick}); }

// Programs channel 2 as the speaker helpers do: mode 3, low then high byte.
void Tone(I8253& pit, std::uint16_t count, Cycles at) {
  pit.Write(3, 0xB6, at);
  pit.Write(2, std::uint8_t(count), at);
  pit.Write(2, std::uint8_t(count >> 8), at);
}

TEST(SystemControlPortTest, GateBitControlsTimerTwo) {
  I8253 pit(kRate);
  SystemControlPort port(pit);
  Tone(pit, 4, Tick(0));
  EXPECT_FALSE(pit.Status(2, Tick(5)).counting);  // the gate starts low
  port.Write(0x01, Tick(10));
  // Bit 5 follows timer 2's square wave once the gate is up.
  std::string wave;
  for (std::uint64_t tick = 11; tick <= 18; ++tick) {
    wave += (port.Read(Tick(tick)) & 0x20) != 0 ? 'H' : 'L';
  }
  EXPECT_EQ(wave, "HHLLHHLL");
  port.Write(0x00, Tick(19));
  EXPECT_EQ(port.Read(Tick(19)) & 0x21, 0x20);  // gate off: output high, bit 0 clear
}

TEST(SystemControlPortTest, SpeakerSoundsOnlyWithGateDataAndASquareWave) {
  I8253 pit(kRate);
  SystemControlPort port(pit);
  Tone(pit, 85, Tick(0));  // 14000 Hz asked for: 1193182 / 14000 = 85
  port.Write(0x02, Tick(1));
  EXPECT_FALSE(port.Speaker(Tick(2)).sounding);  // data without gate
  port.Write(0x03, Tick(3));
  const SpeakerState on = port.Speaker(Tick(10));
  EXPECT_TRUE(on.sounding);
  EXPECT_EQ(on.period_ticks, 85u);
  EXPECT_EQ(on.frequency_hz, 14037u);
  port.Write(0x00, Tick(20));  // silence
  EXPECT_EQ(port.Speaker(Tick(21)), SpeakerState{});
}

// A refresh cycle every 18 timer ticks.
class TickRefresh final : public RefreshCounter {
 public:
  std::uint64_t RefreshCycles(Cycles now) override { return kRate.ToPit(now).count / 18; }
};

TEST(SystemControlPortTest, RefreshBitFollowsTheRefreshCyclesOnlyWhenWired) {
  I8253 pit(kRate);
  SystemControlPort at_port(pit);
  TickRefresh refresh;
  at_port.SetRefreshCounter(&refresh);
  at_port.Write(0x1C, Tick(0));  // bit 4 written is not what reads back
  int toggles = 0;
  std::uint8_t last = at_port.Read(Tick(0)) & 0x10;
  EXPECT_EQ(last, 0);
  for (std::uint64_t tick = 1; tick <= 180; ++tick) {
    const std::uint8_t value = at_port.Read(Tick(tick));
    EXPECT_EQ(value & 0x0F, 0x0C);
    if ((value & 0x10) != last) ++toggles;
    last = value & 0x10;
  }
  EXPECT_EQ(toggles, 10);

  I8253 other(kRate);
  SystemControlPort xt_port(other);
  xt_port.Write(0x0C, Tick(0));
  for (std::uint64_t tick = 1; tick <= 40; ++tick) {
    ASSERT_EQ(xt_port.Read(Tick(tick)) & 0x1F, 0x0C);
  }
}

}  // namespace
}  // namespace vx::pc
