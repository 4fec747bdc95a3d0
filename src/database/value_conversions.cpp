/*
 * Turns the text values of the database file into numbers and the clock speed back into text, with
 * a fixed fallback instead of an error for text that does not fit.
 */
#include "database/value_conversions.h"

#include <algorithm>

#include "base/numbers.h"
#include "base/real_number.h"
#include "base/text.h"
#include "database/system_entry.h"

namespace vx::database {

std::int32_t ReadDecimal(std::string_view value) {
  return ParseSigned32(value.substr(0, std::min<std::size_t>(value.size(), 12)));
}

std::uint16_t ReadHex16(std::string_view value) {
  if (!value.empty() && value.front() == '$') value.remove_prefix(1);
  if (!value.empty() && (value.back() == 'H' || value.back() == 'h')) value.remove_suffix(1);
  std::uint32_t number = 0;
  for (const char c : value) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return 0xFFFF;
    // Longer numbers wrap and the final cast keeps the last four digits, so "$12345" gives 2345h.
    number = number * 16 + std::uint32_t(digit);
  }
  return std::uint16_t(number);
}

double ReadCpuSpeed(std::string_view value) {
  const std::size_t blank = value.find(' ');
  // Drops the unit: "4.77 MHz" leaves "4.77".
  if (blank != std::string_view::npos) value = value.substr(0, blank);
  return ParseReal(value.substr(0, std::min<std::size_t>(value.size(), 79)));
}

std::optional<std::uint8_t> ReadVideoSystem(std::string_view value) {
  const std::string upper = UpperAscii(value);
  // Starts at 1, so index 0, which stands for not determined, is never a result.
  for (std::uint8_t index = 1; index < kVideoSystemNames.size(); ++index) {
    if (upper == kVideoSystemNames[index]) return index;
  }
  return std::nullopt;
}

std::string FormatCpuSpeed(double mhz) { return FormatReal(mhz); }

}  // namespace vx::database
