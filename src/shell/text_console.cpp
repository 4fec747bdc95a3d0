/*
 * Writes text straight into text-mode video memory, with the BIOS data area as the only record of
 * the cursor. Each Write passes the text to the echo, reads the geometry and cursor afresh, stores
 * character and attribute bytes, scrolls past the last row and puts the cursor back. As nothing is
 * cached between calls, a mode or row count changed elsewhere is picked up by the next Write. In a
 * graphics mode only the echo gets the text.
 */
#include "shell/text_console.h"

namespace vx {

namespace {

constexpr std::uint16_t kBiosData = 0x0040;
constexpr FarPointer kVideoMode{kBiosData, 0x0049};
constexpr FarPointer kColumns{kBiosData, 0x004A};
constexpr FarPointer kPageOffset{kBiosData, 0x004E};
constexpr FarPointer kCursors{kBiosData, 0x0050};
constexpr FarPointer kActivePage{kBiosData, 0x0062};
constexpr FarPointer kLastRow{kBiosData, 0x0084};
constexpr std::uint16_t kDefaultRows = 25;
constexpr std::uint16_t kMaxRows = 60;
constexpr std::uint16_t kMaxColumns = 132;
constexpr std::uint8_t kBlank = 0x20;

}  // namespace

bool IsTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

TextConsole::TextConsole(Platform& platform, TextSink* echo) : platform_(platform), echo_(echo) {}

void TextConsole::Start() {
  // A text mode already set is left alone, because setting a mode would clear the screen.
  if (IsTextMode(platform_.Read8(kVideoMode))) return;
  Registers registers;
  registers.ax = 0x0003;
  platform_.Interrupt(0x10, registers);
}

TextConsole::Geometry TextConsole::CurrentGeometry() {
  Geometry geometry;
  const std::uint8_t mode = platform_.Read8(kVideoMode);
  // The adapters before the EGA leave the row count at 0; a value out of range is not trusted.
  const std::uint16_t columns = platform_.Read16(kColumns);
  // The upper limit also keeps a row within the line buffer of ScrollUp.
  if (columns > 0 && columns <= kMaxColumns) geometry.columns = columns;
  // The BIOS stores the last row's index, so 24 means 25 rows; a stored 0 gives 1, which falls
  // back to 25.
  const std::uint16_t rows = platform_.Read8(kLastRow) + 1u;
  geometry.rows = rows > 1 && rows <= kMaxRows ? rows : kDefaultRows;
  // The BIOS keeps cursor positions for eight pages; the mask keeps the index inside that table.
  geometry.page = platform_.Read8(kActivePage) & 0x07;
  geometry.page_start = {static_cast<std::uint16_t>(mode == 7 ? 0xB000 : 0xB800),
                         platform_.Read16(kPageOffset)};
  return geometry;
}

void TextConsole::ScrollUp(const Geometry& geometry) {
  const auto row_bytes = static_cast<std::uint16_t>(geometry.columns * 2);
  std::uint8_t line[kMaxColumns * 2];
  // Goes from the top down, so each row is copied up before the next one overwrites it.
  for (std::uint16_t row = 1; row < geometry.rows; ++row) {
    platform_.ReadBlock(geometry.page_start.Plus(std::uint16_t(row * row_bytes)),
                        {line, row_bytes});
    platform_.WriteBlock(geometry.page_start.Plus(std::uint16_t((row - 1) * row_bytes)),
                         {line, row_bytes});
  }
  for (std::uint16_t column = 0; column < geometry.columns; ++column) {
    line[column * 2] = kBlank;
    line[column * 2 + 1] = kAttribute;
  }
  platform_.WriteBlock(geometry.page_start.Plus(std::uint16_t((geometry.rows - 1) * row_bytes)),
                       {line, row_bytes});
}

void TextConsole::StoreCursor(const Geometry& geometry, std::uint16_t column, std::uint16_t row) {
  // Two bytes per page, column first and then row: page 1 has its pair at 0040:0052.
  platform_.Write8(kCursors.Plus(std::uint16_t(geometry.page * 2)), std::uint8_t(column));
  platform_.Write8(kCursors.Plus(std::uint16_t(geometry.page * 2 + 1)), std::uint8_t(row));
  // The BIOS also moves the hardware cursor, so the screen shows where the next text goes.
  Registers registers;
  registers.ax = 0x0200;
  registers.bx = Registers::Word(geometry.page, 0);
  registers.dx = Registers::Word(std::uint8_t(row), std::uint8_t(column));
  platform_.Interrupt(0x10, registers);
}

void TextConsole::Write(std::string_view text) {
  if (echo_ != nullptr) echo_->Write(text);
  // In a graphics mode the text memory holds pixels, which the text must not overwrite.
  if (!IsTextMode(platform_.Read8(kVideoMode))) return;
  const Geometry geometry = CurrentGeometry();
  const FarPointer cursor = kCursors.Plus(std::uint16_t(geometry.page * 2));
  std::uint16_t column = platform_.Read8(cursor);
  std::uint16_t row = platform_.Read8(cursor.Plus(1));
  // A stored position can lie outside the current screen; row 40 on a 25-row screen becomes row
  // 24.
  if (column >= geometry.columns) column = geometry.columns - 1;
  if (row >= geometry.rows) row = geometry.rows - 1;

  // Leaves the column alone, so a bare line feed moves straight down and callers send "\r\n". On
  // the last row the text scrolls and the row number stays.
  auto next_line = [&] {
    if (row + 1 < geometry.rows) {
      ++row;
    } else {
      ScrollUp(geometry);
    }
  };
  for (const char byte : text) {
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      next_line();
    } else {
      // Two bytes per cell: row 2, column 5 at 80 columns is (160 + 5) * 2 = 330. Other control
      // characters, such as a tab, are stored as plain characters.
      const auto cell = static_cast<std::uint16_t>((row * geometry.columns + column) * 2);
      platform_.Write8(geometry.page_start.Plus(cell), static_cast<std::uint8_t>(byte));
      platform_.Write8(geometry.page_start.Plus(std::uint16_t(cell + 1)), kAttribute);
      // Wraps at once, keeping the column below the width; a full 80-character line followed by
      // "\r\n" therefore leaves an empty row.
      if (++column == geometry.columns) {
        column = 0;
        next_line();
      }
    }
  }
  // Stored once, after the whole text, so the cursor does not move with each character.
  StoreCursor(geometry, column, row);
}

void TextConsole::Flush() {
  if (echo_ != nullptr) echo_->Flush();
}

}  // namespace vx
