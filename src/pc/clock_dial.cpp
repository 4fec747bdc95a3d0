/*
 * Sets a processor clock in steps of 10 % around a profile's clock, within limits fixed at
 * construction.
 */
#include "pc/clock_dial.h"

#include <algorithm>
#include <cmath>

namespace vx::pc {

std::uint64_t FastestClockHz(Processor model) {
  return std::uint64_t{ModelOf(model).fastest_mhz} * 1'000'000;
}

std::uint64_t ClockDial::StepHz(std::uint64_t profile_hz, int step) {
  return static_cast<std::uint64_t>(
      std::llround(static_cast<double>(profile_hz) * std::pow(1.1, static_cast<double>(step))));
}

ClockDial::ClockDial(Processor model, std::uint64_t profile_hz)
    : profile_hz_(profile_hz),
      // A profile outside the range (tests run very slow machines) keeps its own clock in it.
      slowest_hz_(std::min(kSlowestDialHz, profile_hz)),
      fastest_hz_(std::max(FastestClockHz(model), profile_hz)),
      hz_(profile_hz) {}

// Each step is computed afresh from the profile's clock, so rounding never builds up. The count
// stops once an end is reached: from 5 MHz with a 10 MHz limit, step 8 is held at 10 MHz, and one
// step back gives step 7, about 9.74 MHz.
std::uint64_t ClockDial::Turn(int steps) {
  for (; steps > 0 && hz_ < fastest_hz_; --steps) {
    hz_ = std::min(StepHz(profile_hz_, ++step_), fastest_hz_);
  }
  for (; steps < 0 && hz_ > slowest_hz_; ++steps) {
    hz_ = std::max(StepHz(profile_hz_, --step_), slowest_hz_);
  }
  return hz_;
}

}  // namespace vx::pc
