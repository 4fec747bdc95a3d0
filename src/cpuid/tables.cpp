/*
 * Answers lookups by processor or coprocessor code from constant tables: names, clock factors and
 * lists of usual clock speeds. The class tables are indexed by the code itself, so an element's
 * position is its meaning, while the coprocessor names are searched. To tidy a clock value,
 * StandardClocks picks the list for the class and SnapToStandardClock moves the value to a member
 * of that list. Names and lists are returned as views of constant data, so they stay valid for the
 * whole run and nothing here keeps state.
 */
#include "cpuid/tables.h"

#include <array>

namespace vx::cpuid {
namespace {

// Element n belongs to class code n. Inserting or dropping a line in the middle would give the
// later codes their neighbour's name, so the blanks must stay to hold their positions.
constexpr std::array<std::string_view, kLastClassCode + 1> kClassNames = {
    "Intel 8088",                    // 00h
    "Intel 8086",                    // 01h
    "Intel 80C88",                   // 02h
    "Intel 80C86",                   // 03h
    "Intel 80188",                   // 04h
    "Intel 80186",                   // 05h
    "NEC V20",                       // 06h
    "NEC V30",                       // 07h
    "Intel 80286",                   // 08h
    "Intel 80386SX",                 // 09h
    "Intel 80386DX",                 // 0Ah
    "Intel i386SL",                  // 0Bh
    "IBM 386SLC",                    // 0Ch
    "AMD Am386SX",                   // 0Dh
    "AMD Am386DX",                   // 0Eh
    "C&T 38600",                     // 0Fh
    "C&T 38600SX",                   // 10h
    "Intel RapidCAD",                // 11h
    "Intel i486SX",                  // 12h
    "Intel i486DX or i487SX",        // 13h
    "IBM 486SLC",                    // 14h
    "IBM 486SLC2",                   // 15h
    "IBM 486BLX3 (Blue Lightning)",  // 16h
    "",                              // 17h: Cyrix registers
    "UMC U5S-Super33",               // 18h
    "UMC U5SD",                      // 19h
    "AMD Am486SX",                   // 1Ah
    "",                              // 1Bh
    "",                              // 1Ch
    "",                              // 1Dh: Cyrix registers
    "AMD K5",                        // 1Eh
    "NexGen Nx586",                  // 1Fh
    "Intel Pentium Pro",             // 20h
    "AMD K6",                        // 21h
    "Intel Itanium",                 // 22h
    "Intel P8",                      // 23h
    "",                              // 24h: Cyrix registers
    "AMD Am486DX",                   // 25h
    "AMD K5",                        // 26h
    "IDT/Centaur WinChip C6",        // 27h
    "Intel i486SL",                  // 28h
    "AMD Athlon(tm)",                // 29h
    "IDT/Centaur WinChip 2",         // 2Ah
    "Rise mP6",                      // 2Bh
    "Intel i376",                    // 2Ch
    "IDT/Centaur WinChip 3",         // 2Dh
    "",                              // 2Eh
};

struct NamedCode {
  std::uint8_t code;
  std::string_view name;
};

// Codes 16 and 19 to 99 have no entry, so position and code part ways after 15: code 17 sits at
// index 16 and code 100 at index 18. This is why an entry carries its code.
constexpr std::array<NamedCode, 19> kCoprocessorNames = {{
    {0, "None"},          {1, "Intel 8087"},     {2, "Intel 80287"}, {3, "Intel 80287XL"},
    {4, "Intel 80387"},   {5, "Intel RapidCAD"}, {6, "Cyrix 82x87"}, {7, "Cyrix 83x87"},
    {8, "Cyrix 84x87"},   {9, "Cyrix EMC87"},    {10, "IIT 2C87"},   {11, "IIT 3C87"},
    {12, "IIT 4C87"},     {13, "C&T 38700"},     {14, "ULSI 83x87"}, {15, "ULSI 84x87"},
    {17, "NexGen Nx587"}, {18, "IIT 4C87DLC"},   {100, "Internal"},
}};

// Indexed by class code like kClassNames. Code 08h takes 24 clocks, and 24 * 1193.18 = 28636.32 is
// stored as 28636; the 25 clocks of 14h to 16h give 29829.5, stored as 29830.
constexpr std::array<std::uint32_t, kLastClassCode + 1> kClockFactors = {
    175398, 175398, 175398, 175398, 47727, 47727, 35896, 37164,  // 00h-07h
    28636,  29824,  29824,  29824,  29824, 29717, 29717, 29824,  // 08h-0Fh
    29824,  29717,  29824,  29824,  29830, 29830, 29830, 26250,  // 10h-17h
    15504,  15504,  29824,  30976,  31056, 18432, 25040, 31022,  // 18h-1Fh
    27597,  15570,  12409,  12409,  54920, 29824, 35526, 14592,  // 20h-27h
    29824,  28352,  15570,  15570,  29824, 15570, 54920,         // 28h-2Eh
};

// This list and those below must ascend, because SnapToStandardClock stops at the first clock that
// fits and looks back one place at most.
constexpr std::uint16_t k486[] = {25, 33, 40, 50, 66, 75, 80, 100};
constexpr std::uint16_t k486Clones[] = {33, 40, 50, 66, 75, 80, 100, 120, 150, 166, 188, 200, 233};
constexpr std::uint16_t kPentium[] = {60,  66,  75,  90,  100, 120, 133,
                                      150, 166, 185, 200, 233, 266, 300};
constexpr std::uint16_t kCyrix[] = {80,  100, 110, 120, 125, 133, 150, 166, 185, 200, 225,
                                    233, 250, 300, 333, 350, 366, 400, 433, 466, 500, 533};
constexpr std::uint16_t kAmd586[] = {75,  90,  100, 120, 133, 150, 166, 185, 200, 233,
                                     266, 300, 333, 350, 366, 380, 400, 450, 500, 533};
constexpr std::uint16_t kAthlon[] = {300, 333, 350, 366, 380, 400, 450, 500, 550, 600,
                                     650, 700, 750, 800, 833, 866, 933, 966, 1000};
constexpr std::uint16_t kP6[] = {133, 150, 167, 185, 200, 220, 240, 266, 300, 333,
                                 350, 366, 400, 433, 450, 500, 550, 600, 667, 700,
                                 733, 750, 800, 833, 866, 933, 966, 1000};
constexpr std::uint16_t kWinChip[] = {180, 200, 225, 233, 240, 250, 266,
                                      300, 333, 350, 366, 380, 400};
constexpr std::uint16_t kRise[] = {266, 300, 333};

}  // namespace

std::string_view ClassName(std::uint8_t code) {
  // A blank table entry and a code past the end give the same empty view, so a caller cannot tell
  // the two apart.
  return code <= kLastClassCode ? kClassNames[code] : std::string_view{};
}

std::string_view CoprocessorName(std::uint8_t code) {
  for (const NamedCode& entry : kCoprocessorNames) {
    if (entry.code == code) return entry.name;
  }
  return "Unknown FPU";
}

std::uint32_t ClockFactor(std::uint8_t code) {
  // The table holds no 0, so that result means only that the code is out of range.
  return code <= kLastClassCode ? kClockFactors[code] : 0;
}

std::span<const std::uint16_t> StandardClocks(std::uint8_t code) {
  switch (code) {
    case 0x12:
    case 0x13:
    case 0x28:
      return k486;
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x25:
      return k486Clones;
    case 0x1B:
    case 0x1C:
      return kPentium;
    case 0x1D:
    case 0x24:
    case 0x2E:
      return kCyrix;
    case 0x1E:
    case 0x21:
    case 0x26:
      return kAmd586;
    case 0x29:
      return kAthlon;
    case 0x20:
    case 0x22:
    case 0x23:
      return kP6;
    case 0x27:
    case 0x2A:
    case 0x2D:
      return kWinChip;
    case 0x2B:
      return kRise;
    // Codes 00h to 11h, 1Fh, 2Ch and those above 2Eh end here; SnapToStandardClock then leaves the
    // value as it is.
    default:
      return {};
  }
}

std::uint16_t SnapToStandardClock(std::uint16_t value, std::span<const std::uint16_t> clocks) {
  for (std::size_t i = 0; i < clocks.size(); ++i) {
    // With k486, 54 stays at 50 because 50 + 4 is not below it, while 55 moves on to 66.
    if (clocks[i] + 4 < value) continue;
    // The difference is a signed int, so a value above the clock gives a negative number and keeps
    // that clock. From 55 to 66 is 11, so 55 falls back to 50; 56 is 10 away and becomes 66. The
    // first clock has no lower neighbour, so even 10 becomes 25.
    if (i > 0 && clocks[i] - value > 10) return clocks[i - 1];
    return clocks[i];
  }
  return value;
}

}  // namespace vx::cpuid
