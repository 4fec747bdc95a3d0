/*
 * Tables of text and expected values fix how the database's fields turn into numbers and back. The
 * readers signal unusable text through their result, 0, 0xFFFF or an empty optional depending on
 * the reader. The last test runs the formatter's output through the speed reader, so both must
 * keep agreeing on the number syntax.
 */
#include "database/value_conversions.h"

#include <gtest/gtest.h>

#include "base/real_number.h"

namespace vx::database {
namespace {

TEST(ReadDecimal, CutsTo12CharactersFirst) {
  const struct {
    const char* value;
    std::int32_t number;
  } cases[] = {
      {"1234", 1234},
      {"-17", -17},
      {"+8", 8},
      {"$1F", 31},
      {"  42", 42},
      {"abc", 0},
      {"", 0},
      {"12 ", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", 0},
      {"000000000012", 12},
      {"0000000000123", 12},  // the 13th character is cut away
      {"          77", 77},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.value), c.number) << c.value;
}

// A bad digit gives 0xFFFF, which a genuine FFFF gives too, so a caller cannot tell them apart.
// Longer numbers keep their low 16 bits: 12345 becomes 0x2345.
TEST(ReadHex16, TakesUpperCaseDigitsWithOptionalMarks) {
  const struct {
    const char* value;
    std::uint16_t number;
  } cases[] = {
      {"1EE4", 0x1EE4},
      {"$1EE4", 0x1EE4},
      {"1EE4H", 0x1EE4},
      {"1EE4h", 0x1EE4},
      {"$1EE4H", 0x1EE4},
      {"1ee4", 0xFFFF},
      {"1EE4 ", 0xFFFF},
      {"G", 0xFFFF},
      {"", 0},
      {"$", 0},
      {"H", 0},
      {"12345", 0x2345},
      {"FFFFFFFFF", 0xFFFF},
      {"0000", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadHex16(c.value), c.number) << c.value;
}

TEST(ReadCpuSpeed, ReadsTheTextBeforeTheFirstBlank) {
  const struct {
    const char* value;
    double mhz;
  } cases[] = {
      {"4.77 MHz", 4.77}, {"4.77", 4.77}, {"8", 8},    {"fast", 0}, {"", 0},      {"2.5E1 MHz", 25},
      {"1e-3", 0.001},    {"-3.5", -3.5}, {"4.", 0},   {".5", 0},   {"4,77", 0},  {"1e999", 0},
      {"inf", 0},         {"nan", 0},     {"0x10", 0}, {"+7", 7},   {"12MHz", 0}, {" 4.77", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReadCpuSpeed(c.value), c.mhz) << c.value;
  // 78 zeros and "12" make 80 characters; the cut drops the "2" and leaves 1.
  EXPECT_DOUBLE_EQ(ReadCpuSpeed(std::string(78, '0') + "12"), 1) << "cut to 79 characters";
}

TEST(ReadVideoSystem, MatchesTheNamesInAnyCase) {
  EXPECT_EQ(ReadVideoSystem("MDA"), 1);
  EXPECT_EQ(ReadVideoSystem("cga"), 2);
  EXPECT_EQ(ReadVideoSystem("Ega"), 3);
  EXPECT_EQ(ReadVideoSystem("mcga"), 4);
  EXPECT_EQ(ReadVideoSystem("VGA"), 5);
  EXPECT_EQ(ReadVideoSystem("SVGA"), std::nullopt);
  EXPECT_EQ(ReadVideoSystem(""), std::nullopt);
  EXPECT_EQ(ReadVideoSystem("VGA "), std::nullopt);
}

// From 1e7 upwards the text has an exponent, while 9999999 stays plain; at the small end 2e-7 is
// still plain and 1e-7 is not.
TEST(FormatCpuSpeed, TrimsTheTwelveDecimals) {
  const struct {
    double mhz;
    const char* text;
  } cases[] = {
      {4.77, "4.77"},
      {8, "8"},
      {0, "0"},
      {33.333333, "33.333333"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {9999999, "9999999"},
      {1e7, "1E+07"},
      {1.5e7, "1.5E+07"},
      {1e-7, "1E-07"},
      {2e-7, "0.0000002"},
      {123.000000000001, "123.000000000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCpuSpeed(c.mhz), c.text) << c.mhz;
}

TEST(FormatCpuSpeed, ReadsBackAsTheSameNumber) {
  // 1.5e7 takes the exponent form through the reader as well.
  for (const double mhz : {4.77, 4.7727, 8.0, 12.5, 33.0, 66.666, 0.001, 1.5e7, 123456.789}) {
    EXPECT_DOUBLE_EQ(ReadCpuSpeed(FormatCpuSpeed(mhz) + " MHz"), mhz) << mhz;
  }
}

}  // namespace
}  // namespace vx::database
