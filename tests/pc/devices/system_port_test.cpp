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
  SystemControlPort port(pit, false);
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
  SystemControlPort port(pit, false);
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

TEST(SystemControlPortTest, RefreshBitTogglesOnlyWhenAsked) {
  I8253 pit(kRate);
  SystemControlPort at_port(pit, true);
  int toggles = 0;
  std::uint8_t last = at_port.Read(Tick(0)) & 0x10;
  for (std::uint64_t tick = 1; tick <= 180; ++tick) {
    const std::uint8_t bit = at_port.Read(Tick(tick)) & 0x10;
    if (bit != last) ++toggles;
    last = bit;
  }
  EXPECT_EQ(toggles, 10);  // every 18 ticks

  I8253 other(kRate);
  SystemControlPort xt_port(other, false);
  xt_port.Write(0x0C, Tick(0));
  for (std::uint64_t tick = 1; tick <= 40; ++tick) {
    ASSERT_EQ(xt_port.Read(Tick(tick)) & 0x1F, 0x0C);
  }
}

}  // namespace
}  // namespace vx::pc
