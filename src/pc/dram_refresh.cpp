#include "pc/dram_refresh.h"

#include <algorithm>

namespace vx::pc {

DramRefresh::DramRefresh(ClockRate rate, I8253& timer, I8237& dma, DmaTiming timing)
    : rate_(rate), timer_(&timer), dma_(&dma), dma_timing_(timing) {}

DramRefresh::DramRefresh(ClockRate rate, BoardTiming timing) : rate_(rate), board_(timing) {
  if (board_.interval_ticks == 0) board_.interval_ticks = 1;
  if (board_.hold_denominator == 0) board_.hold_denominator = 1;
  Schedule();
}

void DramRefresh::Schedule() {
  if (timer_ == nullptr) {
    next_ = rate_.FromTicks((cycles_ + 1) * board_.interval_ticks, board_.interval_hz);
  } else {
    next_ = edges_ ? rate_.FromPit(edges_->first) : kNever;
  }
}

// In processor clocks; a hold ends on a clock of the controller's.
std::uint32_t DramRefresh::DmaHold(std::uint32_t controller_clocks) const {
  const std::uint32_t clocks = controller_clocks + dma_timing_.wait_clocks;
  const std::uint64_t hz = dma_timing_.controller_hz;
  if (hz == 0) return clocks;
  return std::uint32_t((Uint128{clocks} * rate_.cpu_hz() + hz - 1) / hz);
}

// The hold of the refresh cycle `index` in processor clocks: the exact share of the clocks the
// first index + 1 cycles hold, less what the first index held, so no fraction is lost.
std::uint32_t DramRefresh::BoardHold(std::uint64_t index) const {
  const Uint128 per_cycle = Uint128{board_.hold_numerator} * rate_.cpu_hz();
  const auto through = [&](std::uint64_t cycles) {
    return per_cycle * cycles / board_.hold_denominator;
  };
  return static_cast<std::uint32_t>(through(index + 1) - through(index));
}

std::uint32_t DramRefresh::Serve(Cycles until) {
  if (timer_ == nullptr) {
    const std::uint64_t cycles = rate_.TicksAt(until, board_.interval_hz) / board_.interval_ticks;
    if (cycles <= cycles_) return 0;
    cycles_ = cycles;
    Schedule();
    return BoardHold(cycles - 1);
  }
  std::uint32_t hold = 0;
  if (latched_ && dma_->Serves(kDmaChannel) && latched_since_ <= until) {
    hold = DmaHold(dma_->Serve(kDmaChannel, 1));
    ++cycles_;
    latched_ = false;
  }
  const std::uint64_t until_tick = rate_.ToPit(until).count;
  while (edges_ && edges_->first.count <= until_tick) {
    const std::uint64_t period = edges_->period_ticks;
    std::uint64_t requests = 1;
    std::uint64_t last = edges_->first.count;
    if (period != 0) {
      requests = (until_tick - last) / period + 1;
      last += (requests - 1) * period;
    }
    cursor_tick_ = last;
    if (dma_->Serves(kDmaChannel)) {
      hold = DmaHold(dma_->Serve(kDmaChannel, requests));
      cycles_ += requests;
    } else {
      if (!latched_) latched_since_ = kNever;
      latched_ = true;  // further edges find the latch set already
      dma_->SetRequest(kDmaChannel, true);
    }
    if (period != 0) {
      edges_ = I8253::RisingEdges{{last + period}, period};
    } else {
      edges_ = timer_->RisingEdgesAfter(kTimerChannel, {last});
    }
  }
  Schedule();
  return hold;
}

void DramRefresh::CatchUp(Cycles now) {
  if (now >= next_ || (latched_ && latched_since_ <= now)) Serve(now);
}

void DramRefresh::Reprogrammed(Cycles now) {
  if (timer_ == nullptr) return;
  // Edges up to now came under the old programming and were dealt with before the write.
  cursor_tick_ = std::max(cursor_tick_, rate_.ToPit(now).count);
  edges_ = timer_->RisingEdgesAfter(kTimerChannel, {cursor_tick_});
  // A request latched while the channel was masked is served as soon as it is not.
  if (latched_ && latched_since_ == kNever && dma_->Serves(kDmaChannel)) latched_since_ = now;
  Schedule();
}

void DramRefresh::ClockChanged(Cycles) { Schedule(); }

Cycles DramRefresh::NextHoldRequest() {
  if (timer_ == nullptr) return next_;
  // Requests a masked channel latches hold nothing until it is unmasked (a port write).
  if (!dma_->Serves(kDmaChannel)) return kNever;
  return latched_ ? latched_since_ : next_;
}

Cycles DramRefresh::GrantHold(Cycles at) {
  const Cycles request = NextHoldRequest();
  // A request already served in one go while nobody was on the bus holds nothing now.
  if (at < request || request == kNever) return at;
  return at + Cycles{Serve(at)};
}

std::uint64_t DramRefresh::RefreshCycles(Cycles now) {
  if (timer_ == nullptr) return rate_.TicksAt(now, board_.interval_hz) / board_.interval_ticks;
  CatchUp(now);
  return cycles_;
}

}  // namespace vx::pc
