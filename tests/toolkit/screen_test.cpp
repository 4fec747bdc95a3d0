/*
 * Checks drawing on the text display, on a screen held in memory and through a view onto part of a
 * screen, including clipping, scrolling, centring, capturing and showing. Coordinates start at 1,
 * and rectangles include both corners. Tests with a Display must set the BIOS data area before
 * constructing it, since its size comes from there. Those without one use a default Cell as the
 * sign that a cell was left untouched.
 */
#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "toolkit/display.h"

namespace vx::toolkit {
namespace {

using testing::FakePlatform;

// Sets the BIOS data area for a text mode of the given geometry.
void SetTextMode(FakePlatform& platform, std::uint8_t mode, int columns, int rows) {
  auto& memory = platform.memory();
  memory[0x449] = mode;
  // The column count is a 16-bit word, low byte first.
  memory[0x44A] = static_cast<std::uint8_t>(columns);
  memory[0x44B] = static_cast<std::uint8_t>(columns >> 8);
  // The BIOS stores the depth as rows less one, so 25 rows are kept as 24.
  memory[0x484] = static_cast<std::uint8_t>(rows - 1);
}

// A segment counts 16-byte units and a cell takes two bytes, character then attribute. Column 80
// of row 25 on 80 columns is cell 24 * 80 + 79 = 1999, which is 3998 bytes past the segment's
// start.
std::uint32_t CellLinear(std::uint32_t segment, int columns, int column, int row) {
  return segment * 16 + static_cast<std::uint32_t>(((row - 1) * columns + column - 1) * 2);
}

struct GeometryCase {
  std::uint8_t mode;
  int columns;
  // The raw depth byte, kept apart from expected_rows because 0 has to be read as 25 rows and not
  // as 1.
  std::uint8_t rows_less1;
  int expected_rows;
  std::uint32_t segment;
};

class DisplayGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(DisplayGeometry, ReadsTheBiosDataAreaAndWritesWhereTheAdapterLooks) {
  const GeometryCase& c = GetParam();
  FakePlatform platform;
  SetTextMode(platform, c.mode, c.columns, 1);
  // Replaces the depth that SetTextMode worked out with the raw byte of the case; this has to come
  // before the Display is constructed.
  platform.memory()[0x484] = c.rows_less1;
  Display display(platform);
  EXPECT_EQ(display.columns(), c.columns);
  EXPECT_EQ(display.rows(), c.expected_rows);
  EXPECT_EQ(display.monochrome(), c.mode == 7);

  display.WriteText(c.columns, c.expected_rows, "XY", 0x1E);  // the Y is clipped
  const auto at = CellLinear(c.segment, c.columns, c.columns, c.expected_rows);
  EXPECT_EQ(platform.memory()[at], 'X');
  EXPECT_EQ(platform.memory()[at + 1], 0x1E);
  // Memory runs on linearly past the last cell, so an unclipped Y would land here.
  EXPECT_EQ(platform.memory()[at + 2], 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayGeometry,
                         ::testing::Values(GeometryCase{3, 80, 24, 25, 0xB800},
                                           GeometryCase{3, 80, 42, 43, 0xB800},
                                           GeometryCase{3, 80, 49, 50, 0xB800},
                                           GeometryCase{1, 40, 24, 25, 0xB800},
                                           GeometryCase{7, 80, 24, 25, 0xB000},
                                           // a BIOS before the EGA leaves the depth at 0
                                           GeometryCase{3, 80, 0, 25, 0xB800}));

TEST(Display, CapturedScreenRestoresTheDisplayExactly) {
  FakePlatform platform;
  SetTextMode(platform, 3, 80, 50);
  Display display(platform);
  for (int row = 1; row <= 50; ++row) {
    // Letters repeat after 26 rows but the attributes 1 to 50 do not, so a row restored to the
    // wrong place would show.
    display.WriteText(1, row, std::string(80, static_cast<char>('A' + row % 26)),
                      static_cast<std::uint8_t>(row));
  }
  Screen saved = Screen::Capture(display);
  ASSERT_EQ(saved.rows(), 50);
  display.Fill(display.bounds(), {0xB0, 0x0F});
  EXPECT_EQ(display.At(40, 50), (Cell{0xB0, 0x0F}));
  saved.Show(display);
  for (int row = 1; row <= 50; ++row) {
    EXPECT_EQ(display.At(80, row),
              (Cell{static_cast<std::uint8_t>('A' + row % 26), static_cast<std::uint8_t>(row)}));
  }
}

TEST(Screen, TextIsClippedAtEveryEdge) {
  Screen screen(10, 3);
  // Clipped characters still use up their columns, so the text is not shifted: c lands in column 1
  // and f in column 4.
  screen.WriteText(-1, 2, "abcdef", 0x70);  // "a" and "b" fall left of column 1
  // w, x and y fill columns 8 to 10, and z falls off the right edge.
  screen.WriteText(8, 3, "wxyz", 0x1F);
  screen.WriteText(1, 4, "gone", 0x1F);
  screen.WriteText(1, 0, "gone", 0x1F);
  EXPECT_EQ(screen.cell(1, 2), (Cell{'c', 0x70}));
  EXPECT_EQ(screen.cell(4, 2), (Cell{'f', 0x70}));
  EXPECT_EQ(screen.cell(5, 2), Cell{});
  EXPECT_EQ(screen.cell(10, 3), (Cell{'y', 0x1F}));
  EXPECT_EQ(screen.cell(1, 1), Cell{});
}

TEST(Screen, ScrollMovesOnlyTheRegion) {
  Screen screen(4, 5);
  for (int row = 1; row <= 5; ++row) screen.WriteText(1, row, "abcd", std::uint8_t(row));
  // A positive count moves the content up: row 3 arrives in row 2, row 4 in row 3, and the freed
  // row 4 gets the fill cell. The attribute is the number of the row a cell started in, which
  // shows where it came from.
  screen.Scroll({2, 2, 3, 4}, 1, {'.', 0x07});
  EXPECT_EQ(screen.cell(2, 2), (Cell{'b', 3}));
  EXPECT_EQ(screen.cell(3, 3), (Cell{'c', 4}));
  EXPECT_EQ(screen.cell(2, 4), (Cell{'.', 0x07}));
  EXPECT_EQ(screen.cell(1, 2), (Cell{'a', 2}));  // outside the region
  EXPECT_EQ(screen.cell(4, 4), (Cell{'d', 4}));
  EXPECT_EQ(screen.cell(2, 5), (Cell{'b', 5}));

  // A negative count moves the content down: row 1 arrives in row 3, and rows 1 and 2 are filled.
  screen.Scroll({1, 1, 4, 5}, -2, {' ', 0x07});
  EXPECT_EQ(screen.cell(1, 3), (Cell{'a', 1}));
  EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 0x07}));
  // A count beyond the region's 5 rows leaves nothing to move, so the whole region is filled.
  screen.Scroll({1, 1, 4, 5}, 9, {'#', 0x07});
  EXPECT_EQ(screen.cell(4, 5), (Cell{'#', 0x07}));
}

