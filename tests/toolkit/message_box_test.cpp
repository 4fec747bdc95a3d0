/*
 * Runs message boxes on scripted keys and checks the code they return, how the box is drawn and
 * that the display is put back, then tests line wrapping by itself. RunMessageBox reads keys until
 * one closes the box, so keys are queued first and the drawing is examined from before_read, while
 * the box is still up.
 */
#include "toolkit/message_box.h"

#include <gtest/gtest.h>

#include "toolkit/screen.h"
#include "toolkit_fixture.h"

namespace vx::toolkit {
namespace {

// The codes 1 and 2 differ from the escape code 9 set in the test below, so the result tells how
// the box was closed.
const std::vector<Button> kYesNo = {{"  ~Y~es  ", 1}, {"  ~N~o  ", 2}};

struct CloseCase {
  const char* name;
  std::vector<Key> keys;
  int code;
};

class MessageBoxClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(MessageBoxClose, ReturnsTheButtonPressed) {
  test::ToolkitFixture f;
  f.Paint();
  const Screen before = Screen::Capture(f.toolkit.display());
  for (Key key : GetParam().keys) f.keys.Push(key);
  MessageBoxLook look;
  look.escape_code = 9;
  EXPECT_EQ(RunMessageBox(f.toolkit, "", {"Question?", ""}, kYesNo, look), GetParam().code);
  EXPECT_EQ(f.keys.left(), 0u);
  EXPECT_FALSE(f.keys.ran_dry());
  const Screen after = Screen::Capture(f.toolkit.display());
  EXPECT_TRUE(std::equal(before.cells().begin(), before.cells().end(), after.cells().begin()));
}

// Focus starts on the first button: one Tab moves it to code 2, a second wraps it to 1, and
// Shift+Tab wraps backwards to 2. The character '1' is ignored although a button has the code 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, MessageBoxClose,
    ::testing::Values(CloseCase{"HotKey", {'y'}, 1}, CloseCase{"UpperHotKey", {'N'}, 2},
                      CloseCase{"AltHotKey", {kExtended + 0x31}, 2},
                      CloseCase{"Escape", {kKeyEsc}, 9}, CloseCase{"EnterOnFirst", {kKeyEnter}, 1},
                      CloseCase{"TabThenEnter", {kKeyTab, kKeyEnter}, 2},
                      CloseCase{"RightThenSpace", {kKeyRight, kKeySpace}, 2},
                      CloseCase{"TabWrapsBack", {kKeyTab, kKeyTab, kKeyEnter}, 1},
                      CloseCase{"ShiftTab", {kKeyShiftTab, kKeyEnter}, 2},
                      CloseCase{"OtherKeysIgnored", {'q', kKeyF1, '1', 'y'}, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(MessageBox, IsCentredWithTitleTextAndButtons) {
  test::ToolkitFixture f;
  bool seen = false;
  f.keys.before_read = [&] {
    seen = true;
    // "Hello" is 5 wide, the OK button 6 and the title 6 + 2: the box is 12 wide, 5 high.
    const Rect box = Centred(f.toolkit.display(), 12, 5);
    // On 80 by 25 cells, 68 columns and 20 rows are left over. Half of each goes before the box,
    // so it starts at column 35 and row 11.
    EXPECT_EQ(box, (Rect{35, 11, 46, 15}));
    EXPECT_EQ(f.Text(11, 35, 12),
              "\xC9\xCD\xCD"
              "Error!"
              "\xCD\xCD\xBB");
    EXPECT_EQ(f.Text(12, 36, 10), " Hello    ");
    EXPECT_EQ(f.Text(14, 36, 10), "    OK    ");
    // The button is 6 wide in an inside of 10 and covers columns 38 to 43. Its O is in column 40;
    // column 39 is a blank of the label and takes the plain focus colour.
    EXPECT_EQ(f.Attribute(40, 14), f.toolkit.colour(Role::kButtonFocusHotKey));
    EXPECT_EQ(f.Attribute(39, 14), f.toolkit.colour(Role::kButtonFocus));
  };
  f.keys.Push('o');
  EXPECT_EQ(RunMessageBox(f.toolkit, "Error!", {"Hello", ""}, {{"  ~O~K  ", 1}}), 1);
  // Shows that the hook ran; without it the expectations in there could be skipped unnoticed.
  EXPECT_TRUE(seen);
}

TEST(MessageBox, WrapsALineTooWideForTheScreenInsteadOfLosingIt) {
  test::ToolkitFixture f;
  std::string text;
  for (int i = 0; i < 16; ++i) text += "word ";  // 80 characters
  std::string shown;
  f.keys.before_read = [&] {
    // Rows are joined with line ends, so a word split across two rows would not be found and would
    // lower the count below 16.
    for (int row = 1; row <= 25; ++row) shown += f.Text(row) + "\n";
  };
  f.keys.Push(kKeyEsc);
  RunMessageBox(f.toolkit, "Warning:", {text, ""}, {{"  ~O~K  ", 1}});
  int words = 0;
  for (std::size_t at = shown.find("word"); at != std::string::npos;
       at = shown.find("word", at + 1)) {
    ++words;
  }
  EXPECT_EQ(words, 16);
}

TEST(MessageBox, WithoutButtonsWaitsForAnyKey) {
  test::ToolkitFixture f;
  f.keys.Push('z');
  MessageBoxLook look;
  look.escape_code = 5;
  // With no buttons, a key other than Esc also closes the box and returns escape_code.
  EXPECT_EQ(RunMessageBox(f.toolkit, "Note", {"Read me"}, {}, look), 5);
  EXPECT_EQ(f.keys.left(), 0u);
  EXPECT_FALSE(f.keys.ran_dry());
}

// The blank at a break is dropped, so "aaa bbb ccc" at width 7 continues with "ccc". Ten letters
// at width 4 split into 4, 4 and 2. An empty line still yields one entry, not an empty list.
TEST(WrapLine, BreaksAtBlanksOrHardWhereThereAreNone) {
  EXPECT_EQ(WrapLine("aaa bbb ccc", 7), (std::vector<std::string>{"aaa bbb", "ccc"}));
  EXPECT_EQ(WrapLine("aaaaaaaaaa", 4), (std::vector<std::string>{"aaaa", "aaaa", "aa"}));
  EXPECT_EQ(WrapLine("short", 10), (std::vector<std::string>{"short"}));
  EXPECT_EQ(WrapLine("", 10), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace vx::toolkit
