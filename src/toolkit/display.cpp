/*
 * Maps one-based screen positions to addresses in text video memory and moves runs of cells
 * between the two. The constructor and Refresh cache the geometry, and CellAddress relies on that
 * cache, so a stale width would shift every row after the first.
 */
#include "toolkit/display.h"

#include <algorithm>
#include <vector>

namespace vx::toolkit {

namespace {
constexpr FarPointer kBiosMode{0x40, 0x49};
constexpr FarPointer kBiosColumns{0x40, 0x4A};
constexpr FarPointer kBiosPageOffset{0x40, 0x4E};
constexpr FarPointer kBiosRowsLess1{0x40, 0x84};
constexpr int kMaxColumns = 255;
constexpr int kMaxRows = 255;
}  // namespace

Display::Display(Platform& platform) : platform_(platform) { Refresh(); }

void Display::Refresh() {
  mode_ = platform_.Read8(kBiosMode);
  const int columns = platform_.Read16(kBiosColumns);
  columns_ = columns == 0 ? 80 : std::min(columns, kMaxColumns);
  // BIOSes before the EGA leave the depth byte at 0: their text modes have 25 rows.
  const int rows_less1 = platform_.Read8(kBiosRowsLess1);
  // The BIOS stores the last row's number, so 49 gives 50 rows.
  rows_ = rows_less1 == 0 ? 25 : std::min(rows_less1 + 1, kMaxRows);
  origin_ = {static_cast<std::uint16_t>(mode_ == 7 ? 0xB000 : 0xB800),
             platform_.Read16(kBiosPageOffset)};
}

FarPointer Display::CellAddress(int column, int row) const {
  // With 80 columns, column 3 of row 2 is index 82, thus byte offset 164 from the page origin.
  const int index = (row - 1) * columns_ + (column - 1);
  return origin_.Plus(static_cast<std::uint16_t>(index * 2));
}

void Display::ReadRun(int column, int row, std::span<Cell> cells) {
  std::vector<std::uint8_t> bytes(cells.size() * 2);
  platform_.ReadBlock(CellAddress(column, row), bytes);
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = {bytes[2 * i], bytes[2 * i + 1]};
}

void Display::WriteRun(int column, int row, std::span<const Cell> cells) {
  // Video memory holds the character byte first, then its attribute.
  std::vector<std::uint8_t> bytes(cells.size() * 2);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    bytes[2 * i] = cells[i].character;
    bytes[2 * i + 1] = cells[i].attribute;
  }
  platform_.WriteBlock(CellAddress(column, row), bytes);
}

}  // namespace vx::toolkit
