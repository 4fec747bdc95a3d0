// The system control port 61h: timer 2 gate and speaker data out, timer 2 output and the
// DRAM refresh toggle in. Owns nothing; the timer and the refresh are the machine's.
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

// The board's DRAM refresh as AT-class port 61h sees it: how many refresh cycles have begun.
class RefreshCounter {
 public:
  virtual ~RefreshCounter() = default;
  virtual std::uint64_t RefreshCycles(Cycles now) = 0;
};

class SystemControlPort : public PortHandler {
 public:
  static constexpr std::uint16_t kPort = 0x61;

  explicit SystemControlPort(I8253& timer);

  [[nodiscard]] bool Attach(PortBus& bus);
  // AT-class boards: bit 4 toggles with every refresh cycle (non-owning). Without it bit 4
  // reads back as written, as on the PC/XT.
  void SetRefreshCounter(RefreshCounter* refresh) { refresh_ = refresh; }

  std::uint8_t Read(Cycles now);
  void Write(std::uint8_t value, Cycles now);
  SpeakerState Speaker(Cycles now);

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

 private:
  I8253& timer_;
  RefreshCounter* refresh_ = nullptr;
  std::uint8_t written_ = 0;
  std::optional<PortRegistration> registration_;
};

}  // namespace vx::pc
