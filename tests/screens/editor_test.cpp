/*
 * Runs the edit form on one entry and checks what is painted, what is stored and what is logged.
 * EditorTest prepares a single entry and clears the changed flag, so a flag set afterwards comes
 * from the editor. A test queues keys, calls Edit, which opens the form on entry 0, and reads the
 * result: true for a confirmed edit, false for one that was left. EditorRows repeats the layout
 * check at other screen heights.
 */
#include "screens/editor.h"

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace vx::screens {
namespace {

using test::ScreensFixture;
using toolkit::kKeyDown;
using toolkit::kKeyEnd;
using toolkit::kKeyEsc;
using toolkit::kKeyTab;

// In the form Alt+O presses OK and Alt+C presses Cancel.
const toolkit::Key kAltO = toolkit::AltKey('O').value();
const toolkit::Key kAltC = toolkit::AltKey('C').value();

// f must stay declared before entry: members are initialised in the order of their declaration,
// and entry is bound to what f.Add returns.
class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : entry(f.Add("Alpha", 10)) {
    entry.SetCPU("Intel 8088");
    entry.CPUspeed = 4.77;
    f.database.SetDatabaseChanged(false);
  }
  bool Edit(bool show_cancel = true) {
    return EditSystem(f.toolkit, f.database, f.database.systems(), 0, show_cancel);
  }
  ScreensFixture f;
  database::SystemEntry& entry;
};

TEST_F(EditorTest, TheFormAsItOpens) {
  f.Keys({kKeyEsc});
  EXPECT_FALSE(Edit());
  ASSERT_EQ(f.screens.size(), 1u);
  // 80x25: the window spans (5, 4)-(75, 20); fields start at column 21.
  EXPECT_EQ(f.screens[0].substr(81 * 3 + 4, 1), "\xDA");
  EXPECT_NE(f.screens[0].find("Editing System UIDAlpha"), std::string::npos);
  // A painted row takes 81 characters, 80 columns and a newline, and both row and column count
  // from 1. Row 5, column 7 is therefore at 81 * 4 + 6 = 330.
  const auto row = [&](int r, int column, int length) {
    return f.screens[0].substr(81 * static_cast<std::size_t>(r - 1) + column - 1, length);
  };
  EXPECT_EQ(row(5, 7, 6), "System");
  EXPECT_EQ(row(5, 21, 5), "Alpha");
  EXPECT_EQ(row(6, 7, 3), "CPU");
  EXPECT_EQ(row(6, 21, 10), "Intel 8088");
  EXPECT_EQ(row(6, 50, 1), "@");
  EXPECT_EQ(row(6, 52, 8), "4.77    ");
  EXPECT_EQ(row(6, 60, 4), " MHz");
  EXPECT_EQ(row(7, 7, 4), "BIOS");
  // The blank placeholder of a text not given shows as an empty field.
  EXPECT_EQ(row(7, 21, 53), std::string(53, ' '));
  EXPECT_EQ(row(8, 7, 11), "Description");
  EXPECT_EQ(row(9, 7, 9), "Submitter");
  EXPECT_EQ(row(11, 7, 13), "Video Adapter");
  EXPECT_NE(row(12, 7, 14).find("Video System"), std::string::npos);
  EXPECT_EQ(row(14, 55, 10), "   OK     ");
  EXPECT_EQ(row(16, 55, 10), " Cancel   ");
  EXPECT_EQ(row(19, 6, 17), "Enter system name");
}

// OK counts as a change even when nothing was typed. The empty Description reads back as a single
// blank, the placeholder for a text not given.
TEST_F(EditorTest, ConfirmingWithoutChangesKeepsEveryFieldButCountsAsAChange) {
  entry.SetDescription("");
  f.Keys({kAltO});
  EXPECT_TRUE(Edit());
  EXPECT_EQ(entry.Name(), "Alpha");
  EXPECT_EQ(entry.Description(), " ");
  EXPECT_EQ(entry.CPUspeed, 4.77);
  EXPECT_EQ(entry.VideoSystem, 0);
  EXPECT_TRUE(f.database.DatabaseChanged());
  EXPECT_TRUE(f.log.Contains(LogLevel::kInformation, "User committed changes to UIDAlpha"));
}

TEST_F(EditorTest, EscAndCancelChangeNothing) {
  for (const toolkit::Key leave : {kKeyEsc, kAltC}) {
    f.keys.Type("New name");
    f.Keys({leave});
    EXPECT_FALSE(Edit());
    EXPECT_EQ(entry.Name(), "Alpha");
    EXPECT_FALSE(f.database.DatabaseChanged());
  }
  EXPECT_TRUE(f.log.Contains(LogLevel::kInformation, "User aborted changes to UIDAlpha"));
}

// Alt+C has to be passed over and the form stay open; otherwise Edit would return before Alt+O and
// not give true.
TEST_F(EditorTest, WithoutTheCancelButtonAltCDoesNothing) {
  f.Keys({kAltC, kAltO});
  EXPECT_TRUE(Edit(false));
  EXPECT_FALSE(f.keys.ran_dry());
}

TEST_F(EditorTest, TypedValuesAreStoredThroughTheSetters) {
  // System: emptied; CPU: appended; speed: replaced; BIOS: typed; then the radio group.
  f.Keys({kKeyEnd});
  for (int i = 0; i < 5; ++i) f.Keys({toolkit::kKeyBackspace});
  f.Keys({kKeyTab, kKeyEnd});
  f.keys.Type("-2");
  f.Keys({kKeyTab, kKeyEnd, toolkit::kKeyBackspace, toolkit::kKeyBackspace, toolkit::kKeyBackspace,
          toolkit::kKeyBackspace});
  f.keys.Type("8");
  f.Keys({kKeyTab});
  f.keys.Type("(C) BIOS");
  // From BIOS the four Tabs pass Description, Submitter and Video Adapter and stop on the Video
  // System group, where two Downs go from 0 to 2.
  for (int i = 0; i < 4; ++i) f.Keys({kKeyTab});
  f.Keys({kKeyDown, kKeyDown, kAltO});
  EXPECT_TRUE(Edit());
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_EQ(entry.Name(), " ");
  EXPECT_EQ(entry.CPU(), "Intel 8088-2");
  EXPECT_EQ(entry.CPUspeed, 8);
  EXPECT_EQ(entry.BIOSinfo(), "(C) BIOS");
  EXPECT_EQ(entry.VideoSystem, 2);
  // The edited entry stays where it was.
  EXPECT_EQ(&f.database.systems().At(0), &entry);
}

// The field then holds "4.77..", and the text as a whole must be a number: the valid start does
// not count, so 0 is stored and not 4.77.
TEST_F(EditorTest, ASpeedThatIsNoNumberStoresZero) {
  f.Keys({kKeyTab, kKeyTab, kKeyEnd});
  f.keys.Type("..");
  f.Keys({kAltO});
  EXPECT_TRUE(Edit());
  EXPECT_EQ(entry.CPUspeed, 0);
}

// The name stops at 128 characters, 5 + 123, and the CPU at 60, 10 + 50. Excess keys are dropped
// while the text already there stays.
TEST_F(EditorTest, FieldsRefuseTextBeyondTheirLimits) {
  f.Keys({kKeyEnd});
  f.keys.Type(std::string(200, 'n'));
  f.Keys({kKeyTab, kKeyEnd});
  f.keys.Type(std::string(100, 'c'));
  f.Keys({kAltO});
  EXPECT_TRUE(Edit());
  EXPECT_EQ(entry.Name(), "Alpha" + std::string(123, 'n'));
  EXPECT_EQ(entry.CPU(), "Intel 8088" + std::string(50, 'c'));
}

// A name of 200 is past the 128 that can be typed, and the speed has more digits than its field
// shows. Storing the form's text would shorten both, so a field left untouched must keep its old
// value exactly.
TEST_F(EditorTest, TextsLongerThanTheirFieldsSurviveAnUnchangedConfirm) {
  const std::string long_name(200, 'L');
  entry.SetName(long_name);
  entry.CPUspeed = 33.333333333333;
  f.Keys({kAltO});
  EXPECT_TRUE(Edit());
  EXPECT_EQ(entry.Name(), long_name);
  EXPECT_EQ(entry.CPUspeed, 33.333333333333);
}

// The new name of at least 100 characters does not fit the heap of 100. Alt+O brings up the error,
// 'O' closes it, and Esc then leaves the form that is still open, hence the false.
TEST_F(EditorTest, ChangesTheHeapCannotHoldAreRefusedAndTheFormStays) {
  f.platform->SetHeap(100);
  f.keys.Type(std::string(100, 'x'));
  f.Keys({kAltO, 'O', kKeyEsc});
  EXPECT_FALSE(Edit());
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_EQ(entry.Name(), "Alpha");
  EXPECT_FALSE(f.database.DatabaseChanged());
  EXPECT_TRUE(f.log.Contains(LogLevel::kError, std::string(kEditorNoMemoryText)));
}

class EditorRows : public ::testing::TestWithParam<int> {};

// The window reaches 8 rows either way from rows / 2. For 25 rows that is 12, so it spans 4 to 20;
// for 43 it is 13 to 29, and for 50 it is 17 to 33.
TEST_P(EditorRows, TheWindowIsCentred) {
  const int rows = GetParam();
  ScreensFixture f(rows);
  f.Add("Alpha", 10);
  f.Keys({kKeyEsc});
  EditSystem(f.toolkit, f.database, f.database.systems(), 0, true);
  const int t = rows / 2 - 8;
  ASSERT_EQ(f.screens.size(), 1u);
  const std::string& screen = f.screens[0];
  EXPECT_EQ(screen[81 * static_cast<std::size_t>(t - 1) + 4], '\xDA');
  EXPECT_EQ(screen[81 * static_cast<std::size_t>(rows / 2 + 8 - 1) + 74], '\xD9');
  EXPECT_EQ(screen.substr(81 * static_cast<std::size_t>(t + 15 - 1) + 5, 17), "Enter system name");
}

INSTANTIATE_TEST_SUITE_P(Heights, EditorRows, ::testing::Values(25, 43, 50));

}  // namespace
}  // namespace vx::screens
