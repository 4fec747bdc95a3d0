// The processor's clock changed while the machine runs: a new epoch of the shared clock rate,
// and the bus costs that are counted in processor clocks worked out again.
#include "pc/machine.h"

namespace vx::pc {

void Machine::SetProcessorClock(std::uint64_t hz) {
  if (hz == 0 || hz == clock_epoch_.cpu_hz) return;
  // The devices catch up at the old rate first, so no event moves into the past.
  ProcessEvents();
  const Cycles now = cpu_->Now();
  refresh_->CatchUp(now);
  const Uint128 elapsed = Uint128{clock_epoch_.elapsed} + (now.count - clock_epoch_.from_cycle);
  clock_epoch_.elapsed = static_cast<std::uint64_t>(elapsed * hz / clock_epoch_.cpu_hz);
  clock_epoch_.from_cycle = now.count;
  clock_epoch_.cpu_hz = hz;
  processor_bus_.cpu_hz = hz;
  io_extra_byte_cycles_ = IoAccessExtraClocks(system_bus_, 1, processor_bus_);
  io_extra_word_cycles_ = IoAccessExtraClocks(system_bus_, 2, processor_bus_);
  cpu_->SetIoWaitStates(io_extra_byte_cycles_, io_extra_word_cycles_);
  for (std::size_t i = 0; i < adapters_.size(); ++i) {
    const VideoRange range = VideoRangeOf(i);
    memory_->SetWaitStates(range.begin, range.size, VideoExtraCycles(i));
  }
  refresh_->ClockChanged(now);
  cpu_->BusHoldChanged();
}

std::uint64_t Machine::DialClock(int steps) {
  SetProcessorClock(dial_.Turn(steps));
  return processor_clock_hz();
}

}  // namespace vx::pc
