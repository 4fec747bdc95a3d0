/*
 * Turns the raw text of profile values into numbers, flags, clocks and byte strings. A parser
 * accepts the whole text or returns nothing, so no value is taken half read; the range and the
 * wording of the error are mostly left to the caller, though ParseText supplies its own reason.
 * ParseClock builds on ParseUnsigned, and HexDigit serves the number, escape and offset readers.
 * No state is kept between calls.
 */
#include "pc/profile/profile_values.h"

#include "base/numbers.h"
#include "base/text.h"

namespace vx::pc::loader {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& byte : lower) byte = LowerAscii(byte);
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A carriage return is dropped only at the end, where a file with CRLF line ends leaves it. The
  // result is a view into the caller's text and lives no longer than that.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max) {
  int base = 10;
  // The size tests demand at least one character besides the mark. "0x1F" and "1Fh" both give 31,
  // but a bare "1F" stays decimal and fails at the F.
  if (text.size() > 2 && text[0] == '0' && LowerAscii(text[1]) == 'x') {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && LowerAscii(text.back()) == 'h') {
    base = 16;
    text.remove_suffix(1);
  }
  // Sixteen digits fill 64 bits exactly in base 16 and stay far below that in base 10, so the
  // multiplication cannot wrap, whatever max is.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    auto digit = HexDigit(c);
    if (!digit || *digit >= base) return std::nullopt;
    value = value * std::uint64_t(base) + std::uint64_t(*digit);
    if (value > max) return std::nullopt;
  }
  return value;
}

std::optional<bool> ParseBool(std::string_view text) {
  const std::string lower = Lower(text);
  if (lower == "yes" || lower == "true" || lower == "on" || lower == "1") return true;
  if (lower == "no" || lower == "false" || lower == "off" || lower == "0") return false;
  return std::nullopt;
}

std::optional<std::uint64_t> ParseClock(std::string_view text) {
  std::size_t digits_end = 0;
  while (digits_end < text.size() &&
         ((text[digits_end] >= '0' && text[digits_end] <= '9') || text[digits_end] == '.')) {
    ++digits_end;
  }
  const std::string_view number = text.substr(0, digits_end);
  const std::string unit = Lower(Trim(text.substr(digits_end)));
  std::uint64_t scale = 1;
  if (unit == "mhz") {
    scale = 1000000;
  } else if (unit == "khz") {
    scale = 1000;
  } else if (!unit.empty() && unit != "hz") {
    return std::nullopt;
  }
  const auto dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : number.substr(dot + 1);
  if (whole.empty() || fraction.find('.') != std::string_view::npos) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  // The bound keeps the product with the largest scale at 10^16, well inside 64 bits.
  auto whole_value = ParseUnsigned(whole, 10'000'000'000ULL);
  if (!whole_value || whole.back() == 'h' || LowerAscii(whole.back()) == 'h') return std::nullopt;
  std::uint64_t value = *whole_value * scale;
  std::uint64_t place = scale;
  // Adds the fraction digit by digit in whole hertz, without floating-point rounding. For "4.77
  // MHz" the value starts at 4000000, then gains 7 * 100000 and 7 * 10000, giving 4770000.
  for (char c : fraction) {
    place /= 10;
    // Digits below one hertz are accepted only as zeros: "8.0 Hz" passes, "4.77" without a unit
    // does not.
    if (place == 0) {
      if (c != '0') return std::nullopt;  // finer than a hertz
      continue;
    }
    value += std::uint64_t(c - '0') * place;
  }
  return value;
}

std::optional<std::string> ParseText(std::string_view text, std::string& reason) {
  if (!text.empty() && text.front() == '"') {
    // A lost closing quote would otherwise put the opening one into the ROM.
    if (text.size() < 2 || text.back() != '"') {
      reason = "the closing double quote is missing";
      return std::nullopt;
    }
    text = text.substr(1, text.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    // Both hexadecimal digits must exist before they are read. After \x41 has become one byte, i
    // moves on by 3 and the loop's own step passes the fourth character.
    if (i + 3 < text.size() + 0 && LowerAscii(text[i + 1]) == 'x') {
      auto high = HexDigit(text[i + 2]);
      auto low = HexDigit(text[i + 3]);
      if (high && low) {
        out += char(*high * 16 + *low);
        i += 3;
        continue;
      }
    }
    reason = "a backslash must start \\xNN or \\\\";
    return std::nullopt;
  }
  // Limits the decoded bytes, not the characters written in the profile.
  if (out.size() > kMaxText) {
    reason = "longer than " + FormatDecimal(kMaxText) + " bytes";
    return std::nullopt;
  }
  return out;
}

std::optional<std::uint16_t> TextOffset(std::string_view name, std::string_view prefix) {
  // A name shorter than the prefix fails here, so the substr that follows never starts beyond the
  // end.
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // Exactly four digits keep the value within 16 bits: e076 gives 57462.
  if (digits.size() != 4) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    auto digit = HexDigit(c);
    if (!digit) return std::nullopt;
    value = value * 16 + std::uint32_t(*digit);
  }
  return std::uint16_t(value);
}

}  // namespace vx::pc::loader
