/*
 * Runs TextConsole on a fake PC and checks what reaches video memory, the BIOS data area at
 * segment 40h and interrupt 10h. Tests write the video mode and its related fields to that area
 * before they build the console, so the settings are in place whenever it reads them. The fake
 * starts with zeroed memory, so a test that sets no cursor begins at row 0, column 0, and an
 * untouched cell reads 0.
 */
#include "shell/text_console.h"

#include <gtest/gtest.h>

#include <string>

#include "recording_sink.h"
#include "support/fake_platform.h"

namespace vx {
namespace {

using testing::FakePlatform;

class TextConsoleTest : public ::testing::Test {
 protected:
  // last_row is the number of rows minus one, so 24 stands for a 25-row screen.
  void SetMode(std::uint8_t mode, std::uint16_t columns, std::uint8_t last_row) {
    platform_.Write8({0x40, 0x49}, mode);
    platform_.Write16({0x40, 0x4A}, columns);
    platform_.Write8({0x40, 0x84}, last_row);
  }
  // Every page has its own column and row byte, two bytes apart: page 1 uses offsets 52h and 53h.
  void SetCursor(std::uint8_t column, std::uint8_t row, std::uint8_t page = 0) {
    platform_.Write8({0x40, std::uint16_t(0x50 + page * 2)}, column);
    platform_.Write8({0x40, std::uint16_t(0x51 + page * 2)}, row);
  }
  std::uint8_t Column(std::uint8_t page = 0) {
    return platform_.Read8({0x40, std::uint16_t(0x50 + page * 2)});
  }
  std::uint8_t Row(std::uint8_t page = 0) {
    return platform_.Read8({0x40, std::uint16_t(0x51 + page * 2)});
  }
  // Steps by two because a cell is a character byte followed by its attribute byte; linear must
  // point at a character byte.
  std::string Text(std::uint32_t linear, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(char(platform_.memory()[linear + i * 2]));
    return text;
  }

  FakePlatform platform_;
};

TEST_F(TextConsoleTest, WritesAtTheCursorAndMovesIt) {
  SetMode(3, 80, 24);
  SetCursor(5, 2);
  TextConsole console(platform_);
  console.Write("Hi\xE6");
  EXPECT_EQ(Text(0xB8000 + (2 * 80 + 5) * 2, 3), "Hi\xE6");
  EXPECT_EQ(platform_.memory()[0xB8000 + (2 * 80 + 5) * 2 + 1], TextConsole::kAttribute);
  EXPECT_EQ(Column(), 8);
  EXPECT_EQ(Row(), 2);
}

TEST_F(TextConsoleTest, CarriageReturnAndLineFeed) {
  SetMode(3, 80, 24);
  SetCursor(0, 0);
  TextConsole console(platform_);
  // The first return only moves back to column 0, so X replaces a and bc stays.
  console.Write("abc\rX\r\nnext");
  EXPECT_EQ(Text(0xB8000, 3), "Xbc");
  EXPECT_EQ(Text(0xB8000 + 160, 4), "next");
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Column(), 4);
}

TEST_F(TextConsoleTest, WrapsAtTheLastColumn) {
  SetMode(1, 40, 0);  // 40 columns; the CGA leaves the row count at 0
  SetCursor(38, 0);
  TextConsole console(platform_);
  console.Write("xyz");
  EXPECT_EQ(Text(0xB8000 + 38 * 2, 2), "xy");
  EXPECT_EQ(Text(0xB8000 + 40 * 2, 1), "z");
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Column(), 1);
}

