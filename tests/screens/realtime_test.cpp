#include "screens/realtime.h"

#include <gtest/gtest.h>

#include "screens/panels.h"
#include "screens_fixture.h"

namespace vx::screens {
namespace {

using test::ScreensFixture;
using test::Timings;

TEST(TimingDistance, SumsTheDifferencesOfTheFiveTimingsOnly) {
  database::SystemEntry a(nullptr);
  database::SystemEntry b(nullptr);
  EXPECT_EQ(TimingDistance(a, b), 0);
  a.usecMemTest = 10;
  b.usecMemEA = 20;
  a.usecOpcodes = 5;
  b.usecOpcodes = 8;
  b.Score = 1000;
  b.BIOSCRC16 = 7;
  EXPECT_EQ(TimingDistance(a, b), 10 + 20 + 3);
  EXPECT_EQ(TimingDistance(b, a), 33);
  a = database::SystemEntry(nullptr);
  a.usecMemTest = a.usecMemEA = a.usecOpcodes = a.usecVidMem = a.usec3DGames = 65535;
  EXPECT_EQ(TimingDistance(a, database::SystemEntry(nullptr)), kMaxTimingDistance);
}

// Entries A to E with Scores 10 to 50; the live profile's timings decide among neighbours.
class FindMatchTest : public ::testing::Test {
 protected:
  FindMatchTest() {
    f.Add("A", 10, {100, 100, 100, 100, 100});
    f.Add("B", 20, {200, 100, 100, 100, 100});
    f.Add("C", 30, {300, 100, 100, 100, 100});
    f.Add("D", 40, {400, 100, 100, 100, 100});
    f.Add("E", 50, {500, 100, 100, 100, 100});
  }
  int Match(std::int32_t score, std::uint16_t mem_test, std::uint8_t distance,
            std::uint16_t crc = 2) {
    database::SystemEntry live(nullptr);
    live.Score = score;
    live.usecMemTest = mem_test;
    live.usecMemEA = live.usecOpcodes = live.usecVidMem = live.usec3DGames = 100;
    live.BIOSCRC16 = crc;
    return FindMatch(f.database.systems(), live, distance);
  }
  ScreensFixture f;
};

TEST_F(FindMatchTest, AnEqualEntryIsShownWhateverItsNeighboursTimings) {
  // Score 30, total 700 and CRC 1 equal C; the neighbour D has the nearer timings.
  EXPECT_EQ(Match(30, 400 - 100, 2, 1), 2);
}

TEST_F(FindMatchTest, TheNearestByTimingsAmongTheNeighbours) {
  EXPECT_EQ(Match(35, 390, 2), 3);  // inserted before D; D is nearest
  EXPECT_EQ(Match(35, 390, 0), 3);  // only the insertion position
  EXPECT_EQ(Match(35, 120, 1), 2);  // C and D searched; A is nearer but out of reach
  EXPECT_EQ(Match(35, 120, 3), 0);
}

TEST_F(FindMatchTest, SlowerThanEveryEntryLooksFromTheStart) {
  EXPECT_EQ(Match(1, 310, 1), 1);
  EXPECT_EQ(Match(1, 310, 2), 2);
}

TEST_F(FindMatchTest, TiesGoToTheLowerIndex) { EXPECT_EQ(Match(35, 350, 2), 2); }

TEST_F(FindMatchTest, FasterThanEveryEntryWithDistanceZeroShowsTheFastest) {
  EXPECT_EQ(Match(100, 100, 0), 4);
  EXPECT_EQ(Match(100, 600, 2), 4);
}

TEST(RealtimeScreen, PassesUntilEscWithTheMatchInTheMiddleOfThreeNames) {
  ScreensFixture f;
  f.Add("Slow", 10, {1000, 1000, 1000, 1000, 1000});
  f.Add("Middle", 20, {500, 500, 500, 500, 500});
  f.Add("Fast", 30, {100, 100, 100, 100, 100});
  f.Keys({'x', toolkit::kKeyEsc});
  int passes = 0;
  RealtimeScreen(f.toolkit, f.database, 2, [&](database::SystemEntry& live) {
    ++passes;
    live.Score = passes == 1 ? 19 : 29;
    const std::uint16_t base = passes == 1 ? 500 : 100;
    live.usecMemTest = static_cast<std::uint16_t>(base + 10);
    live.usecMemEA = live.usecOpcodes = live.usecVidMem = live.usec3DGames = base;
  });
  // The keys are read after the first and the second pass.
  EXPECT_EQ(passes, 2);
  ASSERT_EQ(f.screens.size(), 2u);
  const std::string& first = f.screens[0];
  EXPECT_NE(first.find("The current system..."), std::string::npos);
  EXPECT_NE(first.find("SCORE: 19"), std::string::npos);
  EXPECT_NE(first.find("...most closely matches the following entry in the database:"),
            std::string::npos);
  EXPECT_NE(first.find("Matched system detail:"), std::string::npos);
  // On 25 rows the list holds rows 6 to 8, the match in the middle.
  auto row = [](const std::string& screen, int number) {
    std::size_t at = 0;
    for (int i = 1; i < number; ++i) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
  };
  EXPECT_NE(row(first, 6).find("Slow"), std::string::npos);
  EXPECT_NE(row(first, 7).find("Middle"), std::string::npos);
  EXPECT_NE(row(first, 8).find("Fast"), std::string::npos);
  EXPECT_NE(row(first, 11).find("SCORE: 20"), std::string::npos);
  // Next to the end the window keeps the last screenful full.
  EXPECT_NE(f.screens[1].find("SCORE: 29"), std::string::npos);
  EXPECT_NE(row(f.screens[1], 8).find("Fast"), std::string::npos);
  EXPECT_NE(row(f.screens[1], 11).find("SCORE: 30"), std::string::npos);
  EXPECT_EQ(row(first, 25).rfind(kRealtimeHint, 0), 0u);
  EXPECT_EQ(f.database.systems().Count(), 3);
  EXPECT_FALSE(f.database.DatabaseChanged());
}

class RealtimeRows : public ::testing::TestWithParam<int> {};

TEST_P(RealtimeRows, LayoutFollowsTheScreenHeight) {
  const int rows = GetParam();
  ScreensFixture f(rows);
  for (int i = 0; i < 40; ++i) f.Add("Entry" + std::to_string(i), 10 * (i + 1));
  f.Keys({toolkit::kKeyEsc});
  RealtimeScreen(f.toolkit, f.database, 2, [](database::SystemEntry& live) {
    live.Score = 210;  // equal to Entry20
    live.usecMemTest = live.usecMemEA = live.usecOpcodes = live.usecVidMem = live.usec3DGames = 100;
    live.BIOSCRC16 = 1;
  });
  // The list's box runs from row 5 to R - 16, the detail panel from R - 15 to R - 1.
  EXPECT_EQ(f.Text(rows - 15, 1, 1), "\xC9");
  EXPECT_EQ(f.Text(rows - 1, 80, 1), "\xBC");
  EXPECT_EQ(f.Trimmed(rows), std::string(kRealtimeHint));
  const int n = rows - 16 - 5 - 2;
  const int shown_at = 6 + 20 - FirstListed(20, 40, n);
  EXPECT_NE(f.Text(shown_at).find("Entry20"), std::string::npos) << f.Screen();
  EXPECT_EQ(f.Attribute(38, shown_at), f.toolkit.colour(toolkit::Role::kSelection));
}

INSTANTIATE_TEST_SUITE_P(Heights, RealtimeRows, ::testing::Values(25, 43, 50));

}  // namespace
}  // namespace vx::screens
