// Time on the virtual PC has types: the CPU's cycle count is the machine's clock, and the
// interval timer counts PIT ticks derived from it. Host time never appears here.
#pragma once

#include <compare>
#include <cstdint>

namespace vx::pc {

struct Cycles {
  std::uint64_t count = 0;
  friend constexpr auto operator<=>(Cycles, Cycles) = default;
  constexpr Cycles operator+(Cycles other) const { return {count + other.count}; }
  constexpr Cycles operator-(Cycles other) const { return {count - other.count}; }
  constexpr Cycles& operator+=(Cycles other) {
    count += other.count;
    return *this;
  }
};

struct PitTicks {
  std::uint64_t count = 0;
  friend constexpr auto operator<=>(PitTicks, PitTicks) = default;
};

__extension__ typedef unsigned __int128 Uint128;

inline constexpr std::uint64_t kPitHz = 1193182;
inline constexpr Cycles kNever{UINT64_MAX};

// Where the processor's clock stands: from cycle `from_cycle` on it runs at `cpu_hz`, and that
// cycle lies `elapsed` cycles of the current rate after power-on. A clock that never changes
// has both at 0; a change starts a new epoch at the cycle it happens.
struct ClockEpoch {
  std::uint64_t cpu_hz = 1;
  std::uint64_t from_cycle = 0;
  std::uint64_t elapsed = 0;
};

// Converts between the CPU clock and the clocks derived from time (the timer's input, a video
// dot clock), exactly, in integers. A rate made from an epoch follows that epoch as the clock
// is dialled, and so does every copy of it.
class ClockRate {
 public:
  constexpr explicit ClockRate(std::uint64_t cpu_hz) : own_{cpu_hz, 0, 0} {}
  // `epoch` must outlive the rate and its copies.
  constexpr explicit ClockRate(const ClockEpoch& epoch) : shared_(&epoch) {}

  constexpr std::uint64_t cpu_hz() const { return epoch().cpu_hz; }
  // Whole periods of a clock of `hz` that have elapsed by this cycle.
  constexpr std::uint64_t TicksAt(Cycles at, std::uint64_t hz) const {
    const ClockEpoch& e = epoch();
    const Uint128 elapsed = ElapsedCycles(e, at);
    // The 64-bit way while the product fits: a 128-bit division costs a library call.
    if (elapsed <= kFits / hz) return std::uint64_t(elapsed) * hz / e.cpu_hz;
    return static_cast<std::uint64_t>(elapsed * hz / e.cpu_hz);
  }
  // Whole PIT ticks that have elapsed by this cycle.
  constexpr PitTicks ToPit(Cycles at) const { return {TicksAt(at, kPitHz)}; }
  // The first cycle at which `ticks` PIT ticks have elapsed (the epoch's first cycle for
  // ticks that elapsed before it).
  constexpr Cycles FromPit(PitTicks ticks) const { return FromTicks(ticks.count, kPitHz); }
  // The first cycle at which `ticks` periods of a clock of `hz` have elapsed (the epoch's
  // first cycle for ticks that elapsed before it).
  constexpr Cycles FromTicks(std::uint64_t ticks, std::uint64_t hz) const {
    const ClockEpoch& e = epoch();
    const Uint128 needed = ticks <= (kFits - hz) / e.cpu_hz
                               ? (ticks * e.cpu_hz + hz - 1) / hz
                               : (static_cast<Uint128>(ticks) * e.cpu_hz + hz - 1) / hz;
    if (needed <= e.elapsed) return {e.from_cycle};
    return {e.from_cycle + static_cast<std::uint64_t>(needed - e.elapsed)};
  }

 private:
  static constexpr std::uint64_t kFits = UINT64_MAX;
  constexpr const ClockEpoch& epoch() const { return shared_ ? *shared_ : own_; }
  // Cycles of the current rate since power-on; a cycle before the epoch counts at that rate.
  static constexpr Uint128 ElapsedCycles(const ClockEpoch& e, Cycles at) {
    if (at.count >= e.from_cycle) return Uint128{e.elapsed} + (at.count - e.from_cycle);
    const std::uint64_t before = e.from_cycle - at.count;
    return before >= e.elapsed ? 0 : Uint128{e.elapsed - before};
  }

  ClockEpoch own_{};
  const ClockEpoch* shared_ = nullptr;
};

}  // namespace vx::pc
