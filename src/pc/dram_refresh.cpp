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
  const std::uint64_t hz = rate_.cpu_hz();
  if (timer_ == nullptr) {
    const std::uint64_t interval = board_.interval_ticks, interval_hz = board_.interval_hz;
    next_ = rate_.FromTicks((cycles_ + 1) * interval, interval_hz);
    request_steps_.Start(Uint128{(cycles_ + 1) * interval} * hz + interval_hz - 1,
                         Uint128{interval} * hz, interval_hz);
    // The hold of cycle k: floor((k + 1) x) - floor(k x) clocks, x its exact length, so no
    // fraction is lost.
    const Uint128 per_cycle = Uint128{board_.hold_numerator} * hz;
    hold_steps_.Start(per_cycle * cycles_, per_cycle, board_.hold_denominator);
    return;
  }
  next_ = edges_ ? rate_.FromPit(edges_->first) : kNever;
  const bool periodic = edges_ && edges_->period_ticks != 0;
  if (periodic) {
    request_steps_.Start(Uint128{edges_->first.count} * hz + kPitHz - 1,
                         Uint128{edges_->period_ticks} * hz, kPitHz);
  }
  fast_ = periodic && !latched_ && dma_timing_.controller_hz == 0 && dma_->Serves(kDmaChannel);
}

void DramRefresh::NextEdge() {
  cursor_tick_ = edges_->first.count;
  if (edges_->period_ticks != 0) {
    edges_->first.count += edges_->period_ticks;
    next_ = next_ + Cycles{request_steps_.Next()};
    return;
  }
  edges_ = timer_->RisingEdgesAfter(kTimerChannel, {cursor_tick_});
  Schedule();
}

// In processor clocks; a hold ends on a clock of the controller's.
std::uint32_t DramRefresh::DmaHold(std::uint32_t controller_clocks) const {
  const std::uint32_t clocks = controller_clocks + dma_timing_.wait_clocks;
  const std::uint64_t hz = dma_timing_.controller_hz;
  if (hz == 0) return clocks;
  return std::uint32_t((Uint128{clocks} * rate_.cpu_hz() + hz - 1) / hz);
}

std::uint32_t DramRefresh::Serve(Cycles until) {
  if (timer_ == nullptr) {
    const std::uint64_t cycles = rate_.TicksAt(until, board_.interval_hz) / board_.interval_ticks;
    if (cycles <= cycles_) return 0;
    cycles_ = cycles - 1;
    Schedule();
    const std::uint32_t hold = std::uint32_t(hold_steps_.Next());
    ++cycles_;
    next_ = next_ + Cycles{request_steps_.Next()};
    return hold;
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
  const Synced synced(*this);
  if (now >= next_ || (latched_ && latched_since_ <= now)) Serve(now);
}

void DramRefresh::Reprogrammed(Cycles now) {
  const Synced synced(*this);
  if (timer_ == nullptr) return;
  // Edges up to now came under the old programming and were dealt with before the write.
  cursor_tick_ = std::max(cursor_tick_, rate_.ToPit(now).count);
  edges_ = timer_->RisingEdgesAfter(kTimerChannel, {cursor_tick_});
  // A request latched while the channel was masked is served as soon as it is not.
  if (latched_ && latched_since_ == kNever && dma_->Serves(kDmaChannel)) latched_since_ = now;
  Schedule();
}

void DramRefresh::ClockChanged(Cycles) {
  const Synced synced(*this);
  Schedule();
}

void DramRefresh::Settle() {
  const std::uint64_t granted = run.granted;
  if (granted == 0) return;
  run.granted = 0;
  // As GrantHold's usual case would have served them one by one.
  dma_->Serve(kDmaChannel, granted);
  cycles_ += granted;
  edges_->first.count += granted * edges_->period_ticks;
  next_ = Cycles{run.next};
  request_steps_.TakeBack(run);
}

void DramRefresh::HandRun() {
  run.left = 0;
  run.after = 0;
  if (!fast_) return;
  std::uint32_t clocks = 0;
  run.left = dma_->AlikeTransfers(kDmaChannel, clocks);
  run.after = dma_->PagedTransfers(kDmaChannel, run.left);
  run.every = I8237::kPageTransfers;
  run.clocks = clocks + dma_timing_.wait_clocks;
  run.next = next_.count;
  request_steps_.HandTo(run);
}

Cycles DramRefresh::NextHoldRequest() {
  const Synced synced(*this);
  if (fast_) return next_;
  if (timer_ == nullptr) return next_;
  // Requests a masked channel latches hold nothing until it is unmasked (a port write).
  if (!dma_->Serves(kDmaChannel)) return kNever;
  return latched_ ? latched_since_ : next_;
}

Cycles DramRefresh::GrantHold(Cycles at) {
  const Synced synced(*this);
  // The usual case on the PC/XT, tens of thousands of times a second: the request
  // NextHoldRequest named, one edge of a periodic channel 1 served by channel 0.
  if (fast_ && at >= next_) {
    const bool last = dma_->AtLastTransfer(kDmaChannel);
    const std::uint32_t hold = dma_->ServeOne(kDmaChannel) + dma_timing_.wait_clocks;
    // At the terminal count a channel without auto-initialisation masks itself.
    if (last) fast_ = dma_->Serves(kDmaChannel);
    ++cycles_;
    edges_->first.count += edges_->period_ticks;
    next_ = next_ + Cycles{request_steps_.Next()};
    return at + Cycles{hold};
  }
  // A request already served in one go while nobody was on the bus holds nothing now.
  const Cycles request = latched_ ? latched_since_ : next_;
  if (at < request || request == kNever) return at;
  if (timer_ != nullptr && !dma_->Serves(kDmaChannel)) return at;
  // The usual case: the one request NextHoldRequest named.
  if (timer_ == nullptr) {
    const std::uint32_t hold = std::uint32_t(hold_steps_.Next());
    ++cycles_;
    next_ = next_ + Cycles{request_steps_.Next()};
    return at + Cycles{hold};
  }
  if (latched_) return at + Cycles{Serve(at)};
  const std::uint32_t hold = DmaHold(dma_->ServeOne(kDmaChannel));
  ++cycles_;
  NextEdge();
  return at + Cycles{hold};
}

std::uint64_t DramRefresh::RefreshCycles(Cycles now) {
  const Synced synced(*this);
  if (timer_ == nullptr) return rate_.TicksAt(now, board_.interval_hz) / board_.interval_ticks;
  CatchUp(now);
  return cycles_;
}

}  // namespace vx::pc
