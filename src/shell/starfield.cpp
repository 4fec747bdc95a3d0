#include "shell/starfield.h"

#include <optional>
#include <vector>

#include "base/numbers.h"

namespace vx {

namespace {

constexpr std::uint16_t kScreenWidth = 640;
constexpr std::uint16_t kScreenHeight = 200;
constexpr std::int16_t kCentreX = 319;
constexpr std::int16_t kCentreY = 99;
constexpr std::int16_t kRespawnDepth = 1023;
constexpr std::int16_t kNearestDepth = 6;

std::int16_t Numerator(std::int16_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((value & 0xFF) << 8));
}

// Truncating signed 16-bit division; the depth is always positive here.
std::int16_t Divide(std::int16_t dividend, std::int16_t divisor) {
  return static_cast<std::int16_t>(dividend / divisor);
}

bool KeyAvailable(Platform& platform) {
  Registers registers;
  registers.ax = 0x0100;
  registers.zero = true;
  platform.Interrupt(0x16, registers);
  return !registers.zero;
}

void SetVideoMode(Platform& platform, std::uint8_t mode) {
  Registers registers;
  registers.ax = mode;
  platform.Interrupt(0x10, registers);
}

// The star table's share of the DOS heap, returned however the mode ends.
class HeapBlock {
 public:
  HeapBlock(Platform& platform, std::uint32_t bytes)
      : platform_(platform), bytes_(bytes), held_(platform.HeapAllocate(bytes)) {}
  ~HeapBlock() {
    if (held_) platform_.HeapRelease(bytes_);
  }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  bool held() const { return held_; }

 private:
  Platform& platform_;
  std::uint32_t bytes_;
  bool held_;
};

class Starfield {
 public:
  Starfield(Platform& platform, TextSink& console, IntervalTimer& timer)
      : platform_(platform), console_(console), timer_(timer), stars_(kStarCount) {}

  void CreateStars() {
    for (std::uint16_t i = 0; i < kStarCount; ++i) {
      Star& star = stars_[i];
      do {
        star.z = static_cast<std::int16_t>(random_.NextRandom(1023) + 5);
        star.x = static_cast<std::int16_t>(random_.NextRandom(kScreenWidth));
        star.y = static_cast<std::int16_t>(random_.NextRandom(kScreenHeight) * 2);
        star.speed = static_cast<std::int16_t>(random_.NextRandom(5) + 1);
        star.sx = ProjectX(star.x, star.z);
        star.sy = ProjectYAtCreation(star.y, star.z);
      } while (!(star.z > 5 && star.sx > 0 && star.sx < 639 && star.sy > 0 && star.sy < 199));
      if ((i & 127) == 127) {
        console_.Write("\r" + FormatDecimal(kMaxActiveStars - i) + " ");
        console_.Flush();
      }
    }
  }

  void Animate() {
    do {
      if (!saturated_) TimerCall([this] { timer_.Start(); });
      Frame();
      if (!saturated_) {
        TimerCall([this] { timer_.Stop(); });
        // An overflowed timing reads -1 and does not count as too slow.
        if (timer_.Microseconds() > kFrameBudgetMicroseconds) saturated_ = true;
      }
      ++frames_;
    } while (!KeyAvailable(platform_));
  }

  std::uint16_t active_stars() const { return active_stars_; }
  std::uint32_t frames() const { return frames_; }

 private:
  // The timer is called with the interrupt state saved and restored around it.
  template <typename Call>
  void TimerCall(Call call) {
    const bool enabled = platform_.DisableInterrupts();
    call();
    platform_.RestoreInterrupts(enabled);
  }

