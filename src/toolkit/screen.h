// An off-screen text screen: a grid of cells of any width and depth held in memory. Used for
// saved displays (save, draw over, restore) and for screens composed away from the display and
// then shown at once.
#pragma once

#include <vector>

#include "toolkit/surface.h"

namespace vx::toolkit {

class Screen : public Surface {
 public:
  // Sizes below 0 count as 0; the limits keep a bad size from claiming unbounded memory.
  static constexpr int kMaxColumns = 255;
  static constexpr int kMaxRows = 255;

  Screen(int columns, int rows, Cell fill = {});

  // A copy of everything `source` shows now (for a Display: the contents of video memory).
  static Screen Capture(Surface& source);
  // A copy of one rectangle of `source`, clipped to it; cells outside read as blanks.
  static Screen Capture(Surface& source, Rect area);

  int columns() const override { return columns_; }
  int rows() const override { return rows_; }
  void ReadRun(int column, int row, std::span<Cell> cells) override;
  void WriteRun(int column, int row, std::span<const Cell> cells) override;

  // Writes this screen onto `target` with its top left cell at (column, row).
  void Show(Surface& target, int column = 1, int row = 1);

  const Cell& cell(int column, int row) const;
  std::span<const Cell> cells() const { return cells_; }

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace vx::toolkit
