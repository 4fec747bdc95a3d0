// Number conversions shared by the command line and the database file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Reads a signed 32-bit number: leading blanks skipped, an optional "+" or "-", then decimal
// digits, or "$" and hexadecimal digits of either case. Anything else after that, an empty
// number, or a value beyond the signed 32-bit range gives 0.
std::int32_t ParseSigned32(std::string_view text);

// Plain decimal with a "-" for negatives, no leading zeros or blanks.
std::string FormatDecimal(std::int64_t value);

// Upper-case hexadecimal, padded with leading zeros to at least `min_digits`.
std::string FormatHex(std::uint32_t value, int min_digits = 1);

}  // namespace vx
