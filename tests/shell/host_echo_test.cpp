/*
 * Checks the conversion of CP437 bytes to UTF-8 and the stream that echoes program output to the
 * host. The echo turns a carriage return followed by a line feed into one newline, so it must hold
 * a carriage return back until the next byte, Flush or a later write settles it.
 */
#include "shell/host_echo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx {
namespace {

// Control codes come out as the glyphs of the character set: 0x01 is a face, and 0x00 is a blank.
TEST(Cp437ToUtf8Test, CharacterGenerator) {
  struct {
    unsigned char byte;
    const char* utf8;
  } const cases[] = {{0x41, "A"},
                     {0xE6, "\xC2\xB5"},
                     {0x00, " "},
                     {0x01, "\xE2\x98\xBA"},
                     {0x7F, "\xE2\x8C\x82"},
                     {0x80, "\xC3\x87"},
                     {0xB0, "\xE2\x96\x91"},
                     {0xC4, "\xE2\x94\x80"},
                     {0xDB, "\xE2\x96\x88"},
                     {0xE1, "\xC3\x9F"},
                     {0xF8, "\xC2\xB0"},
                     {0xFF, "\xC2\xA0"}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << int(c.byte);
}

TEST(Cp437ToUtf8Test, EveryByteHasAValidGlyph) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view utf8 = Cp437ToUtf8(static_cast<unsigned char>(byte));
    ASSERT_FALSE(utf8.empty()) << byte;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    // The lead byte tells how many bytes a UTF-8 sequence has, so a glyph with a byte too many or
    // too few, or two characters in one entry, fails.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(utf8.size(), length) << byte;
  }
}

// In "x\r\r\n" the first carriage return is passed on, and the second joins the line feed, leaving
// "x\r\n".
TEST(HostEchoTest, LineEndsAndOverwrittenLines) {
  struct {
    std::vector<std::string> writes;
    const char* shown;
  } const cases[] = {
      {{"Memory: 12 \xE6s\r\n"}, "Memory: 12 \xC2\xB5s\n"},
      {{"a\r", "\nb"}, "a\nb"},  // a line end split across writes
      {{"\rIteration #0001", "\rIteration #0002"}, "\rIteration #0001\rIteration #0002"},
      {{"x\n"}, "x\n"},
      {{"x\r\r\n"}, "x\r\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    {
      // The inner block destroys the echo before the output is compared.
      HostEcho echo(out);
      for (const std::string& text : c.writes) echo.Write(text);
    }
    EXPECT_EQ(out.str(), c.shown);
  }
}

TEST(HostEchoTest, FlushSendsAWaitingCarriageReturn) {
  std::ostringstream out;
  HostEcho echo(out);
  echo.Write("3967 \r");
  EXPECT_EQ(out.str(), "3967 ");
  echo.Flush();
  EXPECT_EQ(out.str(), "3967 \r");
}

}  // namespace
}  // namespace vx
