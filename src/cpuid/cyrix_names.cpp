/*
 * Turns the two device identification registers into a processor name. DIR0 picks the model by
 * value or by range, and within several ranges its low three bits index a table of clock modes.
 * DIR1 separates Texas Instruments parts and the 6x86L, and the CPUID family separates the MediaGX
 * generations. The class code is filled in from the 5x86 range upwards where the model implies
 * one, and stays empty for the 486 parts.
 */
#include "cpuid/cyrix_names.h"

#include <array>
#include <string_view>

namespace vx::cpuid {
namespace {

// Indexed directly by DIR0, so the twelve entries must match the 0x0B limit in NameFromDirs.
constexpr std::array<std::string_view, 12> kCx486 = {
    "Cyrix Cx486SLC", "Cyrix Cx486DLC", "Cyrix Cx486SLC2", "Cyrix Cx486DLC2",
    "Cyrix Cx486SRx", "Cyrix Cx486DRx", "Cyrix Cx486SRx2", "Cyrix Cx486DRx2",
    "Cyrix Cx486SRu", "Cyrix Cx486DRu", "Cyrix Cx486SRu2", "Cyrix Cx486DRu2"};

// The clock modes of the 5x86 and the 6x86, by the low three bits of DIR0.
constexpr std::array<std::string_view, 8> kClockModes = {
    "-S (clock x1 mode)", "-S (clock x2 mode)", "-P (clock x1 mode)", "-P (clock x2 mode)",
    "-S (clock x4 mode)", "-S (clock x3 mode)", "-P (clock x4 mode)", "-P (clock x3 mode)"};

// Indexed by the low three bits of DIR0: 0x5A gives entry 2, "2.5", and counts as a -P part
// because it is not below 0x58.
constexpr std::array<std::string_view, 8> k6x86MxModes = {"1.5", "2.0", "2.5", "3.0",
                                                          "3.5", "4.0", "4.5", "5.0"};

// Indexed by DIR0 minus 0x81, so the entries cover 0x81 to 0x8B. The order follows the register,
// not the multiplier.
constexpr std::array<std::string_view, 11> kCyrixIiiModes = {
    "3.0", "4.0", "5.0", "6.0", "3.5", "4.5", "5.5", "6.0", "7.0", "6.5", "7.5"};

// Without CPUID the family is 0 and the plain name results, as it does in family 4 for low bits 0,
// 2 and 3. In family 5 a DIR0 of 0x41 reads entry 1 and gives x6.
std::string MediaGxName(std::uint8_t dir0, unsigned family) {
  const unsigned low = dir0 & 7;
  if (family == 4) {
    if (low == 1 || low == 5 || low == 7) return "Cyrix MediaGX (clock x3 mode)";
    if (low == 4 || low == 6) return "Cyrix MediaGX (clock x4 mode)";
  } else if (family == 5) {
    constexpr std::array<std::string_view, 8> kGxm = {"4", "6", "4", "6", "7", "8", "7", "5"};
    return "Cyrix GXm (clock x" + std::string(kGxm[low]) + " mode)";
  }
  return "Cyrix MediaGX";
}

}  // namespace

CyrixName NameFromDirs(std::uint8_t dir0, std::uint8_t dir1, unsigned family) {
  const bool ti = (dir1 & 0x80) != 0;
  CyrixName result;
  if (dir0 <= 0x0B) {
    result.name = kCx486[dir0];
  } else if (dir0 == 0x10) {
    result.name = "Cyrix Cx486S";
  } else if (dir0 == 0x11) {
    result.name = "Cyrix Cx486S2";
  } else if (dir0 == 0x12 || dir0 == 0x14 || dir0 == 0x16) {
    result.name = "Cyrix Cx486Se";
  } else if (dir0 == 0x13 || dir0 == 0x15 || dir0 == 0x17) {
    result.name = "Cyrix Cx486S2e";
  } else if (dir0 == 0x1A) {
    result.name = ti ? "Texas Instruments Ti486DX" : "Cyrix Cx486DX";
    result.fpu_on_chip = true;
  } else if (dir0 == 0x1B) {
    result.name = ti || dir1 == 0xB2 ? "Texas Instruments Ti486DX2" : "Cyrix Cx486DX2";
    result.fpu_on_chip = true;
  } else if (dir0 == 0x1F) {
    result.name = ti ? "Texas Instruments Ti486DX4" : "Cyrix Cx486DX4";
    result.fpu_on_chip = true;
  } else if (dir0 >= 0x20 && dir0 <= 0x2F) {
    // From 0x28 the name carries a clock mode: 0x2C has low bits 4 and becomes "Cyrix 5x86-S
    // (clock x4 mode)". Lower values get the name without a mode.
    result.name =
        dir0 >= 0x28 ? "Cyrix 5x86" + std::string(kClockModes[dir0 & 7]) : "Cyrix 5x86 (M1sc)";
    result.code = 0x1D;
    result.fpu_on_chip = true;
  } else if (dir0 >= 0x30 && dir0 <= 0x3F) {
    if (dir0 <= 0x37) {
      // A DIR0 of 0x35 with a DIR1 of 0x22 gives "Cyrix 6x86L-S (clock x3 mode)"; a DIR1 of 0x21
      // would drop the L.
      result.name = std::string(dir1 < 0x22 ? "Cyrix 6x86" : "Cyrix 6x86L") +
                    std::string(kClockModes[dir0 & 7]);
    } else {
      result.name = "Cyrix 6x86 (M1)";
    }
    result.code = 0x1D;
    result.fpu_on_chip = true;
  } else if (dir0 >= 0x40 && dir0 <= 0x47) {
    result.name = MediaGxName(dir0, family);
    result.code = 0x1D;
    result.fpu_on_chip = true;
  } else if (dir0 >= 0x50 && dir0 <= 0x5F) {
    result.name = "VIA Cyrix 6x86MX" + std::string(dir0 < 0x58 ? "-S" : "-P") + " (clock x" +
                  std::string(k6x86MxModes[dir0 & 7]) + " mode)";
    result.code = 0x24;
    result.fpu_on_chip = true;
  } else if (dir0 >= 0x80 && dir0 <= 0x8F) {
    // The subtraction is unsigned, so 0x80 wraps to a huge number and fails the size test, as 0x8C
    // does with 11. Both get the name without a mode, while 0x83 reads entry 2, "5.0".
    const unsigned mode = dir0 - 0x81u;
    result.name = mode < kCyrixIiiModes.size()
                      ? "VIA Cyrix III (clock x" + std::string(kCyrixIiiModes[mode]) + " mode)"
                      : "VIA Cyrix III";
    result.code = 0x2E;
    result.fpu_on_chip = true;
  } else if (dir0 == 0xEF) {
    // ReadCyrixIds supplies this value itself for a processor whose CCR2 responds but whose CCR3
    // does not.
    result.name = "Cyrix Cx486S_a";
  } else if (dir0 == 0xFD) {
    result.name = "Cyrix OverDrive";
    result.fpu_on_chip = true;
  } else if (dir0 == 0xFE) {
    result.name = "Texas Instruments Ti486SXL (Potomac)";
  } else {
    // Also catches the gaps between the ranges, such as 0x18 or 0x60.
    result.name = "Cyrix/TI 486-class processor";
  }
  return result;
}

}  // namespace vx::cpuid
