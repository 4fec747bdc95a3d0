/*
 * Checks the comparison of two systems from its parts up to the whole screen. CompareBanner words
 * the verdict, BetterMask tells which values of one entry beat the other's, and CompareKey moves
 * the selections in a CompareState; these three are tested without a display. The last test runs
 * CompareSystems with queued keys and finds the same verdict and marks on the painted rows.
 */
#include "screens/compare.h"

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace vx::screens {
namespace {

using test::ScreensFixture;

// The defaults give two entries the same time and CRC, so a test that passes only Scores varies
// nothing but the Score.
database::SystemEntry Entry(std::int32_t score, std::uint16_t mem_test = 100,
                            std::uint16_t crc = 1) {
  database::SystemEntry e(nullptr);
  e.Score = score;
  e.usecMemTest = mem_test;
  e.BIOSCRC16 = crc;
  return e;
}

// The arrows point to the faster half: down when the lower entry wins, up when the upper one does.
const std::string kDown(10, '\x19');
const std::string kUp(10, '\x18');

// The name becomes part of the test's name, so gtest needs it unique and made of letters, digits
// or underscores.
struct BannerCase {
  const char* name;
  std::int32_t upper_score;
  std::int32_t lower_score;
  std::string banner;
};

class CompareBannerTest : public ::testing::TestWithParam<BannerCase> {};

TEST_P(CompareBannerTest, SaysWhichIsFasterAndByHowMuch) {
  const BannerCase& c = GetParam();
  EXPECT_EQ(CompareBanner(Entry(c.upper_score), Entry(c.lower_score)), c.banner);
}

// The ratio is the larger Score over the smaller, whichever half holds it: 2350 / 1000 gives
// 2.35x. The "Huge" case divides the largest 32-bit Score by 1, so the text must have room for ten
// digits before the point.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, CompareBannerTest,
    ::testing::Values(
        BannerCase{
            "Same", 1000, 1000,
            "      " + std::string(10, '\xC4') + "  Same  " + std::string(10, '\xC4') + "      "},
        BannerCase{"LowerFaster", 1000, 1500, "  " + kDown + " 1.50x Faster " + kDown + "  "},
        BannerCase{"LowerFasterStill", 1000, 2350, "  " + kDown + " 2.35x Faster " + kDown + "  "},
        BannerCase{"UpperFaster", 1500, 1000, "  " + kUp + " 1.50x Faster " + kUp + "  "},
        BannerCase{"Huge", 1, 2147483647, "  " + kDown + " 2147483647.00x Faster " + kDown + "  "},
        // A Score of 0 or below gives no ratio, only the direction.
        BannerCase{"SlowerHasNoScore", 0, 50, "  " + kDown + " Faster " + kDown + "  "},
        BannerCase{"Negative", 20, -5, "  " + kUp + " Faster " + kUp + "  "}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(CompareBanner, SameScoreTotalAndCrcIsSameWhateverTheNames) {
  database::SystemEntry a = Entry(500, 321, 9);
  database::SystemEntry b = Entry(500, 321, 9);
  a.SetName("One");
  b.SetName("Other");
  EXPECT_NE(CompareBanner(a, b).find("Same"), std::string::npos);
  // Equal Scores but a larger total time: the ratio is 1.00 and the other is faster.
  EXPECT_EQ(CompareBanner(Entry(500, 400), Entry(500, 300)),
            "  " + kDown + " 1.00x Faster " + kDown + "  ");
}

// A higher Score is better, but a lower time is. The totals are 100 + 50 + 90 = 240 for a and 200
// + 50 + 80 = 330 for b, so a wins the total although b wins Opcodes. The equal MemEA of 50 sets
// no bit on either side.
TEST(BetterMask, MarksOnlyStrictlyBetterValues) {
  database::SystemEntry a = Entry(10, 100);
  database::SystemEntry b = Entry(5, 200);
  a.usecMemEA = 50;
  b.usecMemEA = 50;
  a.usecOpcodes = 90;
  b.usecOpcodes = 80;
  EXPECT_EQ(BetterMask(a, b), kBetterScore | kBetterMemTest | kBetterTotal);
  EXPECT_EQ(BetterMask(b, a), kBetterOpcodes);
  EXPECT_EQ(BetterMask(a, a), 0);
  a.usecVidMem = 1;
  b.usec3DGames = 1;
  EXPECT_EQ(BetterMask(b, a) & (kBetterVidMem | kBetter3DGames), kBetterVidMem);
}

// The result tells whether to stay on the screen: Up at index 0 moves nothing and still returns
// true, while Esc returns false. With a half of 11 rows PgDn moves by 9, the rows inside the
// frame.
TEST(CompareKey, MovesTheActiveHalfOnlyAndClamps) {
  CompareState state;
  const int count = 20;
  const int half = 11;
  EXPECT_TRUE(CompareKey(state, toolkit::kKeyUp, count, half));
  EXPECT_EQ(state.selected[0], 0);
  CompareKey(state, toolkit::kKeyPgDn, count, half);
  EXPECT_EQ(state.selected[0], 9);
  CompareKey(state, toolkit::kKeyTab, count, half);
  EXPECT_EQ(state.active, 1);
  CompareKey(state, toolkit::kKeyEnd, count, half);
  CompareKey(state, toolkit::kKeyDown, count, half);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // type and the braces.
  EXPECT_EQ(state.selected, (std::array<int, 2>{9, 19}));
  CompareKey(state, 'm', count, half);
  CompareKey(state, toolkit::kKeyTab, count, half);
  CompareKey(state, toolkit::kKeyHome, count, half);
  EXPECT_EQ(state.selected, (std::array<int, 2>{0, 19}));
  EXPECT_FALSE(CompareKey(state, toolkit::kKeyEsc, count, half));
}

TEST(CompareSystems, OpensOnTheFirstEntryTwiceAndMarksTheBetterSide) {
  ScreensFixture f;
  f.Add("Alpha", 1000, {300, 100, 100, 100, 100});
  f.Add("Beta", 1500, {200, 100, 100, 100, 100});
  f.database.BuildByName();
  f.Keys({toolkit::kKeyTab, toolkit::kKeyDown, toolkit::kKeyEsc});
  const EntryList list = *f.database.by_name();
  CompareSystems(f.toolkit, list);
  ASSERT_EQ(f.screens.size(), 3u);
  // Rows are separated by newlines, so number - 1 steps past a newline lead to the start of the
  // row wanted.
  auto row = [](const std::string& screen, int number) {
    std::size_t at = 0;
    for (int i = 1; i < number; ++i) at = screen.find('\n', at) + 1;
    return screen.substr(at, 80);
  };
  // Row 12 holds the banner; the upper half rows 1 to 11, the lower 13 to 24.
  EXPECT_NE(row(f.screens[0], 12).find("  Same  "), std::string::npos);
  EXPECT_EQ(row(f.screens[0], 1)[0], '\xC9');
  EXPECT_EQ(row(f.screens[0], 13)[0], '\xDA');
  EXPECT_EQ(row(f.screens[0], 25).rfind(kCompareHint, 0), 0u);
  // TAB moves only the double frame.
  EXPECT_EQ(row(f.screens[1], 1)[0], '\xDA');
  EXPECT_EQ(row(f.screens[1], 13)[0], '\xC9');
  EXPECT_NE(row(f.screens[1], 12).find("  Same  "), std::string::npos);
  EXPECT_NE(row(f.screens[2], 12).find(" 1.50x Faster "), std::string::npos);
  EXPECT_EQ(row(f.screens[2], 12).find('\x18'), std::string::npos);
  // The value begins at column 51: the frame is at 41 and the label takes nine columns from 42.
  // The attribute checks below therefore look at column 51.
  EXPECT_EQ(row(f.screens[2], 14).substr(40, 20), "\xBASCORE:   1500      ");
  // The lower side is better in Score, MemTest and Total; the upper in nothing.
  const std::uint8_t emphasis = f.toolkit.colour(toolkit::Role::kEmphasis);
  const std::uint8_t item = f.toolkit.colour(toolkit::Role::kItem);
  EXPECT_EQ(f.Attribute(51, 14), emphasis);
  EXPECT_EQ(f.Attribute(51, 15), emphasis);
  EXPECT_EQ(f.Attribute(51, 16), item);
  EXPECT_EQ(f.Attribute(51, 20), emphasis);
  // Rows 2 to 8 are the upper half's Score, five times and Total.
  for (int r = 2; r <= 8; ++r) EXPECT_EQ(f.Attribute(51, r), item) << r;
  EXPECT_EQ(f.Trimmed(15, 42, 38), "MemTest: 200 \xE6sec");
  EXPECT_EQ(f.Trimmed(21, 42, 38), "CPU:");
  EXPECT_EQ(f.Trimmed(22, 42, 38), "Video Adapter:");
}

}  // namespace
}  // namespace vx::screens
