// A database at its limit of 16380 entries through every screen.
#include <gtest/gtest.h>

#include "screens/browser.h"
#include "screens/compare.h"
#include "screens/realtime.h"
#include "screens_fixture.h"

namespace vx::screens {
namespace {

using test::ScreensFixture;

TEST(FullDatabase, EveryScreenWorksWithTheLargestCollection) {
  ScreensFixture f;
  // The heap is made large enough that the entry limit, not memory, is what stops the extra entry
  // below.
  f.platform->SetHeap(16 * 1024 * 1024);
  for (int i = 0; i < database::Systems::kMaxCount; ++i) {
    auto entry = f.database.NewDefaultEntry();
    entry->SetUID("UID" + std::to_string(i));
    entry->SetName("Machine " + std::to_string(i));
    // Score follows i, so in speed order "Machine i" sits at index i.
    entry->Score = i;
    ASSERT_TRUE(f.database.CommitEntry(entry)) << i;
  }
  auto extra = f.database.NewDefaultEntry();
  extra->Score = -1;
  EXPECT_FALSE(f.database.CommitEntry(extra));
  f.database.SetDatabaseChanged(false);
  f.database.BuildByName();
  ASSERT_EQ(f.database.by_name()->Count(), database::Systems::kMaxCount);

  // The browser: to the end, delete the last, and the new last is selected.
  f.Keys({toolkit::kKeyEnd, toolkit::kKeyDelete, 'Y', toolkit::kKeyEsc});
  BrowseSystems(f.toolkit, f.database, f.database.systems());
  EXPECT_EQ(f.database.systems().Count(), database::Systems::kMaxCount - 1);
  EXPECT_NE(f.screens.back().find("Machine 16378"), std::string::npos);

  // By name the ends are "Machine 0" and "Machine 9999", as text and not number decides the order.
  // Tab and End put the latter in the lower half; against a Score of 0 the banner has a direction
  // but no ratio.
  f.Keys({toolkit::kKeyTab, toolkit::kKeyEnd, toolkit::kKeyEsc});
  CompareSystems(f.toolkit, *f.database.by_name());
  EXPECT_NE(f.screens.back().find(" Faster "), std::string::npos);

  f.Keys({toolkit::kKeyEsc});
  // The callback gives the live entry a Score of 9000, the same as "Machine 9000", so the list
  // must have moved to that neighbourhood.
  RealtimeScreen(f.toolkit, f.database, 2, [](database::SystemEntry& live) { live.Score = 9000; });
  EXPECT_NE(f.screens.back().find("Machine 9000"), std::string::npos);
  f.database.FreeByName();
}

}  // namespace
}  // namespace vx::screens
