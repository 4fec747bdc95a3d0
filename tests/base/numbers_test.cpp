/*
 * Pins down the edges of the number and text helpers: what unparsable input yields, how hex output
 * is padded and which characters change case.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace vx {
namespace {

struct ParseCase {
  const char* text;
  std::int32_t expected;
};

// A failed parse gives 0, so the result alone does not tell it from a real zero. Blanks may lead
// but not trail. Values out of range are not clamped or wrapped: "$80000000" is one past INT32_MAX
// and gives 0.
TEST(ParseSigned32, FollowsTheDecimalAndDollarHexRules) {
  const ParseCase cases[] = {
      {"7", 7},           {"  42", 42},
      {"+5", 5},          {"-5", -5},
      {"$1F", 31},        {"$ff", 255},
      {"-$10", -16},      {"", 0},
      {"   ", 0},         {"-", 0},
      {"$", 0},           {"12a", 0},
      {"5 ", 0},          {"2147483647", 2147483647},
      {"2147483648", 0},  {"-2147483648", INT32_MIN},
      {"-2147483649", 0}, {"$7FFFFFFF", INT32_MAX},
      {"$80000000", 0},   {"99999999999999999999", 0},
      {"300", 300},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSigned32(c.text), c.expected) << c.text;
}

TEST(FormatHex, PadsAndUsesUpperCase) {
  EXPECT_EQ(FormatHex(0x1ee4, 4), "1EE4");
  EXPECT_EQ(FormatHex(0xA, 4), "000A");
  EXPECT_EQ(FormatHex(0, 1), "0");
  EXPECT_EQ(FormatHex(0xA1B2C), "A1B2C");
}

TEST(Text, CutsAndFoldsOnlyAsciiLetters) {
  EXPECT_EQ(CutTo("abcdef", 3), "abc");
  EXPECT_EQ(CutTo("ab", 3), "ab");
  EXPECT_EQ(UpperAscii("cosmoTest\x81"), "COSMOTEST\x81");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("MemoryTest", "MEMORYTEST"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("MemoryTest", "MemoryTes"));
}

}  // namespace
}  // namespace vx
