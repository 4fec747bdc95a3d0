// DRAM refresh as the board does it, and the bus time it takes from the processor.
//
// DMA refresh (the PC/XT): every rising edge of timer channel 1's output sets the DREQ0 latch,
// and DMA channel 0 serves it with a read cycle that holds the bus for the controller's clocks
// and the board's wait state. A program that reprograms channel 1 or the controller changes
// the load as on the real machine; while the channel is masked the request stays latched.
// Board refresh (AT-class boards, the PCjr): the board's own logic refreshes every interval
// and holds the bus for a fixed time; AT-class port 61h shows bit 4 toggling with it.
//
// The processor grants each request at a bus-cycle boundary (see BusHold); its bus cycles that
// meet the hold wait for it. The requests a device access finds ungranted (time outside
// machine code) are served in one go.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/clock/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/devices/i8237.h"
#include "pc/devices/i8253.h"
#include "pc/devices/system_port.h"

namespace vx::pc {

class DramRefresh final : public BusHold, public RefreshCounter {
 public:
  static constexpr int kTimerChannel = 1;
  static constexpr int kDmaChannel = 0;

  struct DmaTiming {
    std::uint64_t controller_hz = 0;  // 0: the processor's clock, as on the PC/XT
    std::uint32_t wait_clocks = 1;    // the board's wait states in each DMA cycle
  };
  // The board's own refresh: a cycle every `interval_ticks` periods of a clock of
  // `interval_hz`, each holding the bus for hold_numerator / hold_denominator seconds.
  struct BoardTiming {
    std::uint64_t interval_ticks = 18;
    std::uint64_t interval_hz = kPitHz;
    std::uint64_t hold_numerator = 0;
    std::uint64_t hold_denominator = 1;
  };

  // DMA refresh: channel 1 of `timer` to DREQ0 of `dma`; both must outlive it.
  DramRefresh(ClockRate rate, I8253& timer, I8237& dma, DmaTiming timing);
  explicit DramRefresh(ClockRate rate, BoardTiming timing);

  // Serves the requests up to `now` that the processor has not granted: before a device is
  // accessed (a processor's port access grants them itself first). The processor's
  // BusHoldChanged must follow.
  void CatchUp(Cycles now);
  // After a port write at `now` (CatchUp came before it), which may have programmed the timer
  // or the controller anew, and to begin with. The processor's BusHoldChanged must follow.
  void Reprogrammed(Cycles now);
  // After the processor's clock changed at `now`.
  void ClockChanged(Cycles now);

  Cycles NextHoldRequest() override;
  Cycles GrantHold(Cycles at) override;
  std::uint64_t RefreshCycles(Cycles now) override;

 private:
  // floor((a + i b) / d) for i = 0, 1, ...: each step gives the growth to the next, without a
  // division (a request comes every few dozen clocks on the PC/XT).
  class Steps {
   public:
    void Start(Uint128 a, Uint128 b, std::uint64_t d) {
      whole_ = std::uint64_t(b / d);
      part_ = std::uint64_t(b % d);
      carried_ = std::uint64_t(a % d);
      d_ = d;
    }
    std::uint64_t Next() {
      carried_ += part_;
      if (carried_ < d_) return whole_;
      carried_ -= d_;
      return whole_ + 1;
    }
    // The processor steps a run of holds on by itself (BusHold::Run).
    void HandTo(BusHold::Run& run) const {
      run.whole = whole_;
      run.part = part_;
      run.carried = carried_;
      run.denominator = d_;
    }
    void TakeBack(const BusHold::Run& run) { carried_ = run.carried; }

   private:
    std::uint64_t whole_ = 0, part_ = 0, carried_ = 0, d_ = 1;
  };

  // Every public entry takes count of the holds the processor granted in a run first, and
  // hands it the next run last.
  struct Synced {
    explicit Synced(DramRefresh& refresh) : refresh_(refresh) { refresh_.Settle(); }
    ~Synced() { refresh_.HandRun(); }
    Synced(const Synced&) = delete;
    Synced& operator=(const Synced&) = delete;
    DramRefresh& refresh_;
  };
  void Settle();
  void HandRun();
  // Serves the requests up to `until` at once; the hold of the last, in processor clocks.
  std::uint32_t Serve(Cycles until);
  std::uint32_t DmaHold(std::uint32_t controller_clocks) const;
  // The next request and the steps to the ones after it, from the state as it is.
  void Schedule();
  // On to the next edge of channel 1, the next request with it.
  void NextEdge();

  ClockRate rate_;
  I8253* timer_ = nullptr;  // null: board refresh
  I8237* dma_ = nullptr;
  DmaTiming dma_timing_;
  BoardTiming board_;

  std::optional<I8253::RisingEdges> edges_;  // DMA: the coming edges of channel 1
  std::uint64_t cursor_tick_ = 0;            // DMA: edges up to this tick are dealt with
  bool latched_ = false;                     // DMA: DREQ0 waits for the channel
  Cycles latched_since_{};                   // when it became servable again
  std::uint64_t cycles_ = 0;                 // refresh cycles so far
  Cycles next_ = kNever;                     // the next request
  Steps request_steps_;                      // from one request's clock to the next
  Steps hold_steps_;                         // board refresh: one hold's clocks after another
  // DMA from a periodic channel 1 that channel 0 serves, nothing latched, at the processor's
  // clock: the requests go the short way.
  bool fast_ = false;
};

}  // namespace vx::pc
