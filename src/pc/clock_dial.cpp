#include "pc/clock_dial.h"

#include <algorithm>
#include <cmath>

namespace vx::pc {

std::uint64_t FastestClockHz(Processor model) {
  constexpr std::uint64_t kMhz = 1'000'000;
  switch (model) {
    case Processor::k8088:
    case Processor::k8086:
    case Processor::k80C86:
      return 10 * kMhz;
    case Processor::k80C88:
      return 8 * kMhz;
    case Processor::k80188:
    case Processor::k80186:
      return 25 * kMhz;  // the CMOS parts
    case Processor::kV20:
    case Processor::kV30:
      return 16 * kMhz;
    case Processor::k80286:
      return 25 * kMhz;
    case Processor::k80386SX:
    case Processor::k80386DX:
      return 40 * kMhz;
    case Processor::k80486SX:
      return 50 * kMhz;
    case Processor::k80486DX:
      return 120 * kMhz;  // the clock-tripled parts
    case Processor::kPentium:
      return 233 * kMhz;
  }
  return 10 * kMhz;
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
