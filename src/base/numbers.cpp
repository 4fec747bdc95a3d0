/*
 * Converts between text and integers, with 0 standing for unreadable input, so a caller cannot
 * tell a bad number from a real zero.
 */
#include "base/numbers.h"

#include <cstdio>

namespace vx {

namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // A letter in a decimal number ends up here as 10 or more and is refused like any other stray
  // byte.
  return value < base ? value : -1;
}

}  // namespace

std::int32_t ParseSigned32(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  }
  if (at == text.size()) return 0;
  std::int64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) return 0;
    magnitude = magnitude * base + digit;
    // Checking after each digit keeps the 64-bit sum from overflowing on long input. 2147483648
    // itself may pass, since with a minus sign it is valid; without one the range check below
    // refuses it.
    if (magnitude > 0x80000000LL) return 0;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<std::int32_t>(value);
}

std::string FormatDecimal(std::int64_t value) { return std::to_string(value); }

std::string FormatHex(std::uint32_t value, int min_digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", min_digits, static_cast<unsigned>(value));
  return buffer;
}

}  // namespace vx
