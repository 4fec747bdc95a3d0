// One picture of the PC's screen in terminal cells: a glyph and PC colours per cell. Text
// modes give one cell per character; graphics are drawn with braille dots scaled to the
// terminal's size, so that every lit pixel lights a dot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/terminal/screen_source.h"

namespace vx::pc {

struct FrameCell {
  char32_t glyph = U' ';
  std::uint8_t foreground = 7;  // PC colour 0-15
  std::uint8_t background = 0;  // PC colour 0-15
  bool blink = false;
  bool underline = false;
  friend constexpr bool operator==(const FrameCell&, const FrameCell&) = default;
};

struct Frame {
  int columns = 0;
  int rows = 0;
  std::vector<FrameCell> cells;  // row after row
  CursorState cursor;            // shown only when visible

  const FrameCell& at(int column, int row) const {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
  // One row as UTF-8 glyphs.
  std::string RowText(int row) const;
};

// The colours and look of one text attribute, as the adapter shows it.
FrameCell CellOfAttribute(std::uint8_t character, std::uint8_t attribute, bool blink_enabled,
                          bool monochrome);

// The text screen as it is, one cell per character.
Frame RenderText(ScreenSource& source);
// The graphics screen in braille characters on a grid of `columns` x `rows` cells.
Frame RenderGraphics(ScreenSource& source, int columns, int rows);

}  // namespace vx::pc
