/*
 * Checks how a command line is cut into parameters and how switches and plain words are read back
 * from it. Each test builds a CommandLine from a list of strings or an argv array, then queries it
 * by switch letter or by 1-based position. The switch rules sit in a table, so a new one needs
 * just another row. Queries that find nothing give false, 0 or an empty string.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

CommandLine Line(std::vector<std::string> arguments) {
  return CommandLine::FromArguments(arguments);
}

// The value is compared even when present is false, so such a row must carry the 0 that
// SwitchValue returns for a switch it does not find.
struct SwitchCase {
  std::vector<std::string> arguments;
  char letter;
  bool present;
  std::int32_t value;
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, PresenceAndValue) {
  const SwitchCase& c = GetParam();
  const CommandLine line = Line(c.arguments);
  EXPECT_EQ(line.SwitchPresent(c.letter), c.present);
  EXPECT_EQ(line.SwitchValue(c.letter), c.value);
}

// A dollar sign starts a hexadecimal number: $1F is 1 * 16 + 15 = 31. The first matching switch
// decides even when it has no number, so -d ahead of -d4 yields 0 and not 4.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTest,
    ::testing::Values(SwitchCase{{"-quiet"}, 'q', true, 0},   // the rest is the value
                      SwitchCase{{"/D7"}, 'd', true, 7},      // slash and upper case
                      SwitchCase{{"-d7"}, 'D', true, 7},      // letter asked in upper case
                      SwitchCase{{"-d", "5"}, 'd', true, 0},  // value in the next word: none
                      SwitchCase{{"-d$1F"}, 'd', true, 31}, SwitchCase{{"-d$1f"}, 'd', true, 31},
                      SwitchCase{{"-d-3"}, 'd', true, -3}, SwitchCase{{"-d+3"}, 'd', true, 3},
                      SwitchCase{{"-d300"}, 'd', true, 300},
                      SwitchCase{{"-d2147483647"}, 'd', true, 2147483647},
                      SwitchCase{{"-d2147483648"}, 'd', true, 0},  // beyond 32 bits
                      SwitchCase{{"-d-2147483648"}, 'd', true, INT32_MIN},
                      SwitchCase{{"-d12x"}, 'd', true, 0},  // not wholly a number
                      SwitchCase{{"-d$"}, 'd', true, 0},
                      SwitchCase{{"-d9", "-d4"}, 'd', true, 9},  // the first one counts
                      SwitchCase{{"-x", "-d", "-d4"}, 'd', true, 0},
                      SwitchCase{{"d4"}, 'd', false, 0},  // no switch character
                      SwitchCase{{"-"}, 'd', false, 0},   // no letter
                      SwitchCase{{"-?"}, '?', true, 0}, SwitchCase{{"/H"}, 'h', true, 0},
                      SwitchCase{{"-\x84"}, '\x84', true, 0},  // CP437 bytes are not folded
                      SwitchCase{{"-\x8E"}, '\x84', false, 0}, SwitchCase{{}, 'i', false, 0}));

// A word after a switch is not taken as its value, so the 5 behind -d counts as the third plain
// word.
TEST(CommandLineTest, NonSwitchParameters) {
  const CommandLine line = Line({"-i", "first.ini", "/q", "second.ini", "-d", "5"});
  EXPECT_EQ(line.NonSwitchCount(), 3);
  EXPECT_EQ(line.NthNonSwitch(1), "first.ini");
  EXPECT_EQ(line.NthNonSwitch(2), "second.ini");
  EXPECT_EQ(line.NthNonSwitch(3), "5");
  EXPECT_EQ(line.NthNonSwitch(4), "");
  EXPECT_EQ(line.NthNonSwitch(0), "");
}

// The three strings yield four parameters: two from the first, two from the second and none from
// the empty one.
TEST(CommandLineTest, ArgumentsSplitAtBlanksLikeACommandTail) {
  const CommandLine line = Line({"-d 5", "  a\tb  ", ""});
  ASSERT_EQ(line.ParameterCount(), 4u);
  EXPECT_EQ(line.Parameter(1), "-d");
  EXPECT_EQ(line.Parameter(2), "5");
  EXPECT_EQ(line.Parameter(3), "a");
  EXPECT_EQ(line.Parameter(4), "b");
  EXPECT_EQ(line.Parameter(5), "");
  EXPECT_EQ(line.Parameter(0), "");
}

TEST(CommandLineTest, FromArgvSkipsTheProgramName) {
  const char* const argv[] = {"veloxtar", "-h", "db.ini"};
  const CommandLine line = CommandLine::FromArguments(3, argv);
  EXPECT_EQ(line.ParameterCount(), 2u);
  EXPECT_TRUE(line.SwitchPresent('h'));
  EXPECT_EQ(line.NthNonSwitch(1), "db.ini");
}

}  // namespace
}  // namespace vx
