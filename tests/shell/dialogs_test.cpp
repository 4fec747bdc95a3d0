/*
 * Runs the message box, the yes/no question, the filename prompt and the progress window on a fake
 * platform and checks what they draw, return and log. Keys must be queued before a dialog is
 * called, because the call returns only when the dialog is left. What a dialog shows while it is
 * open is captured by a hook that runs just before a key is read; after the call the display is
 * read again to see that the window is gone. The progress window reads no keys here and is opened
 * and closed through a slot.
 */
#include "shell/dialogs.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_platform.h"
#include "toolkit/screen.h"

namespace vx::shell {
namespace {

using toolkit::Key;

struct LoggedLine {
  LogLevel level;
  std::string text;
};

// Keeps an owned copy of each text, since the string_view passed to Log need not outlive the call.
class RecordingLog : public LogSink {
 public:
  void Log(LogLevel level, std::string_view text) override {
    lines.push_back({level, std::string(text)});
  }
  std::vector<LoggedLine> lines;
};

// Calls the hook before the key is taken from the script, so the hook sees the display as the
// dialog left it while waiting. An unset hook is skipped.
class WatchedKeys : public toolkit::ScriptedKeySource {
 public:
  std::function<void()> before_read;
  Key Read() override {
    if (before_read) before_read();
    return ScriptedKeySource::Read();
  }
};

// Member order matters: toolkit is built from platform and keys, so both are declared before it
// and are destroyed after it.
struct DialogFixture {
  explicit DialogFixture(int rows = 25) : platform(Prepared(rows)), toolkit(*platform, keys) {}

  // Fills in the BIOS data area before the toolkit is built on it: video mode at 0x449, columns at
  // 0x44A and the number of the last row at 0x484. That last one counts from 0, so 25 rows are
  // stored as 24.
  static std::unique_ptr<testing::FakePlatform> Prepared(int rows) {
    auto platform = std::make_unique<testing::FakePlatform>();
    platform->memory()[0x449] = 3;
    platform->memory()[0x44A] = 80;
    platform->memory()[0x484] = static_cast<std::uint8_t>(rows - 1);
    return platform;
  }
  // The newline after each row keeps a search from matching text that runs from one row into the
  // next.
  std::string Screen() {
    std::string text;
    toolkit::Display& display = toolkit.display();
    for (int row = 1; row <= display.rows(); ++row) {
      for (int column = 1; column <= display.columns(); ++column) {
        text.push_back(static_cast<char>(display.At(column, row).character));
      }
      text.push_back('\n');
    }
    return text;
  }
  // Takes the row first, whereas Display::At takes the column first. The characters come back as
  // raw CP437 bytes, and a blank cell holding 0 compares as '\0', not as a space.
  std::string Text(int row, int column, int length) {
    std::string text;
    for (int x = column; x < column + length; ++x) {
      text.push_back(static_cast<char>(toolkit.display().At(x, row).character));
    }
    return text;
  }

