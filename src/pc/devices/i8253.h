// The 8253 programmable interval timer (or its successor the 8254, which adds the read-back
// command): three 16-bit down counters clocked at 1193182 Hz.
// It is brought up to date lazily: every access, CatchUp and the queries compute the counters
// from the cycle time, and output changes are reported to observers at their exact cycle.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/clock/clock.h"
#include "pc/devices/port_bus.h"

namespace vx::pc {

// Receives a channel's output changes (channel 0 to IRQ 0, for example).
class PitOutputObserver {
 public:
  virtual ~PitOutputObserver() = default;
  virtual void OnOutputChanged(int channel, bool level, Cycles at) = 0;
};

class I8253 : public PortHandler {
 public:
  static constexpr int kChannels = 3;
  static constexpr std::uint16_t kDefaultBase = 0x40;

  // A channel's programming as software left it (for the speaker and the tests).
  struct ChannelStatus {
    std::uint8_t mode = 0;    // 0-5
    std::uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool bcd = false;
    bool counting = false;           // a count is loaded and the counter runs
    std::uint32_t period_ticks = 0;  // the count in effect (65536 for 0), 0 before any
  };

  // `read_back`: the 8254's read-back command (control words C0h-FFh), as on AT-class boards.
  explicit I8253(ClockRate rate, bool read_back = false);

  // Ports base..base+3 (counters 0-2, control word).
  [[nodiscard]] bool Attach(PortBus& bus, std::uint16_t base = kDefaultBase);

  // Non-owning; null detaches. Only observed channels produce events.
  void SetObserver(int channel, PitOutputObserver* observer);

  // Gate input of a channel (channels 0 and 1 are wired high on the PC).
  void SetGate(int channel, bool level, Cycles now);
  bool Output(int channel, Cycles now);
  ChannelStatus Status(int channel, Cycles now);

  // Reports the observed output changes up to `now`, in order. Over a stretch of many periods
  // only the last two periods are reported: an edge-triggered request cannot tell the
  // difference.
  void CatchUp(Cycles now);
  // The cycle of the next observed output change after the last catch-up, exact to the cycle;
  // kNever if none. It may also be the tick where a written count loads, which can leave the
  // output as it was: catch up to it and ask again.
  Cycles NextEvent() const;

  // The rising edges of a channel's output after tick `after`, as the channel is programmed
  // now (observed or not): the first, and the period they repeat at until something is
  // written (0 when they do not repeat, or a written count takes effect first). None when the
  // output does not rise again.
  struct RisingEdges {
    PitTicks first;
    std::uint64_t period_ticks = 0;
  };
  std::optional<RisingEdges> RisingEdgesAfter(int channel, PitTicks after) const;

  ClockRate rate() const { return rate_; }

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

  // Direct access by offset 0-3, as the ports would see it.
  std::uint8_t Read(int offset, Cycles now);
  void Write(int offset, std::uint8_t value, Cycles now);

 private:
  // One counter. A running counter is a formula of the tick since `start`; a pending load
  // takes effect at `pending_tick`.
  struct Channel {
    std::uint8_t mode = 0;
    std::uint8_t access = 3;
    bool bcd = false;
    bool gate = true;
    // Count register and its write sequence.
    std::uint32_t count = 0;  // linear count last written (1-65536), 0 before any
    bool write_high_next = false;
    std::uint8_t low_byte = 0;
    // Read sequence and the latch.
    bool read_high_next = false;
    bool latched = false;
    std::uint16_t latch = 0;
    bool status_latched = false;  // 8254: a latched status byte is read before the count
    std::uint8_t status = 0;
    bool null_count = false;  // a written count has not reached the element yet
    // Counting element.
    bool loaded = false;  // a count reached the element since the mode was set
    bool running = false;
    bool armed = false;         // one-shot modes: terminal count still ahead
    bool free_running = false;  // mode 4 before a count: the element counts on from before
    std::uint64_t start = 0;    // tick at which the element held `value`
    std::uint32_t value = 0;    // one-shot modes: the element at `start`; periodic modes: N
    // A load that takes effect at a later tick.
    bool pending = false;
    std::uint64_t pending_tick = 0;
    std::uint32_t pending_count = 0;
    bool pending_low = false;  // mode 3: the load starts a low half
    // What the observer last heard, and up to which tick.
    bool reported_out = true;
    std::uint64_t reported_tick = 0;
  };

  static void Advance(Channel& channel, std::uint64_t tick);
  static void Load(Channel& channel, std::uint64_t tick, std::uint32_t count);
  static void Freeze(Channel& channel, std::uint64_t tick);
  void CountWritten(int index, std::uint32_t count, std::uint64_t tick);
  void ReportUpTo(int index, std::uint64_t tick);
  void Report(int index, Cycles at);
  static bool OutAt(const Channel& channel, std::uint64_t tick);
  static std::uint32_t ElementAt(const Channel& channel, std::uint64_t tick);
  static std::optional<std::uint64_t> NextChange(const Channel& channel, std::uint64_t tick);
  std::uint64_t TickOf(Cycles now);

  void ReadBack(std::uint8_t command, std::uint64_t tick);

  ClockRate rate_;
  bool read_back_ = false;
  std::uint16_t base_ = kDefaultBase;
  std::array<Channel, kChannels> channels_{};
  std::array<PitOutputObserver*, kChannels> observers_{};
  std::uint64_t now_tick_ = 0;
  std::optional<PortRegistration> registration_;
};

}  // namespace vx::pc
