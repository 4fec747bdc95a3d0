/*
 * Turns a screen source into a Frame by one of two routes. RenderText reads characters with their
 * attributes and passes each through CellOfAttribute. RenderGraphics reads packed pixels, gathers
 * them into a mask of dots per cell and turns the masks into braille glyphs. Refused sizes give an
 * empty or blank frame, not an error.
 */
#include "pc/terminal/frame.h"

#include <algorithm>

#include "pc/terminal/cp437.h"

namespace vx::pc {

namespace {
constexpr int kMaxCells = 1 << 20;  // a source reporting a silly size cannot exhaust memory

// Braille dot bits by (column, row) within a 2 x 4 cell.
constexpr std::uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
}  // namespace

// The row must lie within the frame, as at() does not check it. Glyphs outside ASCII take several
// bytes, so the text's length is not the column count.
std::string Frame::RowText(int row) const {
  std::string text;
  for (int column = 0; column < columns; ++column) text += EncodeUtf8(at(column, row).glyph);
  return text;
}

FrameCell CellOfAttribute(std::uint8_t character, std::uint8_t attribute, bool blink_enabled,
                          bool monochrome) {
  FrameCell cell;
  cell.glyph = kCp437Glyphs[character];
  cell.blink = blink_enabled && (attribute & 0x80) != 0;
  if (monochrome) {
    // The monochrome adapter knows normal, bright, underlined, reverse and invisible.
    const std::uint8_t colours = attribute & 0x77;
    const bool bright = (attribute & 0x08) != 0;
    // The mask left out the bright and blink bits, so 70h, 78h and F0h all count as reverse.
    if (colours == 0x70) {
      cell.foreground = 0;
      cell.background = (!blink_enabled && (attribute & 0x80) != 0) ? 15 : 7;
    } else if (colours == 0x00) {
      cell.foreground = 0;
      cell.background = 0;
    } else {
      cell.foreground = bright ? 15 : 7;
      cell.background = 0;
      cell.underline = (attribute & 0x07) == 0x01;
    }
    return cell;
  }
  cell.foreground = attribute & 0x0F;
  // Bit 7 has two uses: attribute 9Eh gives background 1 and a blinking cell when blinking is
  // enabled, and background 9 when it is not.
  cell.background = (attribute >> 4) & (blink_enabled ? 0x07 : 0x0F);
  return cell;
}

Frame RenderText(ScreenSource& source) {
  Frame frame;
  frame.columns = std::max(source.columns(), 0);
  frame.rows = std::max(source.rows(), 0);
  if (frame.columns == 0 || frame.rows == 0 || frame.columns * frame.rows > kMaxCells) {
    frame.columns = 0;
    frame.rows = 0;
    return frame;
  }
  std::vector<TextCell> text(static_cast<std::size_t>(frame.columns * frame.rows));
  source.ReadText(text);
  const bool blink = source.blink_enabled();
  const bool mono = source.monochrome();
  frame.cells.reserve(text.size());
  for (const TextCell& cell : text) {
    frame.cells.push_back(CellOfAttribute(cell.character, cell.attribute, blink, mono));
  }
  frame.cursor = source.cursor();
  // A cursor outside the grid is hidden rather than clamped, so nobody moves to a cell that does
  // not exist.
  if (frame.cursor.column < 0 || frame.cursor.column >= frame.columns || frame.cursor.row < 0 ||
      frame.cursor.row >= frame.rows) {
    frame.cursor.visible = false;
  }
  return frame;
}

Frame RenderGraphics(ScreenSource& source, int columns, int rows) {
  Frame frame;
  frame.columns = std::max(columns, 0);
  frame.rows = std::max(rows, 0);
  if (frame.columns * frame.rows > kMaxCells) frame.columns = frame.rows = 0;
  frame.cells.assign(static_cast<std::size_t>(frame.columns * frame.rows),
                     FrameCell{U' ', 15, 0, false, false});
  const int width = source.pixel_width();
  const int height = source.pixel_height();
  // Pixels come eight to a byte, so the width must be a multiple of 8; a size refused here leaves
  // the grid blank.
  if (frame.cells.empty() || width <= 0 || height <= 0 || width % 8 != 0 ||
      width * height > kMaxCells * 8) {
    return frame;
  }
  const int row_bytes = width / 8;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(row_bytes * height));
  source.ReadPixels(pixels);
  std::vector<std::uint8_t> dots(frame.cells.size(), 0);
  const long dot_columns = 2L * frame.columns;
  const long dot_rows = 4L * frame.rows;
  for (int y = 0; y < height; ++y) {
    const long dot_y = y * dot_rows / height;
    for (int byte_x = 0; byte_x < row_bytes; ++byte_x) {
      const std::uint8_t byte = pixels[static_cast<std::size_t>(y * row_bytes + byte_x)];
      if (byte == 0) continue;  // most of a star field is dark
      for (int bit = 0; bit < 8; ++bit) {
        if ((byte & (0x80 >> bit)) == 0) continue;
        // On an 80x25 grid a 640x200 screen has 160x100 dots: pixel (639, 199) becomes dot (159,
        // 99), the lower right dot of cell 24 * 80 + 79 = 1999.
        const long dot_x = (byte_x * 8 + bit) * dot_columns / width;
        const auto cell = static_cast<std::size_t>((dot_y / 4) * frame.columns + dot_x / 2);
        // Pixels that land on the same dot are merged by OR, so scaling down keeps every lit one
        // visible.
        dots[cell] |= kDotBit[dot_y % 4][dot_x % 2];
      }
    }
  }
  for (std::size_t i = 0; i < dots.size(); ++i) {
    frame.cells[i].glyph = dots[i] == 0 ? U' ' : U'\u2800' + dots[i];
  }
  return frame;
}

}  // namespace vx::pc
