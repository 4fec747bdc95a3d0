/*
 * Reads and writes real numbers as text without regard to the locale, through from_chars and
 * to_chars. ParseReal checks the whole syntax before converting, and FormatReal picks fixed or
 * exponent form by magnitude; both turn what they cannot represent into zero.
 */
#include "base/real_number.h"

#include <charconv>
#include <cmath>

namespace vx {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Removes trailing zeros of a fraction and then a trailing point.
void TrimFraction(std::string& digits) {
  // Without a point the zeros are significant: "100" must not become "1".
  if (digits.find('.') == std::string::npos) return;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (!digits.empty() && digits.back() == '.') digits.pop_back();
}

}  // namespace

double ParseReal(std::string_view text) {
  // Check the syntax first: from_chars alone would accept "inf", "nan" and hexadecimal forms.
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t digits_start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  // A digit is required before the point, so ".5" gives 0; the next check likewise refuses "5.".
  if (at == digits_start) return 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t fraction_start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    if (at == fraction_start) return 0;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    if (at == exponent_start) return 0;
  }
  if (at != text.size()) return 0;
  // from_chars takes no leading "+".
  const std::string_view number = text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

std::string FormatReal(double value) {
  if (!std::isfinite(value)) return "0";
  char buffer[400];
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude >= 1e7 || magnitude <= 1e-7)) {
    // 15000000 is first written as "1.50000000000e+07"; the mantissa is trimmed apart from the
    // exponent, whose own zeros must stay, giving "1.5E+07".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 11);
    std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    TrimFraction(mantissa);
    return mantissa + "E" + exponent;
  }
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 12);
  std::string text(buffer, result.ptr);
  TrimFraction(text);
  // Negative zero is printed as "-0.000000000000" and trimmed to "-0"; other values in this branch
  // are large enough to keep a nonzero digit.
  if (text == "-0") text = "0";
  return text;
}

}  // namespace vx
