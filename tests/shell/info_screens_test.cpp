/*
 * Checks the marked-up text writer and the introduction, setup and about screens. The writer is
 * tested on a small surface in memory, while the introduction and setup run through a toolkit
 * whose fixture stores the screen when a key is read. The setup and about texts are also checked
 * as plain lists of lines, without a display. Keys have to be queued before a screen is shown if
 * the test expects one to be consumed.
 */
#include "shell/info_screens.h"

#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "shell/startup.h"
#include "toolkit/screen.h"

namespace vx::shell {
namespace {

// The two attributes must differ, or the tilde test could not tell which of them a cell was
// written with.
constexpr std::uint8_t kBody = 0x1E;
constexpr std::uint8_t kEmphasis = 0x1F;

std::string Row(const toolkit::Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns(); ++column) {
    text.push_back(static_cast<char>(screen.cell(column, row).character));
  }
  return text;
}

struct MarkupCase {
  const char* name;
  std::string_view text;
  std::vector<std::string> rows;  // rows 1 to 3 of a 20x3 surface, from column 3
};

class MarkedText : public ::testing::TestWithParam<MarkupCase> {};

// The text starts at column 3 and wraps from column 10. The surface is filled with dots, so a
// blank the writer put down can be told from a cell it never touched; substr(2) drops the two
// columns left of the text.
TEST_P(MarkedText, FollowsTheMarkup) {
  toolkit::Screen screen(20, 3, {'.', 0x07});
  WriteMarkedText(screen, GetParam().text, 3, 1, 10, 3, kBody, kEmphasis);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(Row(screen, row).substr(2), GetParam().rows[std::size_t(row - 1)]) << row;
  }
}

// A row of the 20-column surface from column 3, padded with the surface's dots.
std::string Dots(std::string text) { return text + std::string(18 - text.size(), '.'); }

// In the wrap case abcdefg fills columns 3 to 9 and the blank at 10 ends the line. On the next row
// the blank at column 6 is too early, so klmnop runs on to column 12 and the blank at 13 ends it.
// A bare line feed after ab stays at column 5, hence the two dots before cd.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkedText,
    ::testing::Values(
        // A line ends with the first blank written at the wrap column or later.
        MarkupCase{
            "wrap", "abcdefg hij klmnop qr$", {Dots("abcdefg "), Dots("hij klmnop "), Dots("qr")}},
        MarkupCase{"long word", "abcdefghijkl mn$", {Dots("abcdefghijkl "), Dots("mn"), Dots("")}},
        MarkupCase{"carriage return and line feed",
                   "ab\r\ncd\r\n\r\nef$",
                   {Dots("ab"), Dots("cd"), Dots("")}},
        MarkupCase{"line feed keeps the column", "ab\ncd$", {Dots("ab"), Dots("..cd"), Dots("")}},
        MarkupCase{"dollar ends", "ab$cd", {Dots("ab"), Dots(""), Dots("")}},
        MarkupCase{
            "nothing below the last row", "a\r\nb\r\nc\r\nd$", {Dots("a"), Dots("b"), Dots("c")}}),
    [](const auto& test_info) {
      std::string name = test_info.param.name;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(MarkedText, TildeSwitchesBetweenBodyAndEmphasis) {
  toolkit::Screen screen(20, 1);
  WriteMarkedText(screen, "a~b~c$", 1, 1, 72, 1, kBody, kEmphasis);
  EXPECT_EQ(Row(screen, 1).substr(0, 3), "abc");
  EXPECT_EQ(screen.cell(1, 1).attribute, kBody);
  EXPECT_EQ(screen.cell(2, 1).attribute, kEmphasis);
  EXPECT_EQ(screen.cell(3, 1).attribute, kBody);
}

TEST(Introduction, FitsInsideItsWindowAndWaitsForAKey) {
  test::MenuFixture fixture;
  toolkit::Toolkit toolkit(fixture.platform, fixture.keys);
  fixture.Keys({'x'});
  ShowIntroduction(toolkit);
  ASSERT_EQ(fixture.screens.size(), 1u);
  EXPECT_EQ(fixture.keys.left(), 0u);
  const std::string& screen = fixture.screens[0];
  std::vector<std::string> rows;
  // This needs a newline after the last row as well: without it find would return npos, and npos +
  // 1 is 0, which would start the loop over.
  for (std::size_t at = 0; at < screen.size(); at = screen.find('\n', at) + 1) {
    rows.push_back(screen.substr(at, screen.find('\n', at) - at));
  }
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[0].find("Introduction to VELOXTAR"), std::string::npos);
  // The 24 characters are centred on 80 columns: (80 - 24) / 2 = 28 cells lie to their left.
  EXPECT_EQ(rows[24].substr(28, 24), "Press any key to dismiss");
  // Every character of the text is on the screen, inside the frame, from row 4 on.
  std::string shown;
  for (int row = 2; row <= 23; ++row) {
    const std::string& line = rows[std::size_t(row - 1)];
    if (row < 4) {
      EXPECT_EQ(line.substr(1, 78), std::string(78, ' ')) << row;
      continue;
    }
    EXPECT_EQ(line.substr(1, 1), " ") << row;
    EXPECT_EQ(line.substr(78, 1), " ") << row;
    shown += line.substr(2, 76);
  }
  // Wrapping changes where blanks and line ends fall, so both sides are compared without blanks,
  // and the markup characters are dropped from the expected text. A character lost, clipped or
  // hidden by the frame makes the two differ.
  std::string expected;
  for (const char c : kIntroductionText) {
    if (c != '~' && c != '\r' && c != '\n' && c != '$' && c != ' ') expected.push_back(c);
  }
  std::string shown_letters;
  for (const char c : shown) {
    if (c != ' ') shown_letters.push_back(c);
  }
  EXPECT_EQ(shown_letters, expected);
  // Row 24 has to stay empty; text there means the introduction has grown too long for its window.
  EXPECT_EQ(rows[23].substr(1, 78), std::string(78, ' ')) << "the text runs into the last row";
}

