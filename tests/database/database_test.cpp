/*
 * Exercises the in-memory database: committing, searching, the view by name, deleting and heap
 * accounting. Systems owns the entries and keeps them in speed order, while ByName is a second
 * list of pointers to the same entries that has to be built before anything can be deleted. Heap
 * checks compare the free space before and after a step, so they depend on each entry and each
 * array being charged and returned exactly.
 */
#include "database/database.h"

#include <gtest/gtest.h>

#include "support/host_files_platform.h"

namespace vx::database {
namespace {

using vx::testing::RecordingLog;

class DatabaseTest : public ::testing::Test {
 protected:
  // The total goes into a single timing, which is enough to control the sort order. With the
  // default total and CRC, entries must differ in score or the second is refused.
  std::unique_ptr<SystemEntry> Entry(const char* uid, std::int32_t score, std::uint16_t total = 10,
                                     std::uint16_t crc = 1, const char* name = "n") {
    auto entry = database.NewDefaultEntry();
    entry->SetUID(uid);
    entry->Score = score;
    entry->usecMemTest = total;
    entry->BIOSCRC16 = crc;
    entry->SetName(name);
    return entry;
  }
  // Reading ByName requires that it has been built, because the pointer is null before that.
  std::string Uids(CollectionId which) {
    std::string uids;
    const int count =
        which == CollectionId::kSystems ? database.systems().Count() : database.by_name()->Count();
    for (int i = 0; i < count; ++i) {
      const SystemEntry& entry =
          which == CollectionId::kSystems ? database.systems().At(i) : database.by_name()->At(i);
      uids += (uids.empty() ? "" : ",") + entry.UID();
    }
    return uids;
  }
  // Drops the result, so a test notices a refused entry only through the list or the log.
  void Commit(const char* uid, std::int32_t score, std::uint16_t total = 10, std::uint16_t crc = 1,
              const char* name = "n") {
    auto entry = Entry(uid, score, total, crc, name);
    database.CommitEntry(entry);
  }

  vx::testing::FakePlatform platform;
  RecordingLog log;
  Database database{platform, log};
};

TEST_F(DatabaseTest, CommitKeepsSpeedOrderAndRejectsRedundantEntries) {
  Commit("C", 30);
  Commit("A", 10);
  Commit("B2", 20, 10);
  Commit("B1", 20, 99);  // same Score, larger total: sorts first
  // Differs from B2 only in its CRC, which is enough to make it a separate entry and sorts it
  // after B2.
  Commit("B3", 20, 10, 7);
  EXPECT_EQ(Uids(CollectionId::kSystems), "A,B1,B2,B3,C");
  EXPECT_TRUE(database.DatabaseChanged());

  database.SetDatabaseChanged(false);
  // Equals B3 in score, total and CRC. The different name does not save it, because the name is
  // not part of what makes an entry redundant.
  auto duplicate = Entry("DUP", 20, 10, 7, "another name");
  EXPECT_FALSE(database.CommitEntry(duplicate));
  EXPECT_EQ(duplicate, nullptr) << "a rejected entry is destroyed";
  EXPECT_TRUE(log.Contains(LogLevel::kWarning, "DUP rejected as a duplicate or redundant entry."));
  EXPECT_FALSE(database.DatabaseChanged());
  EXPECT_EQ(database.systems().Count(), 5);

  std::unique_ptr<SystemEntry> nothing;
  EXPECT_FALSE(database.CommitEntry(nothing));
  EXPECT_TRUE(log.Contains(LogLevel::kError, "Attempted commit of NIL object!"));
  EXPECT_FALSE(database.DatabaseChanged());
}

TEST_F(DatabaseTest, SearchFindsTheLeftmostPlaceAndIndexOfTheVeryEntry) {
  for (int score : {10, 20, 30}) Commit("S", score);
  const auto probe = Entry("P", 20);
  EXPECT_EQ(database.systems().SearchEntry(*probe).found, true);
  EXPECT_EQ(database.systems().SearchEntry(*probe).index, 1);
  EXPECT_EQ(database.systems().IndexOf(*probe), -1) << "an equal entry is not that entry";
  EXPECT_EQ(database.systems().IndexOf(database.systems().At(2)), 2);
  const auto above = Entry("P", 99);
  EXPECT_FALSE(database.systems().SearchEntry(*above).found);
  // When nothing matches, the index is the place where the entry would be inserted, here one past
  // the last of three.
  EXPECT_EQ(database.systems().SearchEntry(*above).index, 3);

  // ByName allows equal keys: four equal names, found leftmost, each by identity.
  database.BuildByName();
  ASSERT_NE(database.by_name(), nullptr);
  const SearchResult same = database.by_name()->SearchEntry(database.systems().At(1));
  EXPECT_TRUE(same.found);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&database.by_name()->At(database.by_name()->IndexOf(database.systems().At(i))),
              &database.systems().At(i));
  }
}

