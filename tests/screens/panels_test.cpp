/*
 * Paints the shared panels straight onto the fixture's display and reads back text and colours,
 * with no keys involved. FirstListed and MoveSelection are plain arithmetic on a selection and are
 * tested by numbers alone. The painting functions take a PanelTarget, which joins the display with
 * its colours, and mostly a Rect given by its two corners. The expected rows and columns therefore
 * follow from the Rect: an inner row r of a panel that starts on row 10 is screen row 10 + r.
 */
#include "screens/panels.h"

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace vx::screens {
namespace {

using test::ScreensFixture;
using toolkit::FrameStyle;
using toolkit::Rect;
using toolkit::Role;

struct ListCase {
  int count;
  int selected;
  int n;  // inner height less one
  int first;
};

class FirstListedTest : public ::testing::TestWithParam<ListCase> {};

// ListCase begins with count, but FirstListed takes the selection first. The result is selected -
// n / 2, held between 0 and count - (n + 1): for 10 of 20 with n = 6 it is 10 - 3 = 7, while 17
// would give 14 and is held at 20 - 7 = 13. That keeps the last screenful free of blank rows.
TEST_P(FirstListedTest, KeepsTheSelectionInTheMiddleWhereItCan) {
  const ListCase& c = GetParam();
  EXPECT_EQ(FirstListed(c.selected, c.count, c.n), c.first);
}

INSTANTIATE_TEST_SUITE_P(Windows, FirstListedTest,
                         ::testing::Values(ListCase{3, 1, 9, 0},     // fewer than the rows
                                           ListCase{20, 0, 6, 0},    // at the start
                                           ListCase{20, 10, 6, 7},   // in the middle row
                                           ListCase{20, 19, 6, 13},  // the last on the last row
                                           ListCase{20, 17, 6, 13},  // the last screenful full
                                           ListCase{20, 10, 2, 9},   // three rows
                                           ListCase{1, 0, 2, 0}));

// PgUp and PgDn stop at the ends, 0 and 9 for ten entries, and do not wrap. A key that moves
// nothing, such as 'Q', returns the selection unchanged.
TEST(MoveSelection, MovesAndClamps) {
  EXPECT_EQ(MoveSelection(5, toolkit::kKeyEnd, 10, 7), 9);
  EXPECT_EQ(MoveSelection(9, toolkit::kKeyDown, 10, 7), 9);
  EXPECT_EQ(MoveSelection(3, toolkit::kKeyPgUp, 10, 7), 0);
  EXPECT_EQ(MoveSelection(3, toolkit::kKeyPgDn, 10, 7), 9);
  EXPECT_EQ(MoveSelection(3, toolkit::kKeyUp, 10, 7), 2);
  EXPECT_EQ(MoveSelection(3, toolkit::kKeyHome, 10, 7), 0);
  EXPECT_EQ(MoveSelection(3, 'Q', 10, 7), 3);
}

// An empty title is replaced by "System List". It is centred in the 78 inner columns: 78 - 11
// leaves 67, and the odd column goes to the right, 33 against 34.
TEST(SystemListPanel, ShowsTheNamesWithTheSelectionHighlighted) {
  ScreensFixture f;
  f.Add("Alpha", 10);
  f.Add("Beta", 20);
  f.Add("Gamma", 30);
  toolkit::Display& display = f.toolkit.display();
  const PanelTarget target{display, f.toolkit.colours()};
  // Ten inner rows for three entries: the rest stays blank.
  SystemListPanel(target, Rect{1, 1, 80, 12}, FrameStyle::kSingle, false, "", f.database.systems(),
                  0);
  EXPECT_EQ(f.Trimmed(1),
            "\xDA" + std::string(33, '\xC4') + "System List" + std::string(34, '\xC4') + "\xBF");
  EXPECT_EQ(f.Trimmed(2, 2, 78), "Alpha");
  EXPECT_EQ(f.Trimmed(3, 2, 78), "Beta");
  EXPECT_EQ(f.Trimmed(4, 2, 78), "Gamma");
  EXPECT_EQ(f.Trimmed(5, 2, 78), "");
  // Attribute takes the column first and then the row, the reverse of Text and Trimmed.
  EXPECT_EQ(f.Attribute(2, 2), f.toolkit.colour(Role::kSelection));
  EXPECT_EQ(f.Attribute(2, 3), f.toolkit.colour(Role::kItem));
  // Centred names sit in the middle of the inner width.
  SystemListPanel(target, Rect{1, 1, 80, 12}, FrameStyle::kBlank, true, "Title",
                  f.database.systems(), 2);
  // "Gamma" is 5 long, so it starts at 2 + 73 / 2 = 38 after rounding down. The panel is painted
  // over the first one, which had the name at column 2.
  EXPECT_EQ(f.Text(4, 2 + (78 - 5) / 2, 5), "Gamma");
  EXPECT_EQ(f.Attribute(2 + (78 - 5) / 2, 4), f.toolkit.colour(Role::kSelection));
}

// The six time columns are 11 apart. The widest value, "65535" with its unit, takes 10, so one
// blank always remains before the next column.
TEST(TimingHeader, LabelsOnTheFirstRowAndValuesWithTheMicroSignBelow) {
  ScreensFixture f;
  // The five times add up to 70335; less 65536 that leaves the 4799 expected under Total.
  database::SystemEntry& e = f.Add("Alpha", 1234, {1, 22, 333, 4444, 65535});
  const PanelTarget target{f.toolkit.display(), f.toolkit.colours()};
  TimingHeader(target, e);
  const std::pair<int, std::string_view> labels[] = {
      {1, "SCORE:"},     {8, "1234"},       {14, "MemTest: "}, {25, "MemEA:   "},
      {36, "Opcodes: "}, {47, "VidMem:  "}, {58, "3DGames: "}, {69, "Total:   "}};
  for (const auto& [column, text] : labels) {
    EXPECT_EQ(f.Text(1, column, static_cast<int>(text.size())), text) << column;
  }
  // The escape ends before "sec" because 's' is no hex digit. A unit that began with a letter from
  // a to f would be swallowed by it.
  EXPECT_EQ(f.Text(2, 14, 6), "1 \xE6sec");
  EXPECT_EQ(f.Text(2, 58, 10), "65535 \xE6sec");
  // The total is kept in 16 bits and wraps.
  EXPECT_EQ(f.Text(2, 69, 9), "4799 \xE6sec");
  EXPECT_EQ(f.Attribute(1, 1), f.toolkit.colour(Role::kLabel));
  EXPECT_EQ(f.Attribute(8, 1), f.toolkit.colour(Role::kBody));
}

struct DetailCase {
  const char* name;
  double cpu_speed;
  std::uint8_t video_system;
  const char* video_adapter;
  const char* submitter;
  const char* cpu_row;
  const char* video_row;
  const char* submitter_row;
};

// The CPU, Video Adapter and Submitter lines are the panel's inner rows 3 to 5, which is 13 to 15
// on the screen. Trimmed cuts the blanks after the text, so a label without a value is expected to
// end at its colon.
class DetailRows : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailRows, ShowOnlyWhatWasGiven) {
  const DetailCase& c = GetParam();
  ScreensFixture f;
  database::SystemEntry& e = f.Add("Alpha", 10);
  e.SetCPU("Intel 8088");
  e.CPUspeed = c.cpu_speed;
  e.VideoSystem = c.video_system;
  e.SetVideoAdapter(c.video_adapter);
  e.SetSubmitter(c.submitter);
  const PanelTarget target{f.toolkit.display(), f.toolkit.colours()};
  SystemDetailPanel(target, Rect{1, 10, 80, 24}, FrameStyle::kDouble,
                    "System Details:", f.database.systems(), 0);
  EXPECT_EQ(f.Trimmed(13, 2, 78), c.cpu_row);
  EXPECT_EQ(f.Trimmed(14, 2, 78), c.video_row);
  EXPECT_EQ(f.Trimmed(15, 2, 78), c.submitter_row);
}

// A speed of 0 drops the whole "@" part, and an empty adapter text drops the brackets. With video
// system 0 the name before the brackets is empty, which leaves two blanks after the colon.
INSTANTIATE_TEST_SUITE_P(
    Fields, DetailRows,
    ::testing::Values(
        DetailCase{"Full", 4.77, 2, "IBM CGA", "Someone", "CPU: Intel 8088 @ 4.77 MHz",
                   "Video Adapter: CGA (IBM CGA)", "Submitter: Someone"},
        DetailCase{"NoSpeed", 0, 5, "", "", "CPU: Intel 8088", "Video Adapter: VGA", "Submitter:"},
        DetailCase{"NoVideoSystem", 33.3, 0, "Tseng ET4000", "X", "CPU: Intel 8088 @ 33.3 MHz",
                   "Video Adapter:  (Tseng ET4000)",
                   // One character counts as not given.
                   "Submitter:"}));

TEST(SystemDetailPanel, BarsAndWrappedTextsInTheirRows) {
  ScreensFixture f;
  database::SystemEntry& e = f.Add("Alpha", 10);
  // Three rows' worth of BIOS text: the Description bar covers the third.
  std::string bios;
  // Thirty words of six characters make 180, more than two rows of 78 can hold.
  for (int i = 0; i < 30; ++i) bios += "word" + std::to_string(i % 10) + " ";
  e.SetBIOSinfo(bios);
  e.SetDescription("A fine machine");
  const PanelTarget target{f.toolkit.display(), f.toolkit.colours()};
  SystemDetailPanel(target, Rect{1, 10, 80, 24}, FrameStyle::kDouble,
                    "System Details:", f.database.systems(), 0);
  // Inner rows: H = 13, so the bars are on inner rows 6 and 9.
  EXPECT_EQ(f.Text(16, 2, 78), "BIOS Info:" + std::string(68, ' '));
  EXPECT_EQ(f.Attribute(2, 16), f.toolkit.colour(Role::kBar));
  // The bar ends at column 78, one short of the inner width; column 79 keeps the body colour.
  EXPECT_EQ(f.Attribute(78, 16), f.toolkit.colour(Role::kBar));
  EXPECT_EQ(f.Attribute(79, 16), f.toolkit.colour(Role::kBody));
  EXPECT_EQ(f.Trimmed(17, 2, 78).substr(0, 12), "word0 word1 ");
  EXPECT_NE(f.Trimmed(18, 2, 78), "");
  EXPECT_EQ(f.Trimmed(19, 2, 78), "Description:");
  EXPECT_EQ(f.Trimmed(20, 2, 78), "A fine machine");
  EXPECT_EQ(f.Text(24, 1, 1), "\xC8");
}

// Long texts full of control bytes must neither move the cursor nor overwrite the frame, so the
// checks look at both side columns of the two panels and at the lower edge of the second.
TEST(SystemDetailPanel, TextsAtTheirLimitsWithControlAndHighBytesKeepTheFrames) {
  ScreensFixture f;
  database::SystemEntry& e = f.Add(std::string(255, '\x01'), 10);
  // A loop over a braced list needs one type for its elements, so the five setters must keep the
  // same signature.
  for (auto set : {&database::SystemEntry::SetCPU, &database::SystemEntry::SetVideoAdapter,
                   &database::SystemEntry::SetSubmitter, &database::SystemEntry::SetBIOSinfo,
                   &database::SystemEntry::SetDescription}) {
    std::string text;
    // Every third byte is 0xDB and the others run through 0 to 31. At i = 32 the byte is zero, so
    // the texts also hold zero bytes in the middle.
    for (int i = 0; i < 255; ++i) text.push_back(static_cast<char>(i % 3 == 0 ? 0xDB : i % 32));
    (e.*set)(text);
  }
  e.CPUspeed = 123456789.125;
  const PanelTarget target{f.toolkit.display(), f.toolkit.colours()};
  SystemListPanel(target, Rect{1, 1, 80, 9}, FrameStyle::kSingle, true, "", f.database.systems(),
                  0);
  SystemDetailPanel(target, Rect{1, 10, 80, 24}, FrameStyle::kDouble,
                    "System Details:", f.database.systems(), 0);
  for (int row = 2; row <= 8; ++row) {
    EXPECT_EQ(f.Text(row, 1, 1), "\xB3");
    EXPECT_EQ(f.Text(row, 80, 1), "\xB3");
  }
  for (int row = 11; row <= 23; ++row) {
    EXPECT_EQ(f.Text(row, 1, 1), "\xBA") << row;
    EXPECT_EQ(f.Text(row, 80, 1), "\xBA") << row;
  }
  EXPECT_EQ(f.Text(24), "\xC8" + std::string(78, '\xCD') + "\xBC");
}

struct WrapCase {
  const char* name;
  std::string text;
  int width;
  std::vector<std::string> lines;
};

class WrapTextTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextTest, BreaksAtBlanksWithinTheWidth) {
  const WrapCase& c = GetParam();
  ScreensFixture f;
  const PanelTarget target{f.toolkit.display(), f.toolkit.colours()};
  WrapText(target, 1, 1, c.width, c.text, 0x07);
  // The loop goes one row past the expected lines and wants it blank, which catches text that runs
  // on too far.
  for (std::size_t i = 0; i < c.lines.size() + 1; ++i) {
    const std::string expected = i < c.lines.size() ? c.lines[i] : "";
    EXPECT_EQ(f.Trimmed(static_cast<int>(i) + 1), expected) << "line " << i;
  }
}

// A text stays whole only when it is shorter than the width: 10 characters fit a width of 11, but
// 11 do not. With width 10, "three four" is exactly 10 and breaks, while the remaining "four five"
// is 9 and fits. In the last case the blank at the very start is no place to break, so the cut
// comes after 10 - 2 = 8 characters, the blank included.
INSTANTIATE_TEST_SUITE_P(
    Texts, WrapTextTest,
    ::testing::Values(
        WrapCase{"Short", "short text", 11, {"short text"}},
        // Exactly the width, with blanks: two lines and no character lost.
        WrapCase{"ExactWidth", "aaaa bbbb c", 11, {"aaaa bbbb", "c"}},
        WrapCase{"Several", "one two three four five", 10, {"one two", "three", "four five"}},
        // No blank within reach: width - 2 characters, then nothing more.
        WrapCase{"NoBlank", "abcdefghijklmnop qrs", 10, {"abcdefgh"}},
        WrapCase{"LeadingBlankOnly", " abcdefghijk", 10, {" abcdefg"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace vx::screens
