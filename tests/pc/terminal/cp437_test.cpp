/*
 * Checks the code page 437 glyph table and the conversions around it: character to UTF-8, Unicode
 * back to character, and the UTF-8 encoder itself. Picked characters are compared with fixed
 * glyphs first. Loops over the table then look for duplicates and for glyphs that do not lead back
 * to their character.
 */
#include "pc/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace vx::pc {
namespace {

struct GlyphCase {
  std::uint8_t character;
  char32_t glyph;
  const char* utf8;
};

class Cp437Glyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437Glyphs, ShowsTheRightCharacter) {
  EXPECT_EQ(kCp437Glyphs[GetParam().character], GetParam().glyph);
  EXPECT_EQ(Cp437ToUtf8(GetParam().character), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cp437Glyphs,
    ::testing::Values(GlyphCase{0x00, U' ', " "}, GlyphCase{0x01, U'\u263A', "\u263A"},
                      GlyphCase{0x07, U'\u2022', "\u2022"}, GlyphCase{0x18, U'\u2191', "\u2191"},
                      GlyphCase{0x19, U'\u2193', "\u2193"}, GlyphCase{'A', U'A', "A"},
                      GlyphCase{'~', U'~', "~"}, GlyphCase{0x7F, U'\u2302', "\u2302"},
                      GlyphCase{0x80, U'\u00C7', "\u00C7"}, GlyphCase{0x9B, U'\u00A2', "\u00A2"},
                      GlyphCase{0xB0, U'\u2591', "\u2591"}, GlyphCase{0xB3, U'\u2502', "\u2502"},
                      GlyphCase{0xBA, U'\u2551', "\u2551"}, GlyphCase{0xC4, U'\u2500', "\u2500"},
                      GlyphCase{0xC9, U'\u2554', "\u2554"}, GlyphCase{0xCD, U'\u2550', "\u2550"},
                      GlyphCase{0xDA, U'\u250C', "\u250C"}, GlyphCase{0xDB, U'\u2588', "\u2588"},
                      GlyphCase{0xE1, U'\u00DF', "\u00DF"}, GlyphCase{0xE6, U'\u00B5', "\u00B5"},
                      GlyphCase{0xF9, U'\u2219', "\u2219"}, GlyphCase{0xFE, U'\u25A0', "\u25A0"},
                      GlyphCase{0xFF, U'\u00A0', "\u00A0"}));

TEST(Cp437Table, PrintableAsciiIsItselfAndEveryOtherGlyphIsDistinct) {
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(kCp437Glyphs[c], static_cast<char32_t>(c));
  std::set<char32_t> seen;
  // Starting at 1 leaves out the other blank. FFh stays in the loop, because its glyph is the
  // no-break space U+00A0, which differs from U+0020.
  for (int c = 1; c < 256; ++c) {
    if (c == 0x20) continue;  // the blank, shared with 00h
    EXPECT_TRUE(seen.insert(kCp437Glyphs[c]).second) << "character " << c;
  }
}

TEST(Cp437Table, EveryGlyphFindsItsCharacterBack) {
  for (int c = 0x80; c < 256; ++c) {
    EXPECT_EQ(Cp437FromUnicode(kCp437Glyphs[c]), c) << c;
  }
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), std::nullopt);  // the euro is not in the code page
  EXPECT_EQ(Cp437FromUnicode(U'a'), 'a');
}

// There is one case for each encoded length, from one to four bytes. U+00E9 splits into the bits
// 00011 and 101001, which gives C0h + 03h = C3h and 80h + 29h = A9h.
TEST(Utf8, EncodesEveryLength) {
  EXPECT_EQ(EncodeUtf8(U'a'), "a");
  EXPECT_EQ(EncodeUtf8(U'\u00E9'), "\xC3\xA9");
  EXPECT_EQ(EncodeUtf8(U'\u2554'), "\xE2\x95\x94");
  EXPECT_EQ(EncodeUtf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace vx::pc