TEST_F(DatabaseTest, ByNameOrdersByNameThenSpeedAndLeavesTheEntries) {
  Commit("Z1", 1, 10, 1, "Zeta");
  Commit("A2", 2, 10, 1, "alpha");
  Commit("A1", 3, 10, 1, "Alpha");
  Commit("A0", 0, 10, 1, "Alpha");
  database.BuildByName();
  // Names compare by character code, so "Zeta" comes before "alpha". The two entries called
  // "Alpha" are then ordered by score, 0 before 3.
  EXPECT_EQ(Uids(CollectionId::kByName), "A0,A1,Z1,A2");
  const std::uint32_t before = platform.HeapTotalFree();
  database.FreeByName();
  EXPECT_EQ(database.by_name(), nullptr);
  EXPECT_EQ(database.systems().Count(), 4);
  EXPECT_EQ(platform.HeapTotalFree(), before + 4 * 256 + 16) << "only the view's array goes";
}

TEST_F(DatabaseTest, DeleteRemovesFromBothCollectionsButNeverTheLast) {
  Commit("A", 1, 10, 1, "b-name");
  Commit("B", 2, 10, 1, "a-name");
  database.BuildByName();
  database.SetDatabaseChanged(false);
  const std::uint32_t before = platform.HeapTotalFree();
  // Index 0 by name is index 1 in Systems, so the delete has to look the entry up in the other
  // collection instead of using the same index there.
  EXPECT_TRUE(database.DeleteEntry(CollectionId::kByName, 0));  // "a-name" is B
  EXPECT_EQ(Uids(CollectionId::kSystems), "A");
  EXPECT_EQ(Uids(CollectionId::kByName), "A");
  EXPECT_TRUE(log.Contains(LogLevel::kInformation, "B removed from ByName"));
  EXPECT_TRUE(log.Contains(LogLevel::kInformation, "Destroying B from Systems..."));
  EXPECT_TRUE(database.DatabaseChanged());
  EXPECT_EQ(platform.HeapTotalFree(), before + 120) << "the entry is destroyed";

  database.SetDatabaseChanged(false);
  EXPECT_FALSE(database.DeleteEntry(CollectionId::kSystems, 0));
  EXPECT_TRUE(log.Contains(LogLevel::kError,
                           "Delete aborted (must have at least one system in the database)"));
  EXPECT_EQ(database.systems().Count(), 1);
  EXPECT_FALSE(database.DatabaseChanged());
}

TEST_F(DatabaseTest, DeleteNeedsTheEntryInByName) {
  Commit("A", 1);
  Commit("B", 2);
  // The entry must be found in both collections before either is changed, so without the view
  // nothing is removed.
  EXPECT_FALSE(database.DeleteEntry(CollectionId::kSystems, 1)) << "no ByName built";
  EXPECT_TRUE(log.Contains(LogLevel::kError, "B not found in ByName?"));
  EXPECT_EQ(database.systems().Count(), 2);
  database.BuildByName();
  EXPECT_FALSE(database.DeleteEntry(CollectionId::kSystems, 5));
  EXPECT_FALSE(database.DeleteEntry(CollectionId::kSystems, -1));
  EXPECT_EQ(database.systems().Count(), 2);
  EXPECT_TRUE(database.DeleteEntry(CollectionId::kSystems, 1));
  EXPECT_EQ(Uids(CollectionId::kSystems), "A");
}