TEST(Introduction, ShowsTheProgramsNameEmphasised) {
  test::MenuFixture fixture;
  toolkit::Toolkit toolkit(fixture.platform, fixture.keys);
  std::uint8_t name_attribute = 0;
  std::uint8_t text_attribute = 0;
  // This replaces the fixture's own hook, so no screen is stored and the attributes are taken
  // while the window is still open.
  fixture.keys.before_read = [&] {
    toolkit::Display& display = toolkit.display();
    name_attribute = display.At(3, 4).attribute;  // "VELOXTAR is a ..."
    // VELOXTAR covers columns 3 to 10, so column 13 is the s of "is", past the emphasised name.
    text_attribute = display.At(13, 4).attribute;
  };
  ShowIntroduction(toolkit);
  EXPECT_EQ(name_attribute, toolkit.colour(toolkit::Role::kEmphasis));
  EXPECT_EQ(text_attribute, toolkit.colour(toolkit::Role::kBody));
}

TEST(Setup, ListsTheSwitchesAfterItsSentence) {
  const std::vector<std::string> lines = SetupLines();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "User settings are controlled via command-line switches.");
  // The sentence takes index 0, so help line i is found at i + 1.
  for (std::size_t i = 0; i < kHelpLines.size(); ++i) EXPECT_EQ(lines[i + 1], kHelpLines[i]);
  EXPECT_EQ(lines[15], "");
}

TEST(Setup, ShowsEverySwitchLineWholeOnAnEightyColumnScreen) {
  test::MenuFixture fixture;
  toolkit::Toolkit toolkit(fixture.platform, fixture.keys);
  fixture.Keys({'O'});
  ShowSetup(toolkit);
  ASSERT_EQ(fixture.screens.size(), 1u);
  for (const std::string_view line : kHelpLines) {
    // An empty string is found in any text, so checking it would prove nothing.
    if (line.empty()) continue;
    EXPECT_NE(fixture.screens[0].find(line), std::string::npos) << line;
  }
  EXPECT_NE(fixture.screens[0].find("Controlling VELOXTAR Behavior"), std::string::npos);
}

// An empty systems_line means that no such line may appear, as when no systems are loaded.
struct AboutCase {
  MemoryFigures figures;
  std::optional<std::string> systems_line;
  std::string memory_line;
};

class AboutFigures : public ::testing::TestWithParam<AboutCase> {};

TEST_P(AboutFigures, ShowTheMemoryAndTheRoomLeft) {
  const std::vector<std::string> lines = AboutLines(GetParam().figures);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], " The Kestrel PC Benchmark ");
  EXPECT_EQ(lines[2], " Version 0.38h, 20180130");
  EXPECT_EQ(lines.back(), " ");
  EXPECT_EQ(lines[lines.size() - 2], GetParam().memory_line);
  const auto systems = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with(" Systems loaded: ");
  });
  if (GetParam().systems_line) {
    ASSERT_NE(systems, lines.end());
    EXPECT_EQ(*systems, *GetParam().systems_line);
    // The systems line stands directly before the memory line, which is followed by the closing
    // blank line.
    EXPECT_EQ(systems + 2, lines.end() - 1);
  } else {
    EXPECT_EQ(systems, lines.end());
  }
}

// The figures are, in order, the number of systems, the bytes they take, the free bytes and the
// largest free block. The total is the loaded count plus the room left, such as 1 + 258 = 259, and
// 1023 / 666 leaves room for 1 more. Kilobytes are cut off, not rounded: 300000 / 1024 gives 292.
// With an average of 0 the room equals the free bytes, as if the divisor were 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AboutFigures,
    ::testing::Values(AboutCase{{0, 1040, 409600, 409600},
                                std::nullopt,
                                "    Memory free: 400 KB (largest: 400 KB)"},
                      // Average 1160 / 1 = 1160; 300000 / 1160 = 258.
                      AboutCase{{1, 1160, 300000, 200000},
                                " Systems loaded: 1 (RAM holds ~259, room for ~258 more)",
                                "    Memory free: 292 KB (largest: 195 KB)"},
                      // Average 2000 / 3 = 666 (integer division); 1023 bytes are 0 KB.
                      AboutCase{{3, 2000, 1023, 1023},
                                " Systems loaded: 3 (RAM holds ~4, room for ~1 more)",
                                "    Memory free: 0 KB (largest: 0 KB)"},
                      // An average of 65536 wraps to 0 in 16 bits: no division by zero.
                      AboutCase{{1, 65536, 1000, 1000},
                                " Systems loaded: 1 (RAM holds ~1001, room for ~1000 more)",
                                "    Memory free: 0 KB (largest: 0 KB)"}));

}  // namespace
}  // namespace vx::shell
