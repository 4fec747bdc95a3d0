// The fixed tables of identification: the fallback name of every class code, the coprocessor
// names, the division-loop clock factor of every class and the standard clocks by class.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vx::cpuid {

inline constexpr std::uint8_t kLastClassCode = 0x2E;

// The class name CPU_TYPE falls back to; empty for codes named otherwise (the Cyrix register
// codes 17h, 1Dh and 24h) or not at all (1Bh, 1Ch, 2Eh, anything above 2Eh).
std::string_view ClassName(std::uint8_t code);

// "None", "Intel 8087"... and "Unknown FPU" for a code without a name.
std::string_view CoprocessorName(std::uint8_t code);

// Clocks of one MOV AX,SI + DIV BX pair on the class, times 1193.18; 0 beyond 2Eh.
std::uint32_t ClockFactor(std::uint8_t code);

// The standard clocks of the class in MHz, ascending; empty when it has none.
std::span<const std::uint16_t> StandardClocks(std::uint8_t code);

// The first standard clock that the value does not exceed by more than 4 MHz, or the one below
// it when that one is more than 10 MHz away; the value itself when none qualifies.
std::uint16_t SnapToStandardClock(std::uint16_t value, std::span<const std::uint16_t> clocks);

}  // namespace vx::cpuid
