// Names of Cyrix-design processors (Cyrix, Texas Instruments, VIA) from their device
// identification registers DIR0 and DIR1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vx::cpuid {

struct CyrixName {
  std::string name;
  std::optional<std::uint8_t> code;  // the class code the part belongs to, when it says
  bool fpu_on_chip = false;
};

// `family` is the CPUID family when CPUID is available, otherwise 0.
CyrixName NameFromDirs(std::uint8_t dir0, std::uint8_t dir1, unsigned family);

}  // namespace vx::cpuid
