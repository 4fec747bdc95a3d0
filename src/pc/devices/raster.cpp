/*
 * Turns a cycle time into a beam position by converting it to dots and reducing them to one frame,
 * with no state kept between calls.
 */
#include "pc/devices/raster.h"

namespace vx::pc {

BeamPosition Raster::At(Cycles now) const {
  const std::uint64_t frame_dots = std::uint64_t(timing_.dots_per_line) * timing_.lines_per_frame;
  const std::uint64_t dots = rate_.TicksAt(now, timing_.dot_hz);
  const std::uint64_t in_frame = dots % frame_dots;
  const auto line = std::uint32_t(in_frame / timing_.dots_per_line);
  const auto dot = std::uint32_t(in_frame % timing_.dots_per_line);
  BeamPosition position;
  position.display_active = line < timing_.active_lines && dot < timing_.active_dots;
  position.hsync =
      dot >= timing_.hsync_first_dot && dot < timing_.hsync_first_dot + timing_.hsync_dots;
  position.vsync =
      line >= timing_.vsync_first_line && line < timing_.vsync_first_line + timing_.vsync_lines;
  return position;
}

std::uint64_t Raster::frame_millihertz() const {
  const std::uint64_t frame_dots = std::uint64_t(timing_.dots_per_line) * timing_.lines_per_frame;
  // Half the divisor is added to round to nearest: the CGA raster gives 59923, where truncation
  // would give 59922.
  return (timing_.dot_hz * 1000 + frame_dots / 2) / frame_dots;
}

}  // namespace vx::pc
