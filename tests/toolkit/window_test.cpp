/*
 * Checks framed windows over a painted display, the colour schemes, and how the toolkit follows
 * the adapter's depth, display class and small font. A window draws frame, title and shadow when
 * constructed and puts the covered cells back when destroyed, so the frame test captures the
 * display before an inner block and compares it after that block ends. The adapter tests change
 * the BIOS depth byte, directly or from a handler for interrupt 10h, and expect the toolkit's
 * display to follow.
 */
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include "toolkit/screen.h"
#include "toolkit_fixture.h"

namespace vx::toolkit {
namespace {

struct FrameCase {
  Rect box;
  FrameStyle style;
  const char* title;
  // Expected frame characters; horizontal is also what must stand just before a title that leaves
  // room for it.
  std::uint8_t top_left, horizontal, vertical, bottom_right;
  int title_column;  // where the title starts, 0 when none shows
  const char* title_shown;
};

class FramedWindow : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FramedWindow, DrawsFrameTitleInsideAndShadowThenRestores) {
  const FrameCase& c = GetParam();
  test::ToolkitFixture f;
  f.Paint();
  const Screen before = Screen::Capture(f.toolkit.display());
  {
    Window window(f.toolkit, c.box, c.style, c.title);
    Display& d = f.toolkit.display();
    const std::uint8_t frame = f.toolkit.colour(Role::kFrame);
    EXPECT_EQ(d.At(c.box.x1, c.box.y1), (Cell{c.top_left, frame}));
    EXPECT_EQ(d.At(c.box.x2, c.box.y2), (Cell{c.bottom_right, frame}));
    // The boxes are at least 3 rows high, which keeps y2 - 1 and y1 + 1 on the sides and off the
    // corners.
    EXPECT_EQ(d.At(c.box.x1, c.box.y2 - 1), (Cell{c.vertical, frame}));
    EXPECT_EQ(d.At(c.box.x2, c.box.y1 + 1), (Cell{c.vertical, frame}));
    EXPECT_EQ(d.At(c.box.x1 + 1, c.box.y2), (Cell{c.horizontal, frame}));
    const Cell inside{' ', f.toolkit.colour(Role::kBody)};
    EXPECT_EQ(d.At(c.box.x1 + 1, c.box.y1 + 1), inside);
    EXPECT_EQ(d.At(c.box.x2 - 1, c.box.y2 - 1), inside);
    if (c.title_column > 0) {
      const std::string shown = c.title_shown;
      EXPECT_EQ(f.Text(c.box.y1, c.title_column, int(shown.size())), shown);
      EXPECT_EQ(f.Attribute(c.title_column, c.box.y1), f.toolkit.colour(Role::kTitle));
      // A title cut to the inside starts right after the corner: in the box from column 20 it
      // starts at 21, so the cell before it is the corner and not a horizontal piece.
      if (c.title_column - 1 > c.box.x1) {
        EXPECT_EQ(d.At(c.title_column - 1, c.box.y1).character, c.horizontal);
      }
    }
    // The shadow darkens two columns on the right and the row below, keeping the characters.
    if (c.box.x2 + 2 <= d.columns() && c.box.y2 + 1 <= d.rows()) {
      const Cell right = d.At(c.box.x2 + 2, c.box.y1 + 1);
      EXPECT_EQ(right.attribute, f.toolkit.colour(Role::kShadow));
      EXPECT_EQ(right.character, before.cell(c.box.x2 + 2, c.box.y1 + 1).character);
      EXPECT_EQ(d.At(c.box.x1 + 2, c.box.y2 + 1).attribute, f.toolkit.colour(Role::kShadow));
      // The shadow is set off by two columns and one row, so these two cells beside the box, at
      // its lower left and upper right, keep the painted pattern.
      EXPECT_EQ(d.At(c.box.x1 + 1, c.box.y2 + 1), before.cell(c.box.x1 + 1, c.box.y2 + 1));
      EXPECT_EQ(d.At(c.box.x2 + 1, c.box.y1), before.cell(c.box.x2 + 1, c.box.y1));
    }
  }
  const Screen after = Screen::Capture(f.toolkit.display());
  EXPECT_TRUE(std::equal(before.cells().begin(), before.cells().end(), after.cells().begin()));
}

// Title columns follow from centring with the half rounded down. The box from 4 to 77 is 74 wide
// and "Prompt" 6, which leaves 68, so the title starts at 4 + 34 = 38. On the full width of 80,
// the 21 characters leave 59, so that title starts at 1 + 29 = 30.
INSTANTIATE_TEST_SUITE_P(
    Styles, FramedWindow,
    ::testing::Values(
        FrameCase{
            {4, 2, 77, 4}, FrameStyle::kSingle, "Prompt", 0xDA, 0xC4, 0xB3, 0xD9, 38, "Prompt"},
        FrameCase{
            {10, 5, 30, 12}, FrameStyle::kDouble, " Title ", 0xC9, 0xCD, 0xBA, 0xBC, 17, " Title "},
        FrameCase{{1, 1, 80, 4},
                  FrameStyle::kBlank,
                  "The current system...",
                  ' ',
                  ' ',
                  ' ',
                  ' ',
                  30,
                  "The current system..."},
        // A title wider than the border is cut to the inside.
        FrameCase{{20, 10, 27, 14},
                  FrameStyle::kSingle,
                  "Much too long",
                  0xDA,
                  0xC4,
                  0xB3,
                  0xD9,
                  21,
                  "Much t"},
        // A whole-screen window has no room for its shadow and draws none.
        FrameCase{{1, 1, 80, 25}, FrameStyle::kDouble, "", 0xC9, 0xCD, 0xBA, 0xBC, 0, ""}));

TEST(Window, WritesRelativeToTheInsideAndClipsThere) {
  test::ToolkitFixture f;
  Window window(f.toolkit, {11, 6, 20, 9}, FrameStyle::kSingle, "");
  // The inside is 8 columns wide, 12 to 19, so the text stops after "7" and the right border in
  // column 20 survives.
  window.Write(1, 1, "0123456789ABC");
  EXPECT_EQ(f.Text(7, 11, 10),
            "\xB3"
            "01234567\xB3");
  window.Write(1, 3, "below");  // row 3 would be the bottom border
  EXPECT_EQ(f.Text(9, 12, 5), std::string(5, '\xC4'));
}

TEST(Window, MonochromeSchemeDrawsNoShadow) {
  // Video mode 7 is what makes the fixture's toolkit take the monochrome scheme.
  test::ToolkitFixture f(25, 7);
  ASSERT_TRUE(f.toolkit.colours().monochrome());
  f.Paint();
  // Column x2 + 2 in row y1 + 1, a cell that the shadow would darken in the colour scheme.
  const Cell beside = f.toolkit.display().At(32, 6);
  Window window(f.toolkit, {10, 5, 30, 12}, FrameStyle::kDouble, "");
  EXPECT_EQ(f.toolkit.display().At(32, 6), beside);
  // Row 5, column 10 is cell 4 * 80 + 9 = 329, byte 658 from 0xB0000. It must hold the window's
  // top left corner, which shows that drawing went to the monochrome segment.
  EXPECT_EQ(f.platform->memory()[0xB0000 + (4 * 80 + 9) * 2], 0xC9);
}

TEST(ColourScheme, BrightenSetsBitsSevenAndThreeAndResetUndoesIt) {
  ColourScheme scheme = ColourScheme::Colour();
  const std::uint8_t frame = scheme[Role::kFrame];
  scheme.Brighten(Role::kFrame);
  EXPECT_EQ(scheme[Role::kFrame], frame | 0x88);
  // The value has to differ from the scheme's own hint colour, or the last check could not tell
  // whether Reset undid Set.
  scheme.Set(Role::kHint, 0x4F);
  scheme.Reset();
  EXPECT_EQ(scheme[Role::kFrame], frame);
  EXPECT_NE(scheme[Role::kHint], 0x4F);
}

TEST(ColourScheme, MonochromeUsesOnlyAttributesAnMdaShows) {
  const ColourScheme scheme = ColourScheme::Monochrome();
  // Role values are used as the numbers from 0 up to kCount, so a role added before kCount is
  // checked without a change here.
  for (int role = 0; role < static_cast<int>(Role::kCount); ++role) {
    const std::uint8_t attribute = scheme[static_cast<Role>(role)];
    EXPECT_TRUE(attribute == 0x07 || attribute == 0x0F || attribute == 0x01 || attribute == 0x70)
        << "role " << role << " attribute " << int(attribute);
  }
}

TEST(Toolkit, FollowsTheDisplayWhenTheDepthChanges) {
  test::ToolkitFixture f;
  EXPECT_EQ(f.toolkit.display().rows(), 25);
  // Stored as rows less one, so 49 means 50 rows; Refresh has to pick the change up.
  f.platform->memory()[0x484] = 49;
  f.toolkit.Refresh();
  EXPECT_EQ(f.toolkit.display().rows(), 50);
}

}  // namespace
}  // namespace vx::toolkit

