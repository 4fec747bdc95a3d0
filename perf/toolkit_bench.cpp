/*
 * Measures host time for two halves of text output: the toolkit's capture, draw and show cycle
 * against a fake platform's memory, and the terminal's rendering of a picture and parsing of key
 * bytes. The platform, picture source and parser are built before the timing loop, so their
 * construction is not counted. Rendered frames and parsed keys go through DoNotOptimize, which
 * keeps the compiler from dropping the work.
 */
#include <benchmark/benchmark.h>

#include "pc/terminal/frame.h"
#include "pc/terminal/key_parser.h"
#include "support/fake_platform.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"

namespace {

using namespace vx;

std::unique_ptr<testing::FakePlatform> TextPlatform(int rows) {
  auto platform = std::make_unique<testing::FakePlatform>();
  // These BIOS data area bytes hold the video mode, the column count and the number of the last
  // row, so 50 rows are stored as 49.
  platform->memory()[0x449] = 3;
  platform->memory()[0x44A] = 80;
  platform->memory()[0x484] = static_cast<std::uint8_t>(rows - 1);
  return platform;
}

void SaveAndRestoreDisplay(benchmark::State& state) {
  auto platform = TextPlatform(static_cast<int>(state.range(0)));
  toolkit::Display display(*platform);
  for (auto _ : state) {
    toolkit::Screen saved = toolkit::Screen::Capture(display);
    saved.Show(display);
    benchmark::DoNotOptimize(saved);
  }
}
BENCHMARK(SaveAndRestoreDisplay)->Arg(25)->Arg(50);

void ComposeOffScreenWithAWindow(benchmark::State& state) {
  auto platform = TextPlatform(25);
  toolkit::ScriptedKeySource keys;
  toolkit::Toolkit kit(*platform, keys);
  for (auto _ : state) {
    toolkit::Screen frame = toolkit::Screen::Capture(kit.display());
    toolkit::DrawBox(frame, {1, 5, 80, 9}, toolkit::FrameStyle::kDouble, " Title ", 0x1B, 0x1F,
                     0x17);
    for (int row = 6; row <= 8; ++row) frame.WriteText(3, row, "Some entry name here", 0x71);
    frame.Show(kit.display());
  }
}
BENCHMARK(ComposeOffScreenWithAWindow);

class Source : public pc::ScreenSource {
 public:
  explicit Source(pc::ScreenMode mode) : mode_(mode) {
    for (std::size_t i = 0; i < pixels_.size(); i += 13) pixels_[i] = 0x81;
  }
  pc::ScreenMode mode() override { return mode_; }
  int columns() override { return 80; }
  int rows() override { return 50; }
  void ReadText(std::span<pc::TextCell> cells) override {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Characters repeat after 256 cells while the attribute changes every 8: cells 0 to 7 get 0,
      // cells 8 to 15 get 1. The renderer therefore meets many short colour runs.
      cells[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 3)};
    }
  }
  int pixel_width() override { return 640; }
  int pixel_height() override { return 200; }
  void ReadPixels(std::span<std::uint8_t> rows) override {
    // At one bit per pixel, 640 by 200 pixels fill the 16000 bytes exactly; a longer span would
    // read past the array.
    std::copy(pixels_.begin(), pixels_.begin() + static_cast<std::ptrdiff_t>(rows.size()),
              rows.begin());
  }
  pc::CursorState cursor() override { return {}; }
  bool blink_enabled() override { return false; }
  bool monochrome() override { return false; }
  std::uint64_t change_counter() override { return 0; }

 private:
  pc::ScreenMode mode_;
  std::array<std::uint8_t, 16000> pixels_{};
};

void RenderTextFrame(benchmark::State& state) {
  Source source(pc::ScreenMode::kText);
  for (auto _ : state) benchmark::DoNotOptimize(pc::RenderText(source));
}
BENCHMARK(RenderTextFrame);

void RenderMode6Frame(benchmark::State& state) {
  Source source(pc::ScreenMode::kCgaGraphics);
  for (auto _ : state) benchmark::DoNotOptimize(pc::RenderGraphics(source, 160, 50));
}
BENCHMARK(RenderMode6Frame);

void ParseHostKeys(benchmark::State& state) {
  // Mixes letters, escape sequences of different lengths, a carriage return and a two-byte UTF-8
  // letter, ending on a complete character because one parser serves all iterations.
  const std::string bytes = "abc\x1b[A\x1b[B\x1b[5~\x1bOP\r\xc3\xa9";
  pc::KeyParser parser;
  for (auto _ : state) benchmark::DoNotOptimize(parser.Feed(bytes));
}
BENCHMARK(ParseHostKeys);

}  // namespace
