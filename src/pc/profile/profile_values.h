// The value forms of profile files: numbers in decimal or hexadecimal, yes/no flags, clocks
// with their unit, and texts with quotes and byte escapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::pc::loader {

std::string Lower(std::string_view text);
std::string_view Trim(std::string_view text);
std::optional<int> HexDigit(char c);
// Decimal, or hexadecimal written 0x.. or ..h.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max);
std::optional<bool> ParseBool(std::string_view text);
// "4772727", "4772727 Hz", "4.77 MHz", "8MHz", "33.3 MHz", "750 kHz".
std::optional<std::uint64_t> ParseClock(std::string_view text);
// A text value: optional double quotes keep outer blanks; \xNN gives any byte, \\ a backslash.
// None, with the reason, when it is malformed or too long.
std::optional<std::string> ParseText(std::string_view text, std::string& reason);
// The offset of a key like text_e076 (prefix "text_", four hexadecimal digits).
std::optional<std::uint16_t> TextOffset(std::string_view name, std::string_view prefix);

}  // namespace vx::pc::loader
