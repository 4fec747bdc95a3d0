// Texts are byte strings in code page 437. These helpers enforce the length limits that the
// records and parameters state, and fold case the way the program does (A-Z only).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

// The longest text any field or parameter may hold.
inline constexpr std::size_t kMaxText = 255;

// The text cut to at most `limit` bytes; longer input is cut, never refused.
std::string CutTo(std::string_view text, std::size_t limit = kMaxText);

// Letters a-z become A-Z; every other byte, CP437 letters included, stays as it is.
std::string UpperAscii(std::string_view text);
char UpperAscii(char byte);

// Letters A-Z become a-z; every other byte stays as it is.
char LowerAscii(char byte);

// True when the bytes are equal after folding a-z to upper case.
bool EqualsIgnoringAsciiCase(std::string_view left, std::string_view right);

}  // namespace vx
