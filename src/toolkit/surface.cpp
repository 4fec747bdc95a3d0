/*
 * Implements drawing on a grid of cells on top of two virtual calls, ReadRun and WriteRun, which
 * handle cells within one row. The drawing methods clip first, so an implementation receives runs
 * that already fit its grid. Where part of a cell must survive, the run is read, changed and
 * written back. View passes runs on to another surface, shifting the coordinates and clipping once
 * more against that surface.
 */
#include "toolkit/surface.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vx::toolkit {

// An area wholly off the grid comes out with its ends crossed, which callers must test with
// empty() before using its width as a size.
Rect Surface::Clip(Rect area) const {
  return {std::max(area.x1, 1), std::max(area.y1, 1), std::min(area.x2, columns()),
          std::min(area.y2, rows())};
}

Cell Surface::At(int column, int row) {
  if (!bounds().Contains(column, row)) return {};
  Cell cell;
  ReadRun(column, row, {&cell, 1});
  return cell;
}

void Surface::Put(int column, int row, Cell cell) {
  if (!bounds().Contains(column, row)) return;
  WriteRun(column, row, {&cell, 1});
}

void Surface::WriteText(int column, int row, std::string_view text, std::uint8_t attribute) {
  if (row < 1 || row > rows() || text.empty()) return;
  int first = column;
  std::size_t skip = 0;
  if (first < 1) {
    // Characters left of the edge are skipped: "Hello" at column -1 skips 2 and shows "llo" from
    // column 1.
    skip = static_cast<std::size_t>(1 - first);
    if (skip >= text.size()) return;
    first = 1;
  }
  const int room = columns() - first + 1;
  if (room <= 0) return;
  const std::size_t count = std::min(text.size() - skip, static_cast<std::size_t>(room));
  std::vector<Cell> run(count);
  for (std::size_t i = 0; i < count; ++i) {
    run[i] = {static_cast<std::uint8_t>(text[skip + i]), attribute};
  }
  WriteRun(first, row, run);
}

void Surface::WriteChars(int column, int row, std::string_view text) {
  const Rect area = Clip({column, row, column + static_cast<int>(text.size()) - 1, row});
  if (area.empty()) return;
  std::vector<Cell> run(static_cast<std::size_t>(area.width()));
  // Read first so that the attributes survive; just the characters are replaced before the run is
  // written back.
  ReadRun(area.x1, row, run);
  for (std::size_t i = 0; i < run.size(); ++i) {
    run[i].character =
        static_cast<std::uint8_t>(text[static_cast<std::size_t>(area.x1 - column) + i]);
  }
  WriteRun(area.x1, row, run);
}

void Surface::WritePadded(int column, int row, std::string_view text, int width,
                          std::uint8_t attribute) {
  // A negative width would turn into a huge size in the conversions below.
  if (width <= 0) return;
  std::string line(text.substr(0, static_cast<std::size_t>(width)));
  line.resize(static_cast<std::size_t>(width), ' ');
  WriteText(column, row, line, attribute);
}

void Surface::WriteCentred(int row, std::string_view text, std::uint8_t attribute) {
  const auto width = static_cast<std::size_t>(std::max(columns(), 0));
  if (text.size() > width) text = text.substr(0, width);
  // An odd spare column goes to the right: 11 characters on 80 columns leave 69, so the text
  // starts at column 35 with 34 blanks before it and 35 after.
  WriteText(1 + static_cast<int>(width - text.size()) / 2, row, text, attribute);
}

void Surface::Fill(Rect area, Cell cell) {
  area = Clip(area);
  if (area.empty()) return;
  const std::vector<Cell> run(static_cast<std::size_t>(area.width()), cell);
  for (int row = area.y1; row <= area.y2; ++row) WriteRun(area.x1, row, run);
}

void Surface::FillAttribute(Rect area, std::uint8_t attribute) {
  area = Clip(area);
  if (area.empty()) return;
  std::vector<Cell> run(static_cast<std::size_t>(area.width()));
  for (int row = area.y1; row <= area.y2; ++row) {
    ReadRun(area.x1, row, run);
    for (Cell& cell : run) cell.attribute = attribute;
    WriteRun(area.x1, row, run);
  }
}

