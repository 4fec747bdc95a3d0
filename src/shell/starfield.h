// COSMOTEST: a star field in CGA 640x200 two-colour graphics whose star count grows for as long
// as one frame takes no more than 1/60 s; a key ends it and the count reached is printed. The
// stars and the frames are machine code (shell/starfield_code.h) timed by the benchmark's
// precision timer; the star table is a DOS memory block.
#pragma once

#include <cstdint>
#include <functional>

#include "base/sinks.h"
#include "bench/engine.h"
#include "fingerprint/video_config.h"
#include "platform/platform.h"
#include "shell/exit_code.h"
#include "shell/starfield_code.h"

namespace vx {

inline constexpr std::int32_t kFrameBudgetMicroseconds = 16666;

struct StarfieldResult {
  ExitCode exit_code = ExitCode::kStarfieldFinished;
  std::uint16_t active_stars = 0;
  std::uint32_t frames = 0;
};

// Told when the graphics mode starts (true) and when text mode is back (false), so the host
// can show the pixels.
using GraphicsShown = std::function<void(bool shown)>;

// What one frame did, told before the keyboard is asked whether to go on.
struct FrameReport {
  std::uint32_t frame = 0;  // from 1
  std::uint16_t active_stars = 0;
  bool timed = false;
  std::int32_t microseconds = 0;  // of a timed frame; -1 after an overflow
  std::uint16_t star_table = 0;   // the block's segment
};
using FrameSeen = std::function<void(const FrameReport& report)>;

// The whole mode, from the adapter check to the printed result.
StarfieldResult RunStarfield(Platform& platform, TextSink& console, const VideoConfig& video,
                             bench::Bench& bench, const GraphicsShown& graphics_shown = {},
                             const FrameSeen& frame_seen = {});

}  // namespace vx
