// A screen source and key sink for terminal tests: a text grid or a 640x200 bitmap, and the
// keys received.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/terminal/screen_source.h"

namespace vx::pc::test {

// Cells and pixels are held separately, and mode_ tells a terminal which of them to read. SetText,
// SetGraphics, Write and Plot each raise the change counter; cursor_, title_, blink_ and mono_ are
// set directly by a test and leave it as it is.
class FakeScreen : public ScreenSource {
 public:
  FakeScreen(int columns = 80, int rows = 25) { SetText(columns, rows); }

  void SetText(int columns, int rows) {
    mode_ = ScreenMode::kText;
    columns_ = columns;
    rows_ = rows;
    cells_.assign(static_cast<std::size_t>(columns * rows), TextCell{});
    ++counter_;
  }
  void SetGraphics() {
    mode_ = ScreenMode::kCgaGraphics;
    // One bit per pixel: 640 / 8 = 80 bytes a row, for 200 rows.
    pixels_.assign(80 * 200, 0);
    ++counter_;
  }
  // The index is linear, so text passing the last column runs on into the next row: on 80 columns,
  // the third character written from column 78 lands in column 0 below. The caller keeps the text
  // within the grid.
  void Write(int column, int row, std::string_view text, std::uint8_t attribute) {
    for (char c : text) {
      cells_[static_cast<std::size_t>(row * columns_ + column++)] = {static_cast<std::uint8_t>(c),
                                                                     attribute};
    }
    ++counter_;
  }
  void Plot(int x, int y) {
    // Bit 7 is the leftmost pixel of a byte. Plot(639, 199) sets 80h >> 7 = 01h in byte 199 * 80 +
    // 79 = 15999, the last one. SetGraphics must have sized the bitmap before.
    pixels_[static_cast<std::size_t>(y * 80 + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    ++counter_;
  }

  ScreenMode mode() override { return mode_; }
  int columns() override { return columns_; }
  int rows() override { return rows_; }
  void ReadText(std::span<TextCell> cells) override {
    for (std::size_t i = 0; i < cells.size() && i < cells_.size(); ++i) cells[i] = cells_[i];
  }
  int pixel_width() override { return 640; }
  int pixel_height() override { return 200; }
  void ReadPixels(std::span<std::uint8_t> rows) override {
    for (std::size_t i = 0; i < rows.size() && i < pixels_.size(); ++i) rows[i] = pixels_[i];
  }
  CursorState cursor() override { return cursor_; }
  bool blink_enabled() override { return blink_; }
  bool monochrome() override { return mono_; }
  std::uint64_t change_counter() override { return counter_; }
  std::string title() override { return title_; }

  CursorState cursor_;
  std::string title_;
  bool blink_ = true;
  bool mono_ = false;

 private:
  ScreenMode mode_ = ScreenMode::kText;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<TextCell> cells_;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t counter_ = 1;
};

class FakeKeys : public KeySink {
 public:
  // False means that nothing of the key was kept, so the sender has to hold it and offer it again.
  // A test lowers capacity to bring this about.
  bool PushKey(std::uint16_t key) override {
    if (keys.size() >= capacity) return false;
    keys.push_back(key);
    return true;
  }
  void EndOfInput() override { ++ends; }

  std::vector<std::uint16_t> keys;
  std::size_t capacity = 1000;
  // A count rather than a flag, so that a test can tell a second call from the first.
  int ends = 0;
};

}  // namespace vx::pc::test
