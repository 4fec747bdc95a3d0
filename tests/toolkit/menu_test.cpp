/*
 * Drives a small menu tree with scripted keys and checks the id that Run returns, what the display
 * shows meanwhile and what is left afterwards. Run keeps reading keys until a choice or Esc ends
 * it, so the keys must be queued before the call. The open menu is examined from the before_read
 * hook, because the test itself gets control back when the menu has already closed.
 */
#include "toolkit/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/screen.h"
#include "toolkit_fixture.h"

namespace vx::toolkit {
namespace {

// A main menu with two submenus, in the shape the program's menu tree has.
struct MenuTree {
  // The tildes enclose the letter to be coloured, and the hot key is a separate argument. Main
  // refers to the submenu objects themselves: items added to bench after its address was passed
  // still appear when it opens. 'A' is a hot key in both main and database, so it gives 6 or 9
  // depending on which menu is open.
  MenuTree() {
    main.Add(1, 'I', " ~I~ntroduction ", "What this is");
    main.Add(2, 'B', " ~B~enchmarking ", "Benchmarks", &bench);
    main.Add(3, 'D', " ~D~atabase     ", "Database work", &database);
    main.Add(6, 'A', " ~A~bout        ", "About this program");
    bench.Add(7, 'R', " ~R~ealtime ", "Continuously");
    bench.Add(8, 'C', " ~C~ompare  ", "Two systems");
    database.Add(9, 'A', " ~A~dd this system ", "Fingerprint");
    database.Add(11, 'P', " Browse by S~p~eed ", "Speed order");
  }
  Menu main{"Main"};
  Menu bench{"Benchmarking"};
  Menu database{"Database Ops"};
};

struct ChoiceCase {
  const char* name;
  std::vector<Key> keys;
  // The id given to Add, or 0 when Esc closed the main menu; no item in the tree has the id 0.
  std::uint8_t chosen;
};

class MenuChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MenuChoice, ReturnsTheChosenItem) {
  test::ToolkitFixture f;
  MenuTree tree;
  for (Key key : GetParam().keys) f.keys.Push(key);
  EXPECT_EQ(tree.main.Run(f.toolkit), GetParam().chosen);
  // Together these pin the number of reads: ran_dry would reveal a read past the script, left a
  // key that Run did not take.
  EXPECT_FALSE(f.keys.ran_dry());
  EXPECT_EQ(f.keys.left(), 0u);
}

// Up from the first item wraps to the last, id 6, and four Downs over four items return to id 1.
// After 'd' two Escs are needed to get 0, one for each open menu.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuChoice,
    ::testing::Values(
        ChoiceCase{"Enter", {kKeyEnter}, 1}, ChoiceCase{"HotKey", {'a'}, 6},
        ChoiceCase{"UpperHotKey", {'A'}, 6}, ChoiceCase{"AltHotKey", {kExtended + 0x1E}, 6},
        ChoiceCase{"Escape", {kKeyEsc}, 0}, ChoiceCase{"DownWraps", {kKeyUp, kKeyEnter}, 6},
        ChoiceCase{"DownDown", {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, 1},
        ChoiceCase{"EndHome", {kKeyEnd, kKeyHome, kKeyEnter}, 1},
        ChoiceCase{"SubmenuByHotKey", {'b', 'c'}, 8},
        ChoiceCase{"SubmenuByEnter", {kKeyDown, kKeyEnter, kKeyEnter}, 7},
        // A submenu's hot keys are its own: A there adds this system.
        ChoiceCase{"SubmenuOwnHotKeys", {'d', 'a'}, 9},
        ChoiceCase{"SubmenuLetterInsideWord", {'d', 'p'}, 11},
        // Esc in a submenu goes back to the main menu, which stays open.
        ChoiceCase{"EscFromSubmenu", {'b', kKeyEsc, 'i'}, 1},
        ChoiceCase{"EscBoth", {'d', kKeyEsc, kKeyEsc}, 0},
        ChoiceCase{"OtherKeysIgnored", {'x', kKeyF1, kKeyEnter}, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Menu, ShowsItemsWithHotKeysAndTheHelpLineThenRestores) {
  test::ToolkitFixture f;
  MenuTree tree;
  f.Paint();
  const Screen before = Screen::Capture(f.toolkit.display());
  const Rect box = tree.main.Box(f.toolkit.display());
  std::vector<std::string> help_lines;
  bool checked = false;
  // Called once per key read, so the two keys pushed below give two help lines: one for the menu
  // as opened, one after Down. The cell checks hold just while item 1 is highlighted, hence the
  // checked flag.
  f.keys.before_read = [&] {
    help_lines.push_back(f.Text(25, 1, 20));
    if (checked) return;
    checked = true;
    // Item 1 highlighted; the tildes are gone and the letter has the hot-key colour.
    EXPECT_EQ(f.Text(box.y1 + 1, box.x1 + 1, 15), " Introduction \xBA");
    // The item text begins at x1 + 1 with a blank, which puts its hot-key letter at x1 + 2 and the
    // rest of the word from x1 + 3.
    EXPECT_EQ(f.Attribute(box.x1 + 2, box.y1 + 1), f.toolkit.colour(Role::kMenuSelectionHotKey));
    EXPECT_EQ(f.Attribute(box.x1 + 3, box.y1 + 1), f.toolkit.colour(Role::kMenuSelection));
    EXPECT_EQ(f.Attribute(box.x1 + 2, box.y1 + 2), f.toolkit.colour(Role::kMenuHotKey));
    EXPECT_EQ(f.Attribute(box.x1 + 3, box.y1 + 2), f.toolkit.colour(Role::kMenuBody));
    EXPECT_NE(f.Text(box.y1).find("Main"), std::string::npos);
    EXPECT_EQ(f.Attribute(1, 25), f.toolkit.colour(Role::kHelp));
  };
  f.keys.Push(kKeyDown);
  f.keys.Push(kKeyEsc);
  EXPECT_EQ(tree.main.Run(f.toolkit), 0);
  ASSERT_EQ(help_lines.size(), 2u);
  // The text has 12 characters and 20 cells are read. The 8 blanks show that the help line also
  // covers the painted pattern beyond its text.
  EXPECT_EQ(help_lines[0], "What this is        ");
  EXPECT_EQ(help_lines[1], "Benchmarks          ");
  const Screen after = Screen::Capture(f.toolkit.display());
  EXPECT_TRUE(std::equal(before.cells().begin(), before.cells().end(), after.cells().begin()));
  // The highlight is remembered for the next time.
  EXPECT_EQ(tree.main.highlighted(), 1u);
}

TEST(Menu, HelpLineUsesTheBottomRowOnDeeperScreens) {
  for (int rows : {25, 43, 50}) {
    test::ToolkitFixture f(rows);
    MenuTree tree;
    std::string help;
    f.keys.before_read = [&] { help = f.Text(rows, 1, 12); };
    f.keys.Push(kKeyEsc);
    tree.main.Run(f.toolkit);
    EXPECT_EQ(help, "What this is") << rows;
    const Rect box = tree.main.Box(f.toolkit.display());
    // The shadow takes row y2 + 1 and the help line the last row, so on 25 rows y2 may be 23 at
    // most.
    EXPECT_LT(box.y2 + 1, rows) << "the menu and its shadow stay above the help line";
  }
}

TEST(Menu, TextsAreCutWhereTheyAreStored) {
  Menu menu(std::string(100, 't'));
  menu.Add(1, 'X', std::string(200, 'x'), std::string(300, 'h'));
  EXPECT_EQ(menu.title().size(), 80u);
  EXPECT_EQ(menu.items()[0].text.size(), Menu::kMaxItemText);
  EXPECT_EQ(menu.items()[0].help.size(), Menu::kMaxHelp);
}

TEST(Menu, AnEmptyMenuReturnsAtOnce) {
  test::ToolkitFixture f;
  Menu menu("Nothing");
  EXPECT_EQ(menu.Run(f.toolkit), 0);
  // A dry key source answers Esc, which would also make Run return 0; this check tells returning
  // at once from waiting for a key.
  EXPECT_FALSE(f.keys.ran_dry());
}

}  // namespace
}  // namespace vx::toolkit
