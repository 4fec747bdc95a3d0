/*
 * Cuts byte strings to a length and folds ASCII case by plain range tests, so the result does not
 * depend on the C locale.
 */
#include "base/text.h"

#include <algorithm>

namespace vx {

std::string CutTo(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, std::min(limit, text.size())));
}

char UpperAscii(char byte) { return (byte >= 'a' && byte <= 'z') ? char(byte - 'a' + 'A') : byte; }

char LowerAscii(char byte) { return (byte >= 'A' && byte <= 'Z') ? char(byte - 'A' + 'a') : byte; }

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& byte : upper) byte = UpperAscii(byte);
  return upper;
}

bool EqualsIgnoringAsciiCase(std::string_view left, std::string_view right) {
  // The sizes must be compared first, because this form of std::equal reads as many bytes from the
  // right text as the left one has.
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
}

}  // namespace vx