void Surface::Scroll(Rect area, int lines, Cell fill) {
  area = Clip(area);
  if (area.empty() || lines == 0) return;
  // Nothing of the old contents would remain, and the copy loops and fill bounds below rely on a
  // shift smaller than the area.
  if (lines >= area.height() || -lines >= area.height()) {
    Fill(area, fill);
    return;
  }
  std::vector<Cell> run(static_cast<std::size_t>(area.width()));
  if (lines > 0) {
    // Goes top down so that a row is read before it is overwritten. In rows 1 to 5 with lines = 2,
    // rows 3, 4 and 5 move to 1, 2 and 3, and rows 4 and 5 are filled.
    for (int row = area.y1; row + lines <= area.y2; ++row) {
      ReadRun(area.x1, row + lines, run);
      WriteRun(area.x1, row, run);
    }
    Fill({area.x1, area.y2 - lines + 1, area.x2, area.y2}, fill);
  } else {
    // Goes bottom up for the same reason. With lines = -2, rows 3, 2 and 1 move to 5, 4 and 3, and
    // the fill covers rows 1 to 1 + 2 - 1 = 2.
    for (int row = area.y2; row + lines >= area.y1; --row) {
      ReadRun(area.x1, row + lines, run);
      WriteRun(area.x1, row, run);
    }
    Fill({area.x1, area.y1, area.x2, area.y1 - lines - 1}, fill);
  }
}

void Surface::Blit(Surface& source, int column, int row) {
  const Rect area = Clip({column, row, column + source.columns() - 1, row + source.rows() - 1});
  if (area.empty()) return;
  std::vector<Cell> run(static_cast<std::size_t>(area.width()));
  for (int y = area.y1; y <= area.y2; ++y) {
    // Maps the clipped target cell back to the source: placed at column -1, the source's first two
    // columns are off the edge and reading starts at its column 3.
    source.ReadRun(area.x1 - column + 1, y - row + 1, run);
    WriteRun(area.x1, y, run);
  }
}

View::View(Surface& target, Rect area)
    : target_(target),
      origin_column_(area.x1),
      origin_row_(area.y1),
      columns_(std::max(area.width(), 0)),
      rows_(std::max(area.height(), 0)) {
  // The origin stays where it was asked for even when part of the rectangle is off the target,
  // so positions inside the view mean the same cells either way.
  const Rect on_target{std::max(area.x1, 1), std::max(area.y1, 1),
                       std::min(area.x2, target.columns()), std::min(area.y2, target.rows())};
  // In the view's own coordinates: an area starting at column -2 has its columns 1 to 3 off the
  // target, so the visible part starts at 1 + 2 + 1 = 4.
  visible_ = {on_target.x1 - area.x1 + 1, on_target.y1 - area.y1 + 1, on_target.x2 - area.x1 + 1,
              on_target.y2 - area.y1 + 1};
}

void View::ReadRun(int column, int row, std::span<Cell> cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int x = column + static_cast<int>(i);
    // View column 3 of an area starting at column 10 is target column 12. Cells off the target
    // read as blanks, so the whole span is filled.
    cells[i] = visible_.Contains(x, row) ? target_.At(origin_column_ + x - 1, origin_row_ + row - 1)
                                         : Cell{};
  }
}

void View::WriteRun(int column, int row, std::span<const Cell> cells) {
  // The caller clipped to the view's size, but part of the view may lie off the target, whose
  // WriteRun expects a run that fits.
  if (row < visible_.y1 || row > visible_.y2) return;
  const int first = std::max(column, visible_.x1);
  const int last = std::min(column + static_cast<int>(cells.size()) - 1, visible_.x2);
  if (first > last) return;
  target_.WriteRun(origin_column_ + first - 1, origin_row_ + row - 1,
                   cells.subspan(static_cast<std::size_t>(first - column),
                                 static_cast<std::size_t>(last - first + 1)));
}

}  // namespace vx::toolkit
