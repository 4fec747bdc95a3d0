/*
 * Splits three 32-bit values into 16-bit halves, high half first, and writes each as four digits
 * with hyphens between, so a first value of 000006B1h starts the text with 0000-06B1.
 */
#include "procid16/serial_number.h"

namespace vx::procid16 {

std::string SerialNumberText(std::uint32_t level1_eax, std::uint32_t level3_edx,
                             std::uint32_t level3_ecx) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint32_t value : {level1_eax, level3_edx, level3_ecx}) {
    for (const int shift : {16, 0}) {
      if (!text.empty()) text.push_back('-');
      const std::uint16_t group = std::uint16_t(value >> shift);
      for (int nibble = 3; nibble >= 0; --nibble)
        text.push_back(kDigits[(group >> (4 * nibble)) & 0xF]);
    }
  }
  return text;
}

}  // namespace vx::procid16
