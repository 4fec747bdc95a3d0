// Converting the precision timer's counts to microseconds. The timer itself is machine code
// (bench.asm); this is the arithmetic applied to the state it leaves behind.
#pragma once

#include <cstdint>

namespace vx::bench {

struct TimerState {
  std::uint16_t timed_count = 0;
  std::uint16_t reference_count = 0;
  bool timer_overflow = false;
};

// One PIT count is 8381/10000 microseconds.
inline constexpr std::uint32_t kCountMicrosecondsTimes10000 = 8381;

// -1 after an overflow; otherwise the 16-bit difference of the counts, converted (at most
// 54924).
constexpr std::int32_t CountsToMicroseconds(TimerState state) {
  if (state.timer_overflow) return -1;
  const auto counts = static_cast<std::uint16_t>(state.timed_count - state.reference_count);
  return static_cast<std::int32_t>(std::uint32_t{counts} * kCountMicrosecondsTimes10000 / 10000);
}

}  // namespace vx::bench
