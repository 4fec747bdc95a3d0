/*
 * Runs dispatch tables through the interactive program: an action is added under an item's id, the
 * fixture gets a copy of the table, and scripted keys choose the item. The actions write to locals
 * captured by reference, which are read once Run has returned. An action that needs the view by
 * name is wrapped in WithByName, and the view is gone again when the next item runs.
 */
#include "shell/interactive_dispatch.h"

#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "shell/main_menu.h"
#include "shell/screen_items.h"

namespace vx::shell {
namespace {

using test::DatabaseText;
using test::MenuFixture;

TEST(WithByName, BuildsTheViewAroundTheActionOnlyWhenThereAreEntries) {
  for (const bool with_entries : {false, true}) {
    MenuFixture fixture;
    if (with_entries) fixture.platform.PutFile("database.ini", DatabaseText({20, 10}));
    // -1 stands both for a null view and for an action that did not run.
    int seen_count = -1;
    bool freed_after = false;
    DispatchTable table = StandardDispatch();
    table.Add(1, WithByName([&](Session& session) {
                database::ByName* view = session.database.by_name();
                seen_count = view ? view->Count() : -1;
              }));
    // A second item looks whether the view outlived the first.
    table.Add(4, [&](Session& session) { freed_after = session.database.by_name() == nullptr; });
    fixture.dispatch = table;
    fixture.Keys({'I', 'S', toolkit::kKeyEsc});
    EXPECT_EQ(fixture.Run(), 0);
    EXPECT_EQ(seen_count, with_entries ? 2 : -1);
    EXPECT_TRUE(freed_after);
    EXPECT_EQ(fixture.LogFile(),
              with_entries ? "" : "=ERROR=  Database file database.ini not found.\r\n");
  }
}

TEST(DispatchTable, ALaterEntryReplacesTheNotImplementedAnswer) {
  MenuFixture fixture;
  bool ran = false;
  DispatchTable table;
  EXPECT_FALSE(table.Has(7));
  table.Add(7, [&](Session&) { ran = true; });
  EXPECT_TRUE(table.Has(7));
  fixture.dispatch = table;
  // B opens the submenu that holds item 7, R runs it, and Esc leaves the main menu.
  fixture.Keys({'B', 'R', toolkit::kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(fixture.Shown("non-implemented"));
}

TEST(ScreenItems, AViewByNameTheHeapCannotHoldWholeIsRefused) {
  MenuFixture fixture;
  std::string text;
  // 300 entries are 44 more than the 256 at which the view stops, so it cannot be whole.
  for (int score = 1; score <= 300; ++score) {
    text += "[UID" + std::to_string(score) +
            "]\r\nMemoryTest=1\r\nOpcodeTest=2\r\nVidramTest=3\r\nMemEATest=4\r\n"
            "3DGameTest=5\r\nScore=" +
            std::to_string(score) + "\r\nBIOSCRC16=1\r\nMachine=M\r\n\r\n";
  }
  fixture.platform.PutFile("database.ini", text);
  DispatchTable table = StandardDispatch();
  // The heap runs out once the database is in: the view stops at its first 256 entries.
  table.Add(IdOf(MenuItemId::kBrowseByName), [&](Session& session) {
    // The heap must be gone before WithByName is called on the next line. Wrapping this whole
    // action in WithByName instead would build the view while there was still memory.
    fixture.platform.SetHeap(0);
    WithByName(RunBrowseByName)(session);
  });
  fixture.dispatch = table;
  fixture.Keys({'D', 'N', 'O', toolkit::kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_TRUE(fixture.Shown("Not enough memory to list the systems by name."));
  EXPECT_FALSE(fixture.Shown("System Details:"));
}

TEST(DispatchTable, NotImplementedTextNamesTheId) {
  EXPECT_EQ(NotImplementedText(7), "Somehow you managed to find non-implemented menu #7!");
  // 200 would print as -56 if the id passed through a signed byte.
  EXPECT_EQ(NotImplementedText(200), "Somehow you managed to find non-implemented menu #200!");
}

}  // namespace
}  // namespace vx::shell
