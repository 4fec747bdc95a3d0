// Real numbers as the database file writes and reads them (processor clocks in MHz).
#pragma once

#include <string>
#include <string_view>

namespace vx {

// A decimal real: optional sign, digits, optional fraction, optional exponent. Anything else,
// or a value out of range, gives 0.
double ParseReal(std::string_view text);

// Fixed-point with 12 decimals, then trailing zeros, a trailing point and leading blanks
// removed (4.77 gives "4.77", 8 gives "8"). Magnitudes at or above ten million or at or below
// one ten-millionth are written with an exponent ("1.5E+07").
std::string FormatReal(double value);

}  // namespace vx
