/*
 * Checks MessageLog on a platform backed by a host folder. A test writes the video mode and size
 * into the BIOS data area, creates the log, sends it messages, then reads back the log file, the
 * console's cells or video memory. The display has to be described before the log is made, because
 * the console takes its size then. The ending callback only records its code, so the tests can go
 * on examining the log after a fatal message.
 */
#include "shell/message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_files_platform.h"

namespace vx::shell {
namespace {

constexpr FarPointer kColour{0xB800, 0};

class MessageLogTest : public ::testing::Test {
 protected:
  // A colour text mode of the given size, as the BIOS data area describes it.
  void SetDisplay(int columns, int rows, std::uint8_t mode = 3) {
    platform.Write8({0x40, 0x49}, mode);
    platform.Write16({0x40, 0x4A}, std::uint16_t(columns));
    // The byte at 40:84 holds the number of the last row, so 25 rows are stored as 24.
    platform.Write8({0x40, 0x84}, std::uint8_t(rows - 1));
  }
  // The callback appends to the fixture's list, so a log made here must not outlive the fixture.
  std::unique_ptr<MessageLog> MakeLog() {
    MessageLog::Options options;
    options.ending = [this](int code) { endings.push_back(code); };
    return std::make_unique<MessageLog>(platform, std::move(options));
  }
  // Console cells count from 1. Trailing blanks are dropped; on a blank row the search gives npos,
  // which plus 1 wraps to 0 and yields an empty string.
  std::string ConsoleRow(const MessageLog& log, int row) {
    std::string text;
    for (int column = 1; column <= log.console().columns(); ++column) {
      text += char(log.console().cell(column, row).character);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Rows and columns count from 0 here, unlike in ConsoleRow. Each cell is a character byte
  // followed by an attribute byte, so row 24 of 80 columns starts at offset 3840.
  std::string VideoRow(FarPointer video, int row, int columns = 80) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      text += char(platform.Read8(video.Plus(std::uint16_t((row * columns + column) * 2))));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  testing::HostFilesPlatform platform;
  std::vector<int> endings;
};

TEST_F(MessageLogTest, CreatingTheLogTruncatesTheFile) {
  SetDisplay(80, 25);
  platform.PutFile("veloxtar.log", "old run\r\n");
  auto log = MakeLog();
  EXPECT_TRUE(platform.Exists("veloxtar.log"));
  EXPECT_EQ(platform.GetFile("veloxtar.log"), "");
  log->Log(LogLevel::kInformation, "only on the console");
  EXPECT_EQ(platform.GetFile("veloxtar.log"), "") << "information never reaches the file";
  EXPECT_TRUE(endings.empty());
}

TEST_F(MessageLogTest, EachLevelGetsItsPrefixAndAttribute) {
  SetDisplay(80, 25);
  auto log = MakeLog();
  const struct {
    LogLevel level;
    const char* file_line;
    std::uint8_t attribute;
  } cases[] = {
      {LogLevel::kInformation, nullptr, 0x07},
      {LogLevel::kWarning, "Warning: text", 0x0F},
      {LogLevel::kError, "=ERROR=  text", 0x8C},
  };
  // Grows with each level that reaches the file: nothing after the information message, one line
  // after the warning, two after the error.
  std::string expected_file;
  for (const auto& c : cases) {
    log->Log(c.level, "text");
    if (c.file_line) expected_file += std::string(c.file_line) + "\r\n";
    EXPECT_EQ(platform.GetFile("veloxtar.log"), expected_file) << "on disk before Log returns";
    EXPECT_EQ(ConsoleRow(*log, 25), "text") << "the console shows no prefix";
    EXPECT_EQ(log->console().cell(1, 25).attribute, c.attribute);
    // The text fills columns 1 to 4; column 5 must keep the normal attribute, so only the
    // message's own characters are coloured.
    EXPECT_EQ(log->console().cell(5, 25).attribute, 0x07);
  }
  EXPECT_EQ(platform.files().open_count(), 0) << "the file is closed after every line";
}

TEST_F(MessageLogTest, ConsoleHasTheHeaderAndKeepsTheNewestMessages) {
  SetDisplay(80, 50);  // 43/50-row modes set the depth byte
  auto log = MakeLog();
  EXPECT_EQ(log->console().rows(), 50);
  // ConsoleRow strips the blank that ends the header, so it is put back for the comparison.
  EXPECT_EQ(ConsoleRow(*log, 1) + " ", std::string(kConsoleHeader));
  EXPECT_EQ(log->console().cell(1, 1).attribute, 0x70);
  // Rows 2 to 50 have room for 49 of the 60 messages; the first 11 scroll away, which leaves
  // message 12 at the top.
  for (int i = 1; i <= 60; ++i) log->Log(LogLevel::kInformation, "message " + std::to_string(i));
  EXPECT_EQ(ConsoleRow(*log, 1) + " ", std::string(kConsoleHeader)) << "the header stays";
  EXPECT_EQ(ConsoleRow(*log, 2), "message 12") << "49 rows hold the last 49 messages";
  EXPECT_EQ(ConsoleRow(*log, 50), "message 60");
}

TEST_F(MessageLogTest, ConsoleTakesTheDisplaySizeWithPcDefaults) {
  // The first two fields are the raw BIOS values, the last two the size expected from them. A zero
  // falls back to 80 columns or 25 rows.
  const struct {
    int columns_word;
    int rows_byte;
    int columns;
    int rows;
  } cases[] = {{80, 24, 80, 25}, {40, 24, 40, 25}, {0, 0, 80, 25}, {132, 42, 132, 43}};
  for (const auto& c : cases) {
    platform.Write16({0x40, 0x4A}, std::uint16_t(c.columns_word));
    platform.Write8({0x40, 0x84}, std::uint8_t(c.rows_byte));
    auto log = MakeLog();
    EXPECT_EQ(log->console().columns(), c.columns);
    EXPECT_EQ(log->console().rows(), c.rows);
  }
  // A 40-column console cuts the header and long messages at its edge.
  platform.Write16({0x40, 0x4A}, 40);
  platform.Write8({0x40, 0x84}, 24);
  auto narrow = MakeLog();
  EXPECT_EQ(ConsoleRow(*narrow, 1), std::string(kConsoleHeader.substr(0, 40)));
}

TEST_F(MessageLogTest, ShowAndHideSwapTheConsoleWithTheDisplay) {
  SetDisplay(80, 25);
  // Fills all 2000 cells with a character and attribute the console does not use here, so a
  // display that is not restored shows up.
  for (int i = 0; i < 80 * 25; ++i) {
    platform.Write8(kColour.Plus(std::uint16_t(i * 2)), 'x');
    platform.Write8(kColour.Plus(std::uint16_t(i * 2 + 1)), 0x1E);
  }
  auto log = MakeLog();
  log->Log(LogLevel::kWarning, "shown");
  log->ShowConsole();
  // Video row 24 is console row 25, where the newest message stands.
  EXPECT_EQ(VideoRow(kColour, 24), "shown");
  EXPECT_EQ(platform.Read8(kColour.Plus(24 * 160 + 1)), 0x0F);
  EXPECT_EQ(VideoRow(kColour, 0) + " ", std::string(kConsoleHeader));
  log->HideConsole();
  EXPECT_EQ(VideoRow(kColour, 24), std::string(80, 'x'));
  EXPECT_EQ(platform.Read8(kColour.Plus(24 * 160 + 1)), 0x1E);
  log->HideConsole();  // an unpaired hide changes nothing
  EXPECT_EQ(VideoRow(kColour, 0), std::string(80, 'x'));
}

TEST_F(MessageLogTest, MonochromeDisplayIsUsedInModeSeven) {
  SetDisplay(80, 25, 7);
  auto log = MakeLog();
  log->ShowConsole();
  EXPECT_EQ(VideoRow({0xB000, 0}, 0) + " ", std::string(kConsoleHeader));
  log->HideConsole();
}

TEST_F(MessageLogTest, FatalMessageEndsTheProgramWithCodeOne) {
  for (const std::uint8_t mode : {std::uint8_t{3}, std::uint8_t{7}}) {
    SetDisplay(80, 25, mode);
    const FarPointer video = mode == 7 ? FarPointer{0xB000, 0} : kColour;
    std::vector<std::uint16_t> video_modes;
    // Records AX for set-mode calls only (AH=0), so other video calls do not disturb the
    // comparison.
    platform.OnInterrupt(0x10, [&](Registers& r) {
      if (r.ah() == 0x00) video_modes.push_back(r.ax);
    });
    // The fixture's list survives from one pass to the next, while the new log empties the file by
    // itself.
    endings.clear();
    // Offset 8190 is the last of 4096 words, far beyond the 2000 visible cells, so the marker
    // vanishes only if the whole area is blanked.
    platform.Write8(video.Plus(8190), 'z');
    auto log = MakeLog();
    log->Log(LogLevel::kFatal, "it broke");
    EXPECT_EQ(video_modes,
              std::vector<std::uint16_t>{mode == 7 ? std::uint16_t{7} : std::uint16_t{3}});
    EXPECT_EQ(platform.Read8(video.Plus(8190)), ' ') << "4096 words are blanked";
    EXPECT_EQ(platform.Read8(video.Plus(8191)), 0x07);
    EXPECT_EQ(VideoRow(video, 0), "FATAL ERROR: it broke");
    EXPECT_EQ(VideoRow(video, 1), "It might be prudent to check veloxtar.log for clues.");
    EXPECT_EQ(endings, std::vector<int>{1});
    EXPECT_EQ(log->ending_code(), 1);
    EXPECT_EQ(platform.GetFile("veloxtar.log"), "=FATAL=  it broke\r\n");
    // The recording callback returns, so the log is still there to be called; it must neither
    // write to the file nor end a second time.
    log->Log(LogLevel::kError, "after the end");
    EXPECT_EQ(endings.size(), 1u) << "nothing happens after the ending";
    EXPECT_EQ(platform.GetFile("veloxtar.log"), "=FATAL=  it broke\r\n");
  }
}

TEST_F(MessageLogTest, FatalEndingWritesThroughTheTextConsoleWhenGiven) {
  SetDisplay(80, 25);
  struct Console : TextSink {
    void Write(std::string_view text) override { written += text; }
    void Flush() override { flushed = true; }
    std::string written;
    bool flushed = false;
  } console;
  // With a console sink in the options, the closing text goes there with CR LF line ends. The sink
  // is declared before the log, so it outlives it.
  MessageLog::Options options;
  options.console = &console;
  options.ending = [this](int code) { endings.push_back(code); };
  MessageLog log(platform, std::move(options));
  log.Log(LogLevel::kFatal, "gone");
  EXPECT_EQ(console.written,
            "FATAL ERROR: gone\r\nIt might be prudent to check veloxtar.log for clues.\r\n");
  EXPECT_TRUE(console.flushed);
  EXPECT_EQ(endings, std::vector<int>{1});
}

TEST_F(MessageLogTest, LogFileFailuresEndWithTheIoErrorNumber) {
  SetDisplay(80, 25);
  {
    // The log file's name is taken by a directory: it cannot be created.
    std::filesystem::create_directory(platform.folder() / "veloxtar.log");
    auto log = MakeLog();
    EXPECT_EQ(endings, std::vector<int>{kIoErrorAccessDenied});
    // The directory has to go before the next log is made, or that one could not create its file
    // either.
    std::filesystem::remove(platform.folder() / "veloxtar.log");
  }
  endings.clear();
  auto log = MakeLog();
  // Set only after the log exists, so creating the file succeeds and the failure falls on the
  // message.
  platform.FailWritesAfter(4);
  log->Log(LogLevel::kWarning, "disk full");
  EXPECT_EQ(endings, std::vector<int>{kIoErrorDiskWrite});
  EXPECT_EQ(platform.files().open_count(), 0);
}

TEST_F(MessageLogTest, TextsAreCutTo255Characters) {
  SetDisplay(80, 25);
  auto log = MakeLog();
  log->Log(LogLevel::kError, std::string(300, 'e'));
  // The limit counts the text alone: 9 characters of prefix, 255 of text and CR LF make a line of
  // 266 bytes.
  EXPECT_EQ(platform.GetFile("veloxtar.log"), "=ERROR=  " + std::string(255, 'e') + "\r\n");
}

}  // namespace
}  // namespace vx::shell
