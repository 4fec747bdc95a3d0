// COSMOTEST's machine code: the star creation and the frame loop, loaded into the program's
// memory and far-called with the star table's segment. Its state (the active star count, the
// saturation flag, the random seed) lives in the image, where the frames use it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vx {

inline constexpr std::uint16_t kStarCount = 4095;
inline constexpr std::uint16_t kStarBytes = 16;
inline constexpr std::uint16_t kStarTableParagraphs = kStarCount * kStarBytes / 16;  // 65520 B
inline constexpr std::uint16_t kMaxActiveStars = 4094;
inline constexpr std::uint16_t kInitialActiveStars = 3;

class StarfieldCode {
 public:
  // Loads the code into the program's memory; none when the machine refuses it.
  static std::optional<StarfieldCode> Load(Platform& platform);

  // The precision timer the frames are timed with: its far start and stop frames and the data
  // segment they run with.
  void LinkTimer(FarPointer start, FarPointer stop, std::uint16_t timer_segment);
  // Seed 1, three active stars, frames timed.
  void Reset();

  // Creates `count` stars from index `first` on in the table at `table`:0000; false when the
  // code did not return.
  bool CreateStars(std::uint16_t table, std::uint16_t first, std::uint16_t count);
  // One frame over stars 0 to active_stars(), timed unless saturated; false when the code did
  // not return.
  bool AnimateFrame(std::uint16_t table);

  std::uint16_t active_stars();
  bool saturated();
  // Frames are no longer timed and the count no longer grows.
  void Saturate();

 private:
  StarfieldCode(Platform& platform, std::uint16_t segment)
      : platform_(&platform), segment_(segment) {}

  bool Run(std::uint16_t entry, Registers& registers);
  FarPointer Cell(std::uint16_t offset) const { return {segment_, offset}; }

  Platform* platform_;  // not owned
  std::uint16_t segment_;
};

}  // namespace vx
