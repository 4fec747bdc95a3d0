#include "shell/starfield_code.h"

namespace vx::images {
extern const std::uint8_t kStarfieldCodeImage[];
extern const std::size_t kStarfieldCodeImageSize;
}  // namespace vx::images

namespace vx {

namespace {

// The jump table and the cells at the start of the image.
constexpr std::uint16_t kCreateStarsEntry = 0;
constexpr std::uint16_t kAnimateFrameEntry = 3;
constexpr std::uint16_t kActiveStarsCell = 6;
constexpr std::uint16_t kSaturatedCell = 8;
constexpr std::uint16_t kSeedCell = 10;
constexpr std::uint16_t kTimerStartCell = 14;
constexpr std::uint16_t kTimerStopCell = 18;
constexpr std::uint16_t kTimerSegmentCell = 22;

// Far beyond what creating the whole table or the slowest frame of the fullest field takes on
// any machine, but finite, so that code gone astray cannot hold the program for ever.
constexpr std::uint64_t kCycleLimit = std::uint64_t{1} << 32;

}  // namespace

std::optional<StarfieldCode> StarfieldCode::Load(Platform& platform) {
  const std::optional<std::uint16_t> segment =
      platform.LoadProgram({images::kStarfieldCodeImage, images::kStarfieldCodeImageSize});
  if (!segment) return std::nullopt;
  return StarfieldCode(platform, *segment);
}

void StarfieldCode::LinkTimer(FarPointer start, FarPointer stop, std::uint16_t timer_segment) {
  platform_->Write16(Cell(kTimerStartCell), start.offset);
  platform_->Write16(Cell(kTimerStartCell + 2), start.segment);
  platform_->Write16(Cell(kTimerStopCell), stop.offset);
  platform_->Write16(Cell(kTimerStopCell + 2), stop.segment);
  platform_->Write16(Cell(kTimerSegmentCell), timer_segment);
}

void StarfieldCode::Reset() {
  platform_->Write16(Cell(kActiveStarsCell), kInitialActiveStars);
  platform_->Write16(Cell(kSaturatedCell), 0);
  platform_->Write16(Cell(kSeedCell), 1);
  platform_->Write16(Cell(kSeedCell + 2), 0);
}

bool StarfieldCode::Run(std::uint16_t entry, Registers& registers) {
  const bool enabled = platform_->InterruptsEnabled();
  if (platform_->RunRoutine({segment_, entry}, registers, kCycleLimit) == RunOutcome::kReturned) {
    return true;
  }
  // Stopped inside the timer's frame, the code may have left interrupts disabled.
  platform_->RestoreInterrupts(enabled);
  return false;
}

bool StarfieldCode::CreateStars(std::uint16_t table, std::uint16_t first, std::uint16_t count) {
  Registers registers;
  registers.ax = first;
  registers.cx = count;
  registers.ds = table;
  return Run(kCreateStarsEntry, registers);
}

bool StarfieldCode::AnimateFrame(std::uint16_t table) {
  Registers registers;
  registers.ds = table;
  return Run(kAnimateFrameEntry, registers);
}

std::uint16_t StarfieldCode::active_stars() { return platform_->Read16(Cell(kActiveStarsCell)); }

bool StarfieldCode::saturated() { return (platform_->Read16(Cell(kSaturatedCell)) & 1) != 0; }

void StarfieldCode::Saturate() { platform_->Write16(Cell(kSaturatedCell), 1); }

}  // namespace vx
