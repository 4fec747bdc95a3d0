// Where the beam is: a fixed raster (dot clock, line and frame sizes) evaluated at a cycle
// time, so that status ports show retrace at the adapter's real frame rate, deterministically.
#pragma once

#include <cstdint>

#include "pc/clock/clock.h"

namespace vx::pc {

struct RasterTiming {
  std::uint64_t dot_hz = 14318180;
  std::uint32_t dots_per_line = 912;
  std::uint32_t lines_per_frame = 262;
  std::uint32_t active_dots = 640;
  std::uint32_t active_lines = 200;
  std::uint32_t hsync_first_dot = 720;
  std::uint32_t hsync_dots = 80;
  std::uint32_t vsync_first_line = 224;
  std::uint32_t vsync_lines = 16;
};

// The standard rasters.
inline constexpr RasterTiming kCgaRaster{};  // 59.92 Hz
inline constexpr RasterTiming kMdaRaster{16257000, 882, 370, 720, 350,
                                         738,      135, 350, 16};  // 49.82 Hz
inline constexpr RasterTiming kEgaRaster{16257000, 736, 366, 640, 350,
                                         664,      96,  350, 13};  // 60.35 Hz
inline constexpr RasterTiming kVgaRaster{28322000, 900, 449, 720, 400,
                                         765,      108, 412, 2};  // 70.09 Hz

struct BeamPosition {
  bool display_active = false;  // inside the visible area
  bool hsync = false;
  bool vsync = false;
};

class Raster {
 public:
  Raster(RasterTiming timing, ClockRate rate) : timing_(timing), rate_(rate) {}
  BeamPosition At(Cycles now) const;
  const RasterTiming& timing() const { return timing_; }
  // Frame rate in millihertz, for tests and information.
  std::uint64_t frame_millihertz() const;

 private:
  RasterTiming timing_;
  ClockRate rate_;
};

}  // namespace vx::pc
