// Code page 437 as Unicode: the one table of all 256 glyphs the PC shows, control-code
// pictures included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vx::pc {

extern const std::array<char32_t, 256> kCp437Glyphs;

// The glyph of a character as UTF-8.
std::string Cp437ToUtf8(std::uint8_t character);
// A code point's character in code page 437, when it has one. Plain ASCII maps to itself, and
// so do the control codes, which are not glyph lookups here.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point);
// UTF-8 encoding of one code point.
std::string EncodeUtf8(char32_t code_point);

}  // namespace vx::pc
