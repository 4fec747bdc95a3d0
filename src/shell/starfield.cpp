/*
 * Runs the star field mode from the adapter check to the printed star count. RunStarfield loads
 * the machine code, takes a DOS block for the star table, then links the timer and resets the
 * code's cells before the first star is created. Animate alternates one machine-code frame with
 * one keyboard poll, and the first frame over budget sets the flag that ends both timing and
 * growth. The block is given back before text mode returns, whether or not the frames ended
 * normally.
 */
#include "shell/starfield.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/numbers.h"

namespace vx {

namespace {

// A count-down figure after every 128 stars created.
constexpr std::uint16_t kCountDownStep = 128;

// INT 16h AH=01h clears the zero flag when a key waits and leaves that key in the buffer for the
// next reader.
bool KeyAvailable(Platform& platform) {
  Registers registers;
  registers.ax = 0x0100;
  // Preset, so a handler that leaves the flags alone counts as no key.
  registers.zero = true;
  platform.Interrupt(0x16, registers);
  return !registers.zero;
}

void SetVideoMode(Platform& platform, std::uint8_t mode) {
  Registers registers;
  // The 8-bit mode leaves AH at 0, which is the set-mode function.
  registers.ax = mode;
  platform.Interrupt(0x10, registers);
}

void WriteLine(TextSink& console, const std::string& text) {
  console.Write(text + "\r\n");
  console.Flush();
}

// A DOS memory block (INT 21h AH=48h), given back (AH=49h) however the mode ends.
class DosBlock {
 public:
  DosBlock(Platform& platform, std::uint16_t paragraphs) : platform_(platform) {
    Registers registers;
    registers.ax = 0x4800;
    registers.bx = paragraphs;
    platform_.Interrupt(0x21, registers);
    // With carry set AX holds a DOS error code, not a segment; segment_ then stays empty and the
    // destructor frees nothing.
    if (!registers.carry) segment_ = registers.ax;
  }
  ~DosBlock() {
    if (!segment_) return;
    Registers registers;
    registers.ax = 0x4900;
    registers.es = *segment_;
    platform_.Interrupt(0x21, registers);
  }
  // A copy would give the same block back twice.
  DosBlock(const DosBlock&) = delete;
  DosBlock& operator=(const DosBlock&) = delete;
  // None when DOS refused the block.
  std::optional<std::uint16_t> segment() const { return segment_; }

 private:
  Platform& platform_;
  std::optional<std::uint16_t> segment_;
};

// The whole field, the same on every run, with a count-down as it is made.
bool CreateStars(StarfieldCode& code, std::uint16_t table, TextSink& console) {
  for (std::uint16_t first = 0; first < kStarCount; first += kCountDownStep) {
    // 4095 stars make 31 full batches and a last one of 127, which prints no figure; the figures
    // run from 3967 down to 127.
    const auto count = std::min<std::uint16_t>(kCountDownStep, kStarCount - first);
    if (!code.CreateStars(table, first, count)) return false;
    if (count == kCountDownStep) {
      const std::uint16_t last = first + kCountDownStep - 1;
      // The trailing space wipes the digit left over when the figure gets shorter, as from 1023 to
      // 895.
      console.Write("\r" + FormatDecimal(kMaxActiveStars - last) + " ");
      console.Flush();
    }
  }
  return true;
}

// Frames until a key waits; false when the code did not return.
bool Animate(StarfieldCode& code, std::uint16_t table, Platform& platform, bench::Bench& bench,
             const FrameSeen& frame_seen, StarfieldResult& result) {
  bool saturated = false;
  do {
    // Taken before the frame, so the frame that goes over budget is still reported as timed.
    const bool timed = !saturated;
    if (!code.AnimateFrame(table)) return false;
    FrameReport report;
    report.frame = ++result.frames;
    report.active_stars = code.active_stars();
    report.timed = timed;
    report.star_table = table;
    if (timed) {
      report.microseconds = bench.PrecisionTimerMicroseconds();
      // An overflowed timing reads -1 and does not count as too slow.
      if (report.microseconds > kFrameBudgetMicroseconds) {
        // Never cleared again, so a single frame of 16667 microseconds or more settles the count
        // for the rest of the run.
        saturated = true;
        code.Saturate();
      }
    }
    result.active_stars = report.active_stars;
    if (frame_seen) frame_seen(report);
  } while (!KeyAvailable(platform));
  return true;
}

// Builds a fresh result, so frames counted before the stop are not reported.
StarfieldResult Stopped(TextSink& console) {
  WriteLine(console, "The starfield code stopped unexpectedly.");
  StarfieldResult result;
  result.exit_code = ExitCode::kFatal;
  return result;
}

}  // namespace

StarfieldResult RunStarfield(Platform& platform, TextSink& console, const VideoConfig& video,
                             bench::Bench& bench, const GraphicsShown& graphics_shown,
                             const FrameSeen& frame_seen) {
  StarfieldResult result;
  if (video.primary_class == "MDA") {
    WriteLine(console, "Sorry, but cosmotesting requires CGA or higher.");
    result.exit_code = ExitCode::kStarfieldRefused;
    return result;
  }
  std::optional<StarfieldCode> code = StarfieldCode::Load(platform);
  if (!code) {
    WriteLine(console, "The starfield code could not be loaded.");
    result.exit_code = ExitCode::kFatal;
    return result;
  }
  WriteLine(console, "Initializing universe...");
  bool animated = true;
  {
    // 4095 paragraphs are 65520 bytes, so a 16-bit offset reaches the whole table from one
    // segment.
    const DosBlock star_table(platform, kStarTableParagraphs);
    if (!star_table.segment()) {
      WriteLine(console, "Not enough memory!");
      result.exit_code = ExitCode::kStarfieldRefused;
      return result;
    }
    const std::uint16_t table = *star_table.segment();
    code->LinkTimer(bench.Address(bench::Symbol::kTimerStartFar),
                    bench.Address(bench::Symbol::kTimerStopFar), bench.segment());
    code->Reset();
    // The screen is still in text mode here, so this return has no mode to undo.
    if (!CreateStars(*code, table, console)) return Stopped(console);
    SetVideoMode(platform, 0x06);
    if (graphics_shown) graphics_shown(true);
    animated = Animate(*code, table, platform, bench, frame_seen, result);
  }
  // Needed after a failed frame too: the text console puts nothing on the screen in a graphics
  // mode, so Stopped's message would not show.
  SetVideoMode(platform, 0x03);
  if (graphics_shown) graphics_shown(false);
  if (!animated) return Stopped(console);
  std::string line = "CosmoTest: " + FormatDecimal(result.active_stars);
  if (result.active_stars >= kMaxActiveStars) line += " (maximum!)";
  WriteLine(console, line);
  return result;
}

}  // namespace vx
