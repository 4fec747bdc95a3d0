// The processor serial number as text: six groups of four upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>

namespace vx::procid16 {

// From EAX of CPUID level 1 and EDX, ECX of level 3, each as its high and its low 16 bits.
std::string SerialNumberText(std::uint32_t level1_eax, std::uint32_t level3_edx,
                             std::uint32_t level3_ecx);

}  // namespace vx::procid16
