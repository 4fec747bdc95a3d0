// How the database file turns values into fields and fields into values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::database {

// Cut to 12 characters, then a signed 32-bit decimal (or "$" hexadecimal); else 0.
std::int32_t ReadDecimal(std::string_view value);
// "$" dropped in front, "H"/"h" at the end; upper-case hex digits only, else 65535; empty 0.
std::uint16_t ReadHex16(std::string_view value);
// The text before the first blank, cut to 79 characters, as a decimal real; else 0.
double ReadCpuSpeed(std::string_view value);
// The index 1 to 5 of a video-system name (upper-cased a-z), or none.
std::optional<std::uint8_t> ReadVideoSystem(std::string_view value);

// The real in the file's notation, without the " MHz" that the database file adds.
std::string FormatCpuSpeed(double mhz);

}  // namespace vx::database
