// The dial of the virtual processor's clock, turned from outside the program (as an emulator's
// speed keys are): steps of 10 % up or down from the profile's clock, never below 0.5 MHz nor
// above the fastest clock the processor model was made for.
#pragma once

#include <cstdint>

#include "pc/cpu/processor_catalogue.h"

namespace vx::pc {

inline constexpr std::uint64_t kSlowestDialHz = 500'000;

// The fastest clock parts of the model were sold at.
std::uint64_t FastestClockHz(Processor model);

class ClockDial {
 public:
  ClockDial(Processor model, std::uint64_t profile_hz);

  // The clock after `steps` more steps (negative: slower), held at the ends of the range.
  std::uint64_t Turn(int steps);
  std::uint64_t hz() const { return hz_; }
  std::uint64_t slowest_hz() const { return slowest_hz_; }
  std::uint64_t fastest_hz() const { return fastest_hz_; }

  // The clock `step` steps of 10 % from `profile_hz`, to the nearest hertz.
  static std::uint64_t StepHz(std::uint64_t profile_hz, int step);

 private:
  std::uint64_t profile_hz_;
  std::uint64_t slowest_hz_;
  std::uint64_t fastest_hz_;
  int step_ = 0;
  std::uint64_t hz_;
};

}  // namespace vx::pc
