/*
 * Checks a single entry: its defaults, the limits on its texts, its share of the heap and how two
 * entries are ordered. Most tests pass nullptr for the platform and look at the values alone. The
 * heap test passes a fake platform and follows its free memory as entries are made, changed,
 * copied and destroyed. The ordering test builds small entries with Timed and compares each pair
 * in both directions.
 */
#include "database/system_entry.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace vx::database {
namespace {

SystemEntry Timed(std::int32_t score, std::uint16_t total, std::uint16_t crc,
                  const char* name = "x") {
  SystemEntry entry(nullptr);
  entry.Score = score;
  // The other four times stay 0, so this one alone makes up the total that the comparison uses.
  entry.usecMemTest = total;
  entry.BIOSCRC16 = crc;
  entry.SetName(name);
  return entry;
}

TEST(SystemEntry, StartsWithTheDefaults) {
  const auto entry = NewDefaultEntry(nullptr);
  EXPECT_EQ(entry->UID(), "UID0");
  for (const std::string* text : {&entry->Name(), &entry->CPU(), &entry->VideoAdapter(),
                                  &entry->BIOSinfo(), &entry->Description(), &entry->Submitter()}) {
    EXPECT_EQ(*text, " ");
  }
  EXPECT_EQ(entry->usecMemTest + entry->usecMemEA + entry->usecOpcodes + entry->usecVidMem +
                entry->usec3DGames,
            0);
  EXPECT_EQ(entry->Score, 0);
  EXPECT_EQ(entry->CPUspeed, 0);
  EXPECT_EQ(entry->VideoSystem, 0);
  EXPECT_EQ(entry->BIOSdate, 19810812);
  EXPECT_EQ(entry->BIOSCRC16, 0);
  EXPECT_EQ(EntryFootprint(*entry), 120u);
}

TEST(SystemEntry, TextsAreNeverEmptyAndAtMost255) {
  SystemEntry entry(nullptr);
  entry.SetDescription("");
  EXPECT_EQ(entry.Description(), " ");
  entry.SetName(std::string(300, 'n'));
  EXPECT_EQ(entry.Name(), std::string(255, 'n'));
  entry.SetUID("");
  EXPECT_EQ(entry.UID(), " ");
  // The constructor must keep the same text limits as the setters. The numbers 1 to 6 all differ,
  // so two swapped arguments would show up in the checks below.
  const SystemEntry built(nullptr, "", 1, 2, 3, 4, 5, 6, "", std::string(256, 'c'), 4.77, 2, "", "",
                          19900101, 0x1EE4, "", "");
  EXPECT_EQ(built.UID(), " ");
  EXPECT_EQ(built.CPU().size(), 255u);
  EXPECT_EQ(built.usecMemTest, 1);
  EXPECT_EQ(built.usecMemEA, 2);
  EXPECT_EQ(built.usecOpcodes, 3);
  EXPECT_EQ(built.usecVidMem, 4);
  EXPECT_EQ(built.usec3DGames, 5);
  EXPECT_EQ(built.Score, 6);
}

TEST(SystemEntry, FootprintRoundsEachTextToEightByteBlocks) {
  const struct {
    std::size_t name_length;
    std::uint32_t footprint;
  } cases[] = {{1, 120}, {7, 120}, {8, 128}, {15, 128}, {16, 136}, {255, 368}};
  // A text counts as its length plus one, rounded up to a multiple of 8, and an entry with only
  // short texts takes 120. A name of 7 fills one block, 8 needs two (128), and 255 takes 256
  // bytes, 248 more than one block, which gives 368.
  for (const auto& c : cases) {
    SystemEntry entry(nullptr);
    entry.SetName(std::string(c.name_length, 'n'));
    EXPECT_EQ(entry.Footprint(), c.footprint) << c.name_length;
  }
}

TEST(SystemEntry, HeapHoldsWhatTheEntryHolds) {
  vx::testing::FakePlatform platform;
  const std::uint32_t start = platform.HeapTotalFree();
  {
    SystemEntry entry(&platform);
    EXPECT_EQ(platform.HeapTotalFree(), start - 120);
    // The 101 bytes round up to 104, which is 96 more than the single block counted before, so the
    // footprint grows from 120 to 216.
    entry.SetBIOSinfo(std::string(100, 'b'));
    EXPECT_EQ(platform.HeapTotalFree(), start - entry.Footprint());
    SystemEntry copy(entry);
    EXPECT_EQ(platform.HeapTotalFree(), start - 2 * entry.Footprint());
    // Assignment must give back the 216 bytes of the old contents and take 120 for the new ones;
    // the temporary's own share is gone by the next line.
    copy = SystemEntry(&platform);
    EXPECT_EQ(platform.HeapTotalFree(), start - entry.Footprint() - 120);
  }
  EXPECT_EQ(platform.HeapTotalFree(), start);
}

TEST(SystemEntry, TotalTimeWrapsInSixteenBits) {
  SystemEntry entry(nullptr);
  entry.usecMemTest = 60000;
  entry.usec3DGames = 6000;
  // 60000 + 6000 is 66000, and 66000 - 65536 leaves 464.
  EXPECT_EQ(TotalMicroseconds(entry), 464);
}

struct CompareCase {
  SystemEntry a;
  SystemEntry b;
  int by_speed;
  int by_name;
};

TEST(CompareEntries, OrdersBySpeedAndByName) {
  // In the Zebra and Abc rows the Scores run against the names, so a by_name result can't come
  // from the speed order by accident. Byte 0x81 would be negative as a signed char and sort before
  // z; here it must come after.
  const CompareCase cases[] = {
      {Timed(1, 50, 0), Timed(2, 10, 0), -1, -1},                 // lower Score first
      {Timed(-5, 50, 0), Timed(3, 10, 0), -1, -1},                // signed Scores
      {Timed(7, 500, 0), Timed(7, 100, 0), -1, -1},               // larger total time first
      {Timed(7, 100, 1), Timed(7, 100, 2), -1, -1},               // then the lower CRC
      {Timed(7, 100, 9, "A"), Timed(7, 100, 9, "B"), 0, -1},      // equal for speed
      {Timed(1, 1, 1, "Zebra"), Timed(0, 1, 1, "apple"), 1, -1},  // upper-case Z before a
      {Timed(1, 1, 1, "Abc"), Timed(0, 1, 1, "Abcd"), 1, -1},     // a prefix first
      {Timed(1, 1, 1, "\x81"), Timed(0, 1, 1, "z"), 1, 1},        // bytes are unsigned
      {Timed(3, 1, 1, "Same"), Timed(2, 1, 1, "Same"), 1, 1},     // equal names: by speed
      {Timed(60000, 60000, 5, "s"), Timed(60000, 60000, 5, "s"), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareBySpeed(c.a, c.b), c.by_speed) << c.a.Name() << " " << c.b.Name();
    // Swapping the arguments must flip the sign exactly, so the results have to be -1, 0 or 1 and
    // not just some negative or positive number. A sort needs this symmetry.
    EXPECT_EQ(CompareBySpeed(c.b, c.a), -c.by_speed);
    EXPECT_EQ(CompareByName(c.a, c.b), c.by_name) << c.a.Name() << " " << c.b.Name();
    EXPECT_EQ(CompareByName(c.b, c.a), -c.by_name);
  }
}

TEST(VideoSystemName, NamesTheFiveSystems) {
  // Values outside 1 to 5 must give an empty name; 0 is what a default entry holds.
  const char* expected[] = {"", "MDA", "CGA", "EGA", "MCGA", "VGA", "", ""};
  for (std::uint8_t i = 0; i < 8; ++i) EXPECT_EQ(VideoSystemName(i), expected[i]);
}

}  // namespace
}  // namespace vx::database