  void Frame() {
    const std::uint16_t last = active_stars_;
    for (std::uint16_t i = 0; i <= last; ++i) {
      Star& star = stars_[i];
      star.z = static_cast<std::int16_t>(star.z - star.speed);
      star.old_sx = star.sx;
      star.old_sy = star.sy;
      Project(star);
      if (star.z < kNearestDepth || star.sx < 0 || star.sx >= kScreenWidth || star.sy < 0 ||
          star.sy >= kScreenHeight) {
        star.z = kRespawnDepth;
        star.speed = static_cast<std::int16_t>(random_.NextRandom(5) + 1);
        star.x = static_cast<std::int16_t>(random_.NextRandom(kScreenWidth));
        star.y = static_cast<std::int16_t>(random_.NextRandom(kScreenHeight) * 2);
        if (!saturated_ && active_stars_ < kMaxActiveStars) ++active_stars_;
        Project(star);
      }
      if (star.old_sx != star.sx || star.old_sy != star.sy) {
        PlotPixel(platform_, star.old_sx, star.old_sy, false);
        PlotPixel(platform_, star.sx, star.sy, true);
      }
    }
  }

  static void Project(Star& star) {
    star.sx = ProjectX(star.x, star.z);
    star.sy = ProjectYInFlight(star.y, star.z);
  }

  Platform& platform_;
  TextSink& console_;
  IntervalTimer& timer_;
  std::vector<Star> stars_;
  StarRandom random_{1};
  std::uint16_t active_stars_ = kInitialActiveStars;
  bool saturated_ = false;
  std::uint32_t frames_ = 0;
};

}  // namespace

std::uint16_t StarRandom::NextRandom(std::uint16_t n) {
  seed_ = seed_ * 134775813u + 1u;
  return static_cast<std::uint16_t>((std::uint64_t{seed_} * n) >> 32);
}

std::int16_t ProjectX(std::int16_t x, std::int16_t z) {
  return static_cast<std::int16_t>(Divide(Numerator(x), z) + kCentreX);
}

std::int16_t ProjectYAtCreation(std::int16_t y, std::int16_t z) {
  return static_cast<std::int16_t>(Divide(Divide(Numerator(y), z), 2) + kCentreY);
}

std::int16_t ProjectYInFlight(std::int16_t y, std::int16_t z) {
  return static_cast<std::int16_t>((Divide(Numerator(y), z) >> 1) + kCentreY);
}

void PlotPixel(Platform& platform, std::int16_t x, std::int16_t y, bool colour) {
  const auto column = static_cast<std::uint16_t>(x);
  const auto row = static_cast<std::uint16_t>(y);
  const FarPointer at{
      0xB800, static_cast<std::uint16_t>((row & 1) * 0x2000 + (row >> 1) * 80 + (column >> 3))};
  const auto mask = static_cast<std::uint8_t>(0x80 >> (column & 7));
  const std::uint8_t byte = platform.Read8(at);
  platform.Write8(at, colour ? std::uint8_t(byte | mask) : std::uint8_t(byte & ~mask));
}

StarfieldResult RunStarfield(Platform& platform, TextSink& console, const VideoConfig& video,
                             IntervalTimer& timer, const GraphicsShown& graphics_shown) {
  StarfieldResult result;
  if (video.primary_class == "MDA") {
    console.Write("Sorry, but cosmotesting requires CGA or higher.\r\n");
    console.Flush();
    result.exit_code = ExitCode::kStarfieldRefused;
    return result;
  }
  console.Write("Initializing universe...\r\n");
  console.Flush();
  {
    std::optional<HeapBlock> star_table;
    if (platform.HeapLargestFree() >= kStarTableBytes)
      star_table.emplace(platform, kStarTableBytes);
    if (!star_table || !star_table->held()) {
      console.Write("Not enough memory!\r\n");
      console.Flush();
      result.exit_code = ExitCode::kStarfieldRefused;
      return result;
    }
    Starfield starfield(platform, console, timer);
    starfield.CreateStars();
    SetVideoMode(platform, 0x06);
    if (graphics_shown) graphics_shown(true);
    starfield.Animate();
    result.active_stars = starfield.active_stars();
    result.frames = starfield.frames();
  }
  SetVideoMode(platform, 0x03);
  if (graphics_shown) graphics_shown(false);
  std::string line = "CosmoTest: " + FormatDecimal(result.active_stars);
  if (result.active_stars >= kMaxActiveStars) line += " (maximum!)";
  console.Write(line + "\r\n");
  console.Flush();
  return result;
}

}  // namespace vx
