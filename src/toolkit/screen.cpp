/*
 * Keeps a grid of cells in one row-by-row vector, filled from or shown on other surfaces through
 * Blit.
 */
#include "toolkit/screen.h"

#include <algorithm>

namespace vx::toolkit {

// cells_ is sized from the clamped members, so columns_ and rows_ must stay declared before it.
Screen::Screen(int columns, int rows, Cell fill)
    : columns_(std::clamp(columns, 0, kMaxColumns)),
      rows_(std::clamp(rows, 0, kMaxRows)),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), fill) {}

Screen Screen::Capture(Surface& source) {
  Screen copy(source.columns(), source.rows());
  copy.Blit(source);
  return copy;
}

Screen Screen::Capture(Surface& source, Rect area) {
  // An area larger than the size limits keeps its top left part.
  Screen copy(area.width(), area.height());
  View view(source, area);
  copy.Blit(view);
  return copy;
}

void Screen::ReadRun(int column, int row, std::span<Cell> cells) {
  // No range check here: the caller must have clipped the run. Column 3, row 2 of an 80-column
  // screen is index 82.
  const auto start = cells_.begin() + (row - 1) * columns_ + (column - 1);
  std::copy(start, start + static_cast<std::ptrdiff_t>(cells.size()), cells.begin());
}

void Screen::WriteRun(int column, int row, std::span<const Cell> cells) {
  std::copy(cells.begin(), cells.end(), cells_.begin() + (row - 1) * columns_ + (column - 1));
}

void Screen::Show(Surface& target, int column, int row) { target.Blit(*this, column, row); }

const Cell& Screen::cell(int column, int row) const {
  // Static, so the returned reference stays valid.
  static const Cell kOutside{};
  if (column < 1 || column > columns_ || row < 1 || row > rows_) return kOutside;
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

}  // namespace vx::toolkit
