#include "shell/interactive_dispatch.h"

#include <gtest/gtest.h>

#include "menu_fixture.h"

namespace vx::shell {
namespace {

using test::DatabaseText;
using test::MenuFixture;

TEST(WithByName, BuildsTheViewAroundTheActionOnlyWhenThereAreEntries) {
  for (const bool with_entries : {false, true}) {
    MenuFixture fixture;
    if (with_entries) fixture.platform.PutFile("database.ini", DatabaseText({20, 10}));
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
  fixture.Keys({'B', 'R', toolkit::kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(fixture.Shown("non-implemented"));
}

TEST(DispatchTable, NotImplementedTextNamesTheId) {
  EXPECT_EQ(NotImplementedText(7), "Somehow you managed to find non-implemented menu #7!");
  EXPECT_EQ(NotImplementedText(200), "Somehow you managed to find non-implemented menu #200!");
}

}  // namespace
}  // namespace vx::shell
