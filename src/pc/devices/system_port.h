// The system control port 61h: timer 2 gate and speaker data out, timer 2 output and the
// DRAM refresh toggle in. Owns nothing; the timer is the machine's.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/clock/clock.h"
#include "pc/devices/i8253.h"
#include "pc/devices/port_bus.h"

namespace vx::pc {

// What the speaker does at a moment.
struct SpeakerState {
  bool sounding = false;           // gate and data on, timer 2 producing a wave
  std::uint32_t period_ticks = 0;  // timer 2 count, when sounding
  std::uint32_t frequency_hz = 0;  // 1193182 / period, rounded, when sounding
  friend bool operator==(const SpeakerState&, const SpeakerState&) = default;
};

class SystemControlPort : public PortHandler {
 public:
  static constexpr std::uint16_t kPort = 0x61;
  // Bit 4 toggles every this many timer ticks (about 15 us, the AT's refresh request).
  static constexpr std::uint64_t kRefreshToggleTicks = 18;

  // `refresh_toggle`: the AT-class bit 4; without it bit 4 reads back as written.
  SystemControlPort(I8253& timer, bool refresh_toggle);

  [[nodiscard]] bool Attach(PortBus& bus);

  std::uint8_t Read(Cycles now);
  void Write(std::uint8_t value, Cycles now);
  SpeakerState Speaker(Cycles now);

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

 private:
  I8253& timer_;
  ClockRate rate_;
  bool refresh_toggle_ = false;
  std::uint8_t written_ = 0;
  std::optional<PortRegistration> registration_;
};

}  // namespace vx::pc
