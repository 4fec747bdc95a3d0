// A grid of text cells that the toolkit draws on: the live display or an off-screen screen.
// Coordinates are 1-based (column 1, row 1 is the top left cell); everything outside the grid
// is clipped, so callers may draw partly off the edge.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vx::toolkit {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend constexpr bool operator==(Cell, Cell) = default;
};

// An inclusive rectangle of cells.
struct Rect {
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  constexpr int width() const { return x2 - x1 + 1; }
  constexpr int height() const { return y2 - y1 + 1; }
  constexpr bool empty() const { return x2 < x1 || y2 < y1; }
  constexpr bool Contains(int column, int row) const {
    return column >= x1 && column <= x2 && row >= y1 && row <= y2;
  }
  friend constexpr bool operator==(Rect, Rect) = default;
};

class Surface {
 public:
  virtual ~Surface() = default;

  virtual int columns() const = 0;
  virtual int rows() const = 0;

  // Runs of cells within one row. Callers of these two have already clipped the run.
  virtual void ReadRun(int column, int row, std::span<Cell> cells) = 0;
  virtual void WriteRun(int column, int row, std::span<const Cell> cells) = 0;

  Rect bounds() const { return {1, 1, columns(), rows()}; }

  // A cell outside the grid reads as a blank in attribute 07h.
  Cell At(int column, int row);
  void Put(int column, int row, Cell cell);

  // Text at a position in one attribute; no wrapping.
  void WriteText(int column, int row, std::string_view text, std::uint8_t attribute);
  // Text at a position, keeping the attributes already there.
  void WriteChars(int column, int row, std::string_view text);
  // Text padded with blanks (or cut) to exactly `width` cells.
  void WritePadded(int column, int row, std::string_view text, int width, std::uint8_t attribute);
  // Text centred across the row (or cut to it), in one attribute.
  void WriteCentred(int row, std::string_view text, std::uint8_t attribute);
  void Fill(Rect area, Cell cell);
  // Changes only the attributes of the area.
  void FillAttribute(Rect area, std::uint8_t attribute);
  // Moves the area's contents up by `lines` (down when negative) and fills what is freed.
  void Scroll(Rect area, int lines, Cell fill);
  // Copies the whole of `source` here with its top left cell at (column, row).
  void Blit(Surface& source, int column = 1, int row = 1);

 private:
  Rect Clip(Rect area) const;
};

// A rectangle of another surface seen as a surface of its own: (1, 1) is the rectangle's top
// left cell, and nothing drawn through it leaves the rectangle. Used for a panel's inside.
class View : public Surface {
 public:
  View(Surface& target, Rect area);

  int columns() const override { return columns_; }
  int rows() const override { return rows_; }
  void ReadRun(int column, int row, std::span<Cell> cells) override;
  void WriteRun(int column, int row, std::span<const Cell> cells) override;

 private:
  Surface& target_;
  int origin_column_ = 1;
  int origin_row_ = 1;
  Rect visible_;  // the part of the view that lies on the target, in the view's coordinates
  int columns_ = 0;
  int rows_ = 0;
};

}  // namespace vx::toolkit