namespace vx::toolkit {
namespace {

// What the faked video BIOS answers and what the toolkit must make of it. Where the small font is
// not used, rows_after_font is not consulted and the depth must stay at 25.
struct ClassCase {
  const char* name;
  bool answers_1a00;
  std::uint8_t display_code;
  bool ega_info;
  std::uint8_t mode;
  DisplayClass expected;
  int rows_after_font;
};

class DisplayClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(DisplayClasses, DecideWhetherTheSmallFontIsUsed) {
  const ClassCase& c = GetParam();
  test::ToolkitFixture f(25, c.mode);
  // For a call it does not answer, the handler leaves the registers as they were, which is how a
  // missing function looks to the caller.
  f.platform->OnInterrupt(0x10, [&](Registers& r) {
    if (r.ax == 0x1A00 && c.answers_1a00) {
      // 0x1A in AL says that the function is supported; the display code is returned in BL.
      r.ax = 0x001A;
      r.bx = c.display_code;
    } else if (r.ah() == 0x12 && r.bl() == 0x10 && c.ega_info) {
      r.bx = 0x0003;
    } else if (r.ax == 0x1112) {
      // Stands in for the font load changing the depth: 50 rows are stored as 49. The test makes
      // no Refresh call, so UseEightByEightFont must itself bring the display up to date.
      f.platform->memory()[0x484] = static_cast<std::uint8_t>(c.rows_after_font - 1);
    }
  });
  EXPECT_EQ(f.toolkit.DetectDisplayClass(), c.expected);
  const bool small_font = c.expected == DisplayClass::kEga || c.expected == DisplayClass::kVga;
  EXPECT_EQ(f.toolkit.UseEightByEightFont(), small_font);
  EXPECT_EQ(f.toolkit.display().rows(), small_font ? c.rows_after_font : 25);
  // The mouse must work with the same number of rows as the display, whether or not the font
  // changed it.
  EXPECT_EQ(f.toolkit.mouse().rows(), f.toolkit.display().rows());
}

// An answer to 1A00h does not by itself mean VGA: code 0x04 gives EGA and 0x0C gives MCGA, which
// keeps its 25 rows. The last two cases answer neither query and are told apart by the video mode,
// 3 or 7.
INSTANTIATE_TEST_SUITE_P(
    Adapters, DisplayClasses,
    ::testing::Values(ClassCase{"Vga", true, 0x08, true, 3, DisplayClass::kVga, 50},
                      ClassCase{"Ega", false, 0, true, 3, DisplayClass::kEga, 43},
                      ClassCase{"EgaAnsweringCombination", true, 0x04, true, 3, DisplayClass::kEga,
                                43},
                      ClassCase{"Mcga", true, 0x0C, false, 3, DisplayClass::kMcga, 25},
                      ClassCase{"Cga", false, 0, false, 3, DisplayClass::kCga, 25},
                      ClassCase{"Mda", false, 0, false, 7, DisplayClass::kMonochrome, 25}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace vx::toolkit
