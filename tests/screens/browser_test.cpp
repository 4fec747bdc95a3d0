/*
 * Drives the system browser with scripted keys, then checks the screens it painted, the database
 * and the log. The keys must be queued before BrowseSystems is called, since it runs until it
 * reads its closing Esc. ScreensFixture keeps one picture per key read, so f.screens[n] shows what
 * stood there before key n was taken. The jump tests need no keys and call JumpByFirstCharacter on
 * a list directly.
 */
#include "screens/browser.h"

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace vx::screens {
namespace {

using test::ScreensFixture;
using toolkit::kKeyDelete;
using toolkit::kKeyDown;
using toolkit::kKeyEnd;
using toolkit::kKeyEnter;
using toolkit::kKeyEsc;

// Names by Score: the speed order differs from the name order.
class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() {
    f.Add("Mouse", 10);
    f.Add("apple", 20);
    f.Add("Maple", 30);
    f.Add("Zebra", 40);
    f.Add("Moon", 50);
    f.Add("8088 box", 60);
    f.database.BuildByName();
  }
  EntryList ByName() { return *f.database.by_name(); }
  EntryList BySpeed() { return f.database.systems(); }
  std::string Name(const EntryList& list, int index) { return list.At(index).Name(); }
  ScreensFixture f;
};

// The match ignores case and starts behind the current index, so 'm' steps from 0 to 1, 2 and 3
// and then round to 1. A letter that begins no name gives back the index passed in, here 3 for
// 'q'.
TEST_F(BrowserTest, JumpGoesToTheNextNameWithTheLetterAndWrapsRound) {
  // By name: "8088 box", "Maple", "Moon", "Mouse", "Zebra", "apple".
  const EntryList list = ByName();
  int selected = 0;
  selected = JumpByFirstCharacter(list, selected, 'm');
  EXPECT_EQ(Name(list, selected), "Maple");
  selected = JumpByFirstCharacter(list, selected, 'm');
  EXPECT_EQ(Name(list, selected), "Moon");
  selected = JumpByFirstCharacter(list, selected, 'm');
  EXPECT_EQ(Name(list, selected), "Mouse");
  selected = JumpByFirstCharacter(list, selected, 'm');
  EXPECT_EQ(Name(list, selected), "Maple");
  EXPECT_EQ(Name(list, JumpByFirstCharacter(list, selected, 'a')), "apple");
  EXPECT_EQ(Name(list, JumpByFirstCharacter(list, 4, '8')), "8088 box");
  EXPECT_EQ(JumpByFirstCharacter(list, 3, 'q'), 3);
}

// In this order the three names lie at 0, 2 and 4, so the expected steps are 0 to 2, 2 to 4 and 4
// back to 0.
TEST_F(BrowserTest, InSpeedOrderTheJumpStillGoesByName) {
  // By speed: Mouse, apple, Maple, Zebra, Moon, 8088 box.
  const EntryList list = BySpeed();
  EXPECT_EQ(Name(list, JumpByFirstCharacter(list, 0, 'm')), "Maple");
  EXPECT_EQ(Name(list, JumpByFirstCharacter(list, 2, 'm')), "Moon");
  EXPECT_EQ(Name(list, JumpByFirstCharacter(list, 4, 'm')), "Mouse");
}

// Names start on row 2, so index 5, "apple", is on row 7 and row 8 has room for a seventh.
TEST_F(BrowserTest, ShowsSevenNamesAndTheHintOnTwentyFiveRows) {
  f.Keys({kKeyEsc});
  BrowseSystems(f.toolkit, f.database, ByName());
  ASSERT_EQ(f.screens.size(), 1u);
  EXPECT_EQ(f.Trimmed(2, 2, 78), "8088 box");
  EXPECT_EQ(f.Trimmed(7, 2, 78), "apple");
  EXPECT_EQ(f.Attribute(2, 2), f.toolkit.colour(toolkit::Role::kSelection));
  EXPECT_EQ(f.Trimmed(25),
            "Browse using movement keys \xB3 Letter/Number=jumps \xB3 DEL to delete "
            "\xB3 ENTER to edit");
  EXPECT_NE(f.screens[0].find("System Details:"), std::string::npos);
}

// The first Del is answered N and must remove nothing; the second, answered Y, takes out "apple".
// The selection then falls from index 5 to 4, which is row 4 + 2 = 6.
TEST_F(BrowserTest, DeleteAsksFirstAndTheLastEntryGivesWayToTheNewLast) {
  f.Keys({kKeyEnd, kKeyDelete, 'N', kKeyDelete, 'Y', kKeyEsc});
  BrowseSystems(f.toolkit, f.database, ByName());
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_EQ(f.database.systems().Count(), 5);
  EXPECT_EQ(f.Names(), "Mouse,Maple,Zebra,Moon,8088 box");
  EXPECT_TRUE(f.database.DatabaseChanged());
  // The screen read before Esc shows the new last entry selected.
  const std::string& last = f.screens.back();
  EXPECT_NE(last.find("Zebra"), std::string::npos);
  EXPECT_EQ(f.Attribute(2, 6), f.toolkit.colour(toolkit::Role::kSelection));
  EXPECT_TRUE(f.log.Contains(LogLevel::kInformation, "Destroying UIDapple from Systems..."));
}

// No question comes up here: the refusal follows Del at once as screens[1], and 'O' closes it.
TEST(BrowseSystems, DeletingTheOnlyEntryIsRefusedOnScreen) {
  ScreensFixture f;
  f.Add("Only", 10);
  f.database.BuildByName();
  f.Keys({kKeyDelete, 'O', kKeyEsc});
  BrowseSystems(f.toolkit, f.database, f.database.systems());
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_EQ(f.database.systems().Count(), 1);
  EXPECT_EQ(f.database.by_name()->Count(), 1);
  EXPECT_FALSE(f.database.DatabaseChanged());
  ASSERT_GE(f.screens.size(), 2u);
  EXPECT_NE(f.screens[1].find("Delete aborted (must have at least one system in the database)"),
            std::string::npos);
  EXPECT_TRUE(f.log.Contains(LogLevel::kError,
                             "Delete aborted (must have at least one system in the database)"));
}

// "Mouse" is first by speed but gone from the name view, so its delete has to fail and leave both
// lists at 6 and 5 entries. Screens 0 to 2 are the browser, the question and the failure message.
TEST_F(BrowserTest, ADeleteThatFailsIsToldAndChangesNothing) {
  // An entry missing from ByName, as when the heap could not hold the whole view.
  f.database.by_name()->Remove(f.database.by_name()->IndexOf(f.database.systems().At(0)));
  f.Keys({kKeyDelete, 'Y', 'O', kKeyEsc});
  BrowseSystems(f.toolkit, f.database, BySpeed());
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_EQ(f.database.systems().Count(), 6);
  EXPECT_EQ(f.database.by_name()->Count(), 5);
  EXPECT_FALSE(f.database.DatabaseChanged());
  ASSERT_GE(f.screens.size(), 3u);
  EXPECT_NE(f.screens[2].find(kDeleteFailedText), std::string::npos) << f.screens[2];
  EXPECT_TRUE(f.log.Contains(LogLevel::kError, std::string(kDeleteFailedText)));
}

// Down selects "Maple" at index 1. After the editor closes, the next Down must reach index 2 on
// row 4, which shows that the selection outlived the editor.
TEST_F(BrowserTest, EscInTheEditorReturnsToTheBrowser) {
  f.Keys({kKeyDown, kKeyEnter, kKeyEsc, kKeyDown, kKeyEsc});
  BrowseSystems(f.toolkit, f.database, ByName());
  EXPECT_FALSE(f.keys.ran_dry());
  ASSERT_EQ(f.screens.size(), 5u);
  EXPECT_NE(f.screens[2].find("Editing System UIDMaple"), std::string::npos);
  EXPECT_EQ(f.screens[3].find("Editing System"), std::string::npos);
  EXPECT_NE(f.screens[3].find("System Details:"), std::string::npos);
  EXPECT_EQ(f.Attribute(2, 4), f.toolkit.colour(toolkit::Role::kSelection));
  EXPECT_FALSE(f.database.DatabaseChanged());
}

TEST_F(BrowserTest, AnEditKeepsTheEntryWhereItWas) {
  f.Keys({kKeyEnter, kKeyEnd});
  f.keys.Type(" II");
  // Alt+O confirms the edit; the Esc after it is for the browser, which is open again by then.
  f.Keys({toolkit::AltKey('O').value(), kKeyEsc});
  BrowseSystems(f.toolkit, f.database, ByName());
  EXPECT_EQ(f.database.by_name()->At(0).Name(), "8088 box II");
  EXPECT_TRUE(f.database.DatabaseChanged());
}

}  // namespace
}  // namespace vx::screens
