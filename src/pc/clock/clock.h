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

// Converts between the CPU clock and the timer's input clock, exactly, in integers.
class ClockRate {
 public:
  constexpr explicit ClockRate(std::uint64_t cpu_hz) : cpu_hz_(cpu_hz) {}
  constexpr std::uint64_t cpu_hz() const { return cpu_hz_; }
  // Whole PIT ticks that have elapsed by this cycle.
  constexpr PitTicks ToPit(Cycles at) const {
    return {static_cast<std::uint64_t>(static_cast<Uint128>(at.count) * kPitHz / cpu_hz_)};
  }
  // The first cycle at which `ticks` PIT ticks have elapsed.
  constexpr Cycles FromPit(PitTicks ticks) const {
    const auto product = static_cast<Uint128>(ticks.count) * cpu_hz_;
    return {static_cast<std::uint64_t>((product + kPitHz - 1) / kPitHz)};
  }

 private:
  std::uint64_t cpu_hz_;
};

}  // namespace vx::pc
