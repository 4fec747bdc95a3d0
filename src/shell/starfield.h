// COSMOTEST: a star field in CGA 640x200 two-colour graphics whose star count grows for as long
// as one frame takes no more than 1/60 s; a key ends it and the count reached is printed.
#pragma once

#include <cstdint>
#include <functional>

#include "base/sinks.h"
#include "fingerprint/video_config.h"
#include "platform/platform.h"
#include "shell/exit_code.h"

namespace vx {

// The precision timer as the frame loop uses it: start, stop, then the microseconds between
// (-1 after an overflow).
class IntervalTimer {
 public:
  virtual ~IntervalTimer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual std::int32_t Microseconds() = 0;
};

inline constexpr std::uint16_t kStarCount = 4095;
inline constexpr std::uint32_t kStarTableBytes = kStarCount * 16;  // 65520
inline constexpr std::uint16_t kMaxActiveStars = 4094;
inline constexpr std::uint16_t kInitialActiveStars = 3;
inline constexpr std::int32_t kFrameBudgetMicroseconds = 16666;

struct Star {
  std::int16_t x = 0;  // 0-639
  std::int16_t y = 0;  // even, 0-398
  std::int16_t z = 0;  // depth, decreasing towards the viewer
  std::int16_t sx = 0;
  std::int16_t sy = 0;
  std::int16_t old_sx = 0;
  std::int16_t old_sy = 0;
  std::int16_t speed = 0;  // 1-5
};

// The 32-bit linear congruential generator; the same seed gives the same star field.
class StarRandom {
 public:
  explicit StarRandom(std::uint32_t seed = 1) : seed_(seed) {}
  // A number from 0 to n - 1.
  std::uint16_t NextRandom(std::uint16_t n);

 private:
  std::uint32_t seed_;
};

// The projections, in signed 16-bit arithmetic as the mode defines them.
std::int16_t ProjectX(std::int16_t x, std::int16_t z);
std::int16_t ProjectYAtCreation(std::int16_t y, std::int16_t z);
std::int16_t ProjectYInFlight(std::int16_t y, std::int16_t z);

// Sets or clears one pixel of the 640x200 two-colour screen at B800:0000.
void PlotPixel(Platform& platform, std::int16_t x, std::int16_t y, bool colour);

struct StarfieldResult {
  ExitCode exit_code = ExitCode::kStarfieldFinished;
  std::uint16_t active_stars = 0;
  std::uint32_t frames = 0;
};

// Told when the graphics mode starts (true) and when text mode is back (false), so the host
// can show the pixels.
using GraphicsShown = std::function<void(bool shown)>;

// The whole mode, from the adapter check to the printed result.
StarfieldResult RunStarfield(Platform& platform, TextSink& console, const VideoConfig& video,
                             IntervalTimer& timer, const GraphicsShown& graphics_shown = {});

}  // namespace vx