TEST_F(TextConsoleTest, ScrollsAtTheBottomOfTheCurrentRowCount) {
  struct {
    std::uint8_t last_row;  // from the BIOS data area
    std::uint16_t rows;     // what the console must use
  } const cases[] = {{24, 25}, {42, 43}, {49, 50}, {0, 25}, {200, 25}};
  // Last rows 0 and 200 must fall back to 25 rows; the other cases give last_row + 1. Each case
  // gets its own platform, so no scrolled text carries over.
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.Write8({0x40, 0x49}, 3);
    platform.Write16({0x40, 0x4A}, 80);
    platform.Write8({0x40, 0x84}, c.last_row);
    const std::uint16_t last = c.rows - 1;
    // Starting on the last row makes the single line feed scroll once: with 25 rows, the text goes
    // from row 24 to row 23 and row 24 is blanked.
    platform.Write8({0x40, 0x51}, std::uint8_t(last));
    platform.memory()[0xB8000 + 160] = 'S';  // row 1 moves to row 0
    TextConsole console(platform);
    console.Write("bottom\r\n");
    EXPECT_EQ(platform.Read8({0x40, 0x51}), last) << int(c.last_row);
    EXPECT_EQ(platform.memory()[0xB8000], 'S') << int(c.last_row);
    EXPECT_EQ(platform.memory()[0xB8000 + (last - 1) * 160], 'b') << int(c.last_row);
    EXPECT_EQ(platform.memory()[0xB8000 + last * 160], ' ') << int(c.last_row);
    EXPECT_EQ(platform.memory()[0xB8000 + last * 160 + 1], TextConsole::kAttribute);
  }
}

TEST_F(TextConsoleTest, MonochromeModeWritesToB000h) {
  SetMode(7, 80, 24);
  TextConsole console(platform_);
  console.Write("mono");
  EXPECT_EQ(Text(0xB0000, 4), "mono");
  EXPECT_EQ(platform_.memory()[0xB8000], 0);
}

TEST_F(TextConsoleTest, ActivePageAndItsCursor) {
  SetMode(3, 80, 24);
  platform_.Write8({0x40, 0x62}, 1);
  // Page 1 starts 1000h bytes into video memory, so its cells begin at B9000h instead of B8000h.
  platform_.Write16({0x40, 0x4E}, 0x1000);
  SetCursor(2, 3, 1);
  TextConsole console(platform_);
  console.Write("p1");
  EXPECT_EQ(Text(0xB9000 + (3 * 80 + 2) * 2, 2), "p1");
  EXPECT_EQ(Column(1), 4);
  EXPECT_EQ(Column(0), 0);
}

TEST_F(TextConsoleTest, MovesTheHardwareCursorThroughTheBios) {
  SetMode(3, 80, 24);
  Registers seen;
  platform_.OnInterrupt(0x10, [&](Registers& r) { seen = r; });
  TextConsole console(platform_);
  console.Write("ab\r\n");
  EXPECT_EQ(seen.ah(), 0x02);
  // DH is the row and DL the column: row 1, column 0 gives 0100h.
  EXPECT_EQ(seen.dx, 0x0100);
}

TEST_F(TextConsoleTest, GraphicsModeIsLeftAloneButEchoed) {
  SetMode(6, 80, 0);
  testing::RecordingSink echo;
  TextConsole console(platform_, &echo);
  console.Write("text");
  console.Flush();
  EXPECT_EQ(platform_.memory()[0xB8000], 0);
  EXPECT_EQ(echo.text(), "text");
  EXPECT_EQ(echo.flushes(), 1);
}

TEST_F(TextConsoleTest, StartForcesTextModeOnlyFromGraphics) {
  for (const std::uint8_t mode : {0, 1, 2, 3, 4, 6, 7, 0x0D, 0x13}) {
    FakePlatform platform;
    platform.Write8({0x40, 0x49}, mode);
    int mode_sets = 0;
    platform.OnInterrupt(0x10, [&](Registers& r) {
      // AX 0003h is AH 0, set mode, with AL 3, 80-column colour text.
      if (r.ax == 0x0003) ++mode_sets;
    });
    TextConsole console(platform);
    console.Start();
    EXPECT_EQ(mode_sets, IsTextMode(mode) ? 0 : 1) << int(mode);
  }
}

}  // namespace
}  // namespace vx