  std::unique_ptr<testing::FakePlatform> platform;
  WatchedKeys keys;
  toolkit::Toolkit toolkit;
  RecordingLog log;
};

struct MessageCase {
  MessageKind kind;
  const char* title;
  Key close_key;
};

class MessageBoxKinds : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageBoxKinds, ShowsTheTitleClosesAndLogsWithTheKindAsLevel) {
  DialogFixture f;
  std::string shown;
  // Each read overwrites the snapshot, so it ends up as the screen just before the last key, here
  // the one that closes the box.
  f.keys.before_read = [&] { shown = f.Screen(); };
  f.keys.Push(GetParam().close_key);
  MessageBox(f.toolkit, f.log, GetParam().kind, "Cannot browse an empty database!");
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_EQ(f.keys.left(), 0u);
  EXPECT_NE(shown.find(GetParam().title), std::string::npos);
  EXPECT_NE(shown.find("Cannot browse an empty database!"), std::string::npos);
  EXPECT_NE(shown.find("  OK  "), std::string::npos);
  ASSERT_EQ(f.log.lines.size(), 1u);
  // The cast ties the two enums together: the number of a MessageKind must equal that of the
  // LogLevel it is logged with.
  EXPECT_EQ(f.log.lines[0].level, static_cast<LogLevel>(GetParam().kind));
  EXPECT_EQ(f.log.lines[0].text, "Cannot browse an empty database!");
  EXPECT_EQ(f.Screen().find("Cannot browse"), std::string::npos) << "the box is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxKinds,
    ::testing::Values(MessageCase{MessageKind::kInformation, "Information", 'o'},
                      MessageCase{MessageKind::kWarning, "Warning:", 'O'},
                      MessageCase{MessageKind::kError, "Error!", toolkit::kKeyEsc},
                      MessageCase{MessageKind::kWarning, "Warning:", toolkit::kKeyEnter}));

TEST(MessageBox, ShowsAndLogsOnlyTheFirst80Characters) {
  DialogFixture f;
  std::string text;
  // Each group is nine characters long. Eight groups, 0 to 7, fill 72 places and the ninth gives
  // its first eight letters to reach 80, so the cut falls just before the digit 8.
  for (int i = 0; i < 10; ++i) text += "abcdefgh" + std::to_string(i);  // 90 characters
  text += std::string(10, 'z');
  std::string shown;
  f.keys.before_read = [&] { shown = f.Screen(); };
  f.keys.Push('o');
  MessageBox(f.toolkit, f.log, MessageKind::kWarning, text);
  ASSERT_EQ(f.log.lines.size(), 1u);
  EXPECT_EQ(f.log.lines[0].text, text.substr(0, 80));
  EXPECT_NE(shown.find("abcdefgh7"), std::string::npos) << "all 80 show, wrapped";
  // The first and the last match lie at different places, so more than one group is on the screen.
  EXPECT_NE(shown.find("abcdefg"), shown.rfind("abcdefg"));
  EXPECT_EQ(shown.find("abcdefgh8"), std::string::npos);
  EXPECT_EQ(shown.find('z'), std::string::npos);
}

struct YesNoCase {
  std::vector<Key> keys;
  bool answer;
};

class AskYesNoKeys : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(AskYesNoKeys, IsTrueOnlyForYes) {
  DialogFixture f;
  std::string shown;
  f.keys.before_read = [&] { shown = f.Screen(); };
  for (Key key : GetParam().keys) f.keys.Push(key);
  EXPECT_EQ(AskYesNo(f.toolkit, " Database has been changed; save it? "), GetParam().answer);
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_NE(shown.find(" Database has been changed; save it? "), std::string::npos);
  EXPECT_NE(shown.find("  Yes  "), std::string::npos);
  EXPECT_NE(shown.find("  No  "), std::string::npos);
}

// Enter alone takes Yes; Tab moves on to No first, so Enter then answers false. In the last row x
// and q leave the question open until N answers it.
INSTANTIATE_TEST_SUITE_P(Keys, AskYesNoKeys,
                         ::testing::Values(YesNoCase{{'y'}, true}, YesNoCase{{'Y'}, true},
                                           YesNoCase{{toolkit::kKeyEnter}, true},
                                           YesNoCase{{'n'}, false},
                                           YesNoCase{{toolkit::kKeyEsc}, false},
                                           YesNoCase{{toolkit::kKeyTab, toolkit::kKeyEnter}, false},
                                           YesNoCase{{'x', 'q', 'N'}, false}));

// The typed text is queued ahead of keys, so keys holds whatever edits or leaves the field
// afterwards.
struct FilenameCase {
  const char* name;
  std::vector<Key> keys;
  std::string typed;
  std::string result;
};

class AskFilenameKeys : public ::testing::TestWithParam<FilenameCase> {};

TEST_P(AskFilenameKeys, ReturnsTheFieldsTextWhenTheUserLeavesIt) {
  DialogFixture f;
  f.keys.Type(GetParam().typed);
  for (Key key : GetParam().keys) f.keys.Push(key);
  EXPECT_EQ(AskFilename(f.toolkit, "Enter the path+file to import.  Wildcards ok."),
            GetParam().result);
  EXPECT_FALSE(f.keys.ran_dry());
}

// In the edited case Backspace removes the b from ab and X is appended, giving aX. The long case
// types 200 characters, of which the field keeps the first 127.
INSTANTIATE_TEST_SUITE_P(
    Keys, AskFilenameKeys,
    ::testing::Values(
        FilenameCase{"Enter", {toolkit::kKeyEnter}, "OUTPUT.INI", "OUTPUT.INI"},
        FilenameCase{"Tab", {toolkit::kKeyTab}, "*.INI", "*.INI"},
        FilenameCase{"Empty", {toolkit::kKeyEnter}, "", ""},
        FilenameCase{"Edited", {toolkit::kKeyBackspace, 'X', toolkit::kKeyEnter}, "ab", "aX"},
        FilenameCase{"EscapeGivesNothing", {toolkit::kKeyEsc}, "OUTPUT.INI", ""},
        FilenameCase{
            "At most 127", {toolkit::kKeyEnter}, std::string(200, 'f'), std::string(127, 'f')}),
    [](const auto& test_case) {
      // Googletest accepts only letters, digits and underscores in a test name, so the blanks of
      // "At most 127" must be replaced.
      std::string name = test_case.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST(AskFilename, DrawsThePromptWindowWithLabelAndField) {
  DialogFixture f;
  bool seen = false;
  f.keys.before_read = [&] {
    if (seen) return;
    seen = true;
    EXPECT_EQ(f.Text(2, 4, 1), "\xC9");
    EXPECT_EQ(f.Text(4, 77, 1), "\xBC");
    EXPECT_NE(f.Text(2, 4, 74).find("Enter the path+file to import.  Wildcards ok."),
              std::string::npos);
    // The label takes the ten columns 5 to 14, so the field starts at column 15 and its last cell
    // is 76, next to the frame at 77.
    EXPECT_EQ(f.Text(3, 5, 10), "Filename: ");
    EXPECT_EQ(f.toolkit.display().At(15, 3).attribute,
              f.toolkit.colour(toolkit::Role::kFieldFocus));
    EXPECT_EQ(f.toolkit.display().At(76, 3).attribute,
              f.toolkit.colour(toolkit::Role::kFieldFocus));
  };
  f.keys.Push(toolkit::kKeyEnter);
  AskFilename(f.toolkit, "Enter the path+file to import.  Wildcards ok.");
  EXPECT_TRUE(seen);
  EXPECT_EQ(f.Text(3, 5, 10), std::string(10, '\0')) << "the window is gone";
}

TEST(ProgressWindow, SpansTheScreenLessFourOnEachSideAndStaysInItsSlot) {
  // The bottom edge follows the height: 25 rows give row 21, 43 give 39 and 50 give 46. The frame
  // starts at 4, so the first line of text lands at column 5, row 5.
  for (int rows : {25, 43, 50}) {
    DialogFixture f(rows);
    ProgressWindowSlot slot;
    // The sink is written to only while the slot holds the window; closing it empties the slot.
    ProgressSink& progress = OpenProgressWindow(f.toolkit, slot, "Importing database.ini");
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->window().box(), (toolkit::Rect{4, 4, 76, rows - 4}));
    EXPECT_EQ(f.toolkit.display().At(5, 5), (toolkit::Cell{' ', 0x07}));
    progress.WriteLine("Step one");
    progress.WriteLine("Step two");
    EXPECT_EQ(f.Text(5, 5, 8), "Step one");
    EXPECT_EQ(f.Text(6, 5, 8), "Step two");
    EXPECT_NE(f.Text(4, 4, 73).find("Importing database.ini"), std::string::npos);
    CloseProgressWindow(slot);
    EXPECT_FALSE(slot);
    EXPECT_EQ(f.Text(5, 5, 8), std::string(8, '\0'));
  }
}

// Both windows cover the same area. If the first were still open when the second was drawn,
// closing the second could bring "old line" back.
TEST(ProgressWindow, OpeningASecondClosesTheFirst) {
  DialogFixture f;
  ProgressWindowSlot slot;
  OpenProgressWindow(f.toolkit, slot, "First").WriteLine("old line");
  OpenProgressWindow(f.toolkit, slot, "Second");
  CloseProgressWindow(slot);
  EXPECT_EQ(f.Text(5, 5, 8), std::string(8, '\0')) << "nothing of either is left";
}

}  // namespace
}  // namespace vx::shell