TEST(View, KeepsDrawingInsideItsRectangle) {
  Screen screen(20, 10);
  // Covers columns 5 to 8 and rows 3 to 4: the view's (1, 1) is the screen's (5, 3), and its row 3
  // lies outside.
  View inner(screen, {5, 3, 8, 4});
  EXPECT_EQ(inner.columns(), 4);
  EXPECT_EQ(inner.rows(), 2);
  inner.WriteText(1, 1, "123456", 0x1F);
  inner.WriteText(1, 3, "below", 0x1F);
  inner.Fill(inner.bounds(), {'x', 0x2F});
  EXPECT_EQ(screen.cell(5, 3), (Cell{'x', 0x2F}));
  EXPECT_EQ(screen.cell(8, 4), (Cell{'x', 0x2F}));
  EXPECT_EQ(screen.cell(9, 3), Cell{});
  EXPECT_EQ(screen.cell(5, 5), Cell{});

  // A view hanging off the right edge keeps its origin and clips at the target.
  View edge(screen, {18, 1, 25, 1});
  // Columns 18 to 20 take a, b and c. The view's column 4 would be screen column 21, and reading
  // it gives a default cell.
  edge.WriteText(1, 1, "abcdefgh", 0x07);
  EXPECT_EQ(screen.cell(20, 1).character, 'c');
  EXPECT_EQ(edge.At(3, 1).character, 'c');
  EXPECT_EQ(edge.At(4, 1), Cell{});
}

TEST(Screen, CaptureOfARectangleCopiesThatArea) {
  Screen screen(10, 5);
  screen.WriteText(3, 2, "hello", 0x4E);
  // The copy has its own coordinates from 1, so the screen's (7, 2) becomes (5, 1).
  Screen part = Screen::Capture(screen, {3, 2, 7, 2});
  EXPECT_EQ(part.columns(), 5);
  EXPECT_EQ(part.cell(5, 1), (Cell{'o', 0x4E}));
  Screen target(10, 5);
  part.Show(target, 6, 5);
  EXPECT_EQ(target.cell(6, 5).character, 'h');
  EXPECT_EQ(target.cell(10, 5).character, 'o');
}

TEST(Screen, CentredTextSitsInTheMiddleOfTheRowOrViewAndIsCutToIt) {
  Screen screen(20, 2);
  // 20 - 4 leaves 16 columns, 8 of them on the left, so the text starts in column 9.
  screen.WriteCentred(1, "abcd", 0x0E);
  EXPECT_EQ(screen.cell(9, 1), (Cell{'a', 0x0E}));
  EXPECT_EQ(screen.cell(12, 1).character, 'd');
  View inner(screen, {11, 2, 15, 2});
  inner.WriteCentred(1, "xyz", 0x07);
  EXPECT_EQ(screen.cell(12, 2).character, 'x');
  // Seven characters exceed the view's five columns, so the text starts at its left edge and loses
  // its end.
  inner.WriteCentred(1, "1234567", 0x07);
  EXPECT_EQ(screen.cell(11, 2).character, '1');
  EXPECT_EQ(screen.cell(15, 2).character, '5');
  EXPECT_EQ(screen.cell(16, 2), Cell{});
}

TEST(Screen, SizesAreLimited) {
  // A negative width becomes 0 columns, and drawing on such a screen does nothing.
  Screen negative(-3, 5);
  EXPECT_EQ(negative.columns(), 0);
  negative.WriteText(1, 1, "x", 7);  // nothing to write on, nothing breaks
  Screen huge(100000, 2);
  EXPECT_EQ(huge.columns(), Screen::kMaxColumns);
}

}  // namespace
}  // namespace vx::toolkit