TEST_F(DatabaseTest, AnEntryMissingFromSystemsIsLeftInByName) {
  Commit("A", 1);
  Commit("B", 2);
  Commit("C", 3);
  database.BuildByName();
  // Taken out of Systems behind the database's back, the entry stays listed by name.
  std::unique_ptr<SystemEntry> held = database.systems().Remove(1);
  database.SetDatabaseChanged(false);
  EXPECT_FALSE(database.DeleteEntry(CollectionId::kByName, 1));
  EXPECT_TRUE(log.Contains(LogLevel::kError, "B not found in Systems?"));
  EXPECT_FALSE(log.Contains(LogLevel::kInformation, "B removed from ByName"));
  EXPECT_EQ(Uids(CollectionId::kByName), "A,B,C");
  EXPECT_FALSE(database.DatabaseChanged());
  // The view goes first, since held destroys the entry at the end of this body and the view would
  // be left with a pointer to it.
  database.FreeByName();
}

TEST_F(DatabaseTest, FootprintMatchesTheHeapTheDatabaseHolds) {
  const std::uint32_t empty_free = platform.HeapTotalFree();
  {
    vx::testing::FakePlatform other;
    const std::uint32_t start = other.HeapTotalFree();
    {
      Database fresh(other, log);
      // An empty database already pays for its first array: 256 pointers of 4 bytes and 16 bytes
      // more, 1040 in all.
      EXPECT_EQ(start - other.HeapTotalFree(), 4u * 256 + 16);
      for (int i = 0; i < 300; ++i) {
        auto entry = fresh.NewDefaultEntry();
        entry->Score = i;
        entry->SetName(std::string(std::size_t(i % 20), 'x'));
        fresh.CommitEntry(entry);
      }
      // Three steps are needed for 300 entries: 256 grows to 272, 288 and then 304.
      EXPECT_EQ(fresh.systems().capacity(), 256 + 3 * 16) << "grows by 16 at a time";
      EXPECT_EQ(start - other.HeapTotalFree(), CollectionFootprint(fresh.systems()));
      // Built just before the scope ends, so the destructor has to return this array as well.
      fresh.BuildByName();
    }
    EXPECT_EQ(other.HeapTotalFree(), start) << "everything is returned at the end";
  }
  EXPECT_EQ(platform.HeapTotalFree(), empty_free);
}

TEST_F(DatabaseTest, TheCollectionHoldsAtMost16380Entries) {
  vx::testing::FakePlatform roomy;
  roomy.SetHeap(64u << 20);
  Database big(roomy, log);
  for (int i = 0; i < Systems::kMaxCount; ++i) {
    auto entry = big.NewDefaultEntry();
    entry->Score = i;
    ASSERT_TRUE(big.CommitEntry(entry));
  }
  // Steps of 16 from 256 reach 16368, and another full step would pass the limit, so the last one
  // adds only 12.
  EXPECT_EQ(big.systems().capacity(), Systems::kMaxCount);
  auto one_more = big.NewDefaultEntry();
  // No other entry has this score, so the refusal can only come from the full collection and not
  // from the duplicate check.
  one_more->Score = -1;
  one_more->SetUID("EXTRA");
  EXPECT_FALSE(big.CommitEntry(one_more));
  EXPECT_EQ(one_more, nullptr);
  EXPECT_TRUE(
      log.Contains(LogLevel::kError, "EXTRA rejected; the database is full (16380 systems)."));
  EXPECT_EQ(big.systems().Count(), Systems::kMaxCount);
}

TEST_F(DatabaseTest, CommitWithoutRoomToGrowIsRejected) {
  for (int i = 0; i < 256; ++i) Commit("F", i);
  // Created while memory is still plentiful, so that only the growth of the array can fail. The
  // 256 entries above fill the first array exactly.
  auto entry = Entry("LATE", 1000);
  platform.SetHeap(100);  // not enough for the next pointer array
  EXPECT_FALSE(database.CommitEntry(entry));
  EXPECT_TRUE(
      log.Contains(LogLevel::kError, "LATE rejected; no memory left to grow the database."));
  EXPECT_EQ(database.systems().Count(), 256);
}

}  // namespace
}  // namespace vx::database
