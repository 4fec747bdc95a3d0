// The processor's name: by vendor, family and model when CPUID answers, from the Cyrix
// identification registers for Cyrix-design parts, otherwise by class code.
#include "cpuid/cyrix_names.h"
#include "cpuid/identification.h"
#include "cpuid/tables.h"

namespace vx::cpuid {
namespace {

struct Signature {
  unsigned type, family, model, stepping;
};

// Splits the CPUID level 1 signature into its low four fields. For example 0x0673 gives type 0,
// family 6, model 7, stepping 3. Bits above 13 are dropped.
Signature Fields(std::uint32_t stepping_info) {
  return {(stepping_info >> 12) & 3, (stepping_info >> 8) & 0xF, (stepping_info >> 4) & 0xF,
          stepping_info & 0xF};
}

// The MMX bit in EDX of CPUID level 1.
constexpr std::uint32_t kMmx = 1u << 23;

}  // namespace

// Closes the parenthesis that the caller's prefix opens, so a prefix must end inside one.
std::string Identification::UnknownVendor(std::string_view prefix) const {
  return std::string(prefix) + vendor_string_ + ")";
}

// Dispatches on the family alone; the family methods then look at the vendor. When the result is
// none, CPU_TYPE calls FallbackName, which works from processor_code_, so a branch that wants a
// particular class name has to store its code before returning none. Families without a case leave
// the code as class detection set it.
std::optional<std::string> Identification::NameByCpuid() {
  switch (Fields(stepping_info_).family) {
    case 4:
      return NameFamily4();
    case 5:
      return NameFamily5();
    case 6:
      return NameFamily6();
    case 7:
      if (vendor_string_ == "GenuineIntel") {
        processor_code_ = 0x22;
        return std::nullopt;
      }
      return UnknownVendor("Unknown 786-class CPU (Make : ");
    case 8:
      processor_code_ = 0x23;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> Identification::NameFamily4() {
  const Signature s = Fields(stepping_info_);
  if (vendor_string_ == "UMC UMC UMC ") {
    switch (s.model) {
      case 1:
        processor_code_ = 0x19;
        // No literal here: the code just stored selects the name in FallbackName. Models 3 and 5
        // store the same codes but return their own names.
        return std::nullopt;
      case 2:
        processor_code_ = 0x18;
        return std::nullopt;
      case 3:
        processor_code_ = 0x19;
        return "UMC U486DX2";
      case 5:
        processor_code_ = 0x18;
        return "UMC U486SX2";
      default:
        processor_code_ = 0x18;
        return "Undistinguished UMC U486";
    }
  }
  if (vendor_string_ == "GenuineIntel") {
    // With the FPU flag the code becomes 0x13, and model 2 below then reads as a DX2. Without the
    // flag the earlier code stands, so model 2 is an SX unless that code was already 0x13.
    if (extra_flags_ & kFpuOnChip) processor_code_ = 0x13;
    switch (s.model) {
      case 0:
        return "Intel i486DX";
      case 1:
        return "Intel i486DX50";
      case 2:
        return processor_code_ == 0x13 ? "Intel i486DX2" : "Intel i486SX";
      case 3:
        // Type 1 in the signature marks an OverDrive part.
        return s.type == 1 ? "Intel i486DX OverDrive" : "Intel i486DX2";
      case 4:
        return "Intel i486SL";
      case 5:
        return "Intel i486SX2";
      case 7:
        return "Intel i486DX2WB";
      case 8:
        return "Intel i486DX4";
      case 9:
        return "Intel i486DX4WB";
      default:
        return "Intel i486 (undistinguished model)";
    }
  }
  if (vendor_string_ == "AuthenticAMD") {
    const bool fpu = (extra_flags_ & kFpuOnChip) != 0;
    // The code depends only on the FPU flag, not on the model. Model 10 uses the same flag to tell
    // the Elan, which has no FPU, from an Am486DX.
    processor_code_ = fpu ? 0x25 : 0x1A;
    switch (s.model) {
      case 3:
        return "AMD Enhanced Am486DX2";
      case 7:
        return "AMD Enhanced Am486DX2+";
      case 8:
        return "AMD Enhanced Am486DX4";
      case 9:
        return "AMD Enhanced Am486DX4+";
      case 10:
        return fpu ? "AMD Enhanced Am486DX (undistinguished model)"
                   : "AMD Elan SC400 Microcontroller";
      case 14:
        return "AMD X5 (Am5x86)";
      case 15:
        return "AMD X5+ (Am5x86+)";
      default:
        return "AMD Enhanced Am486DX (undistinguished model)";
    }
  }
  return UnknownVendor("Unknown 486-class CPU (Make : ");
}

std::optional<std::string> Identification::NameFamily5() {
  const Signature s = Fields(stepping_info_);
  // The flag alone is enough, whatever the vendor string says, so this test has to stay ahead of
  // the vendor comparisons below.
  if (vendor_string_ == "CentaurHauls" || (extra_flags_ & kCentaurLevel)) {
    // Default for model 4 and unknown models; models 8 and 9 replace it.
    processor_code_ = 0x27;
    switch (s.model) {
      case 4:
        return "IDT/Centaur Tech. WinChip C6";
      case 8:
        processor_code_ = 0x2A;
        return s.stepping >= 7 && s.stepping <= 9 ? "IDT/Centaur Tech. WinChip 2A"
                                                  : "IDT/Centaur Tech. WinChip 2";
      case 9:
        processor_code_ = 0x2D;
        return "IDT/Centaur Tech. WinChip 3";
      default:
        return "IDT/Centaur Tech. WinChip (unknown model)";
    }
  }
  // The signature does not settle the name here, so the Cyrix identification registers do, and
  // they may also change the class code.
  if (vendor_string_ == "CyrixInstead") return NameCyrixProcessor();
  if (vendor_string_ == "NexGenDriven") {
    processor_code_ = 0x1F;
    return s.model == 0 ? "NexGen Nx586 or Nx586FPU"
                        : "NexGen 586-class processor (undistinguished)";
  }
  if (vendor_string_ == "AuthenticAMD") {
    processor_code_ = 0x1E;
    switch (s.model) {
      case 0:
        return "AMD SSA/5 (K5)";
      case 1:
        return "AMD 5k86 (K5)";
      case 2:
      case 3:
        processor_code_ = 0x26;
        return "AMD 5k86 (K5)";
      case 6:
      case 7:
        processor_code_ = 0x21;
        // Models 6 and 7 take their name from the class table under 0x21, while models 8, 9 and 13
        // share the code but carry names of their own.
        return std::nullopt;
      case 8:
        processor_code_ = 0x21;
        return "AMD K6-2";
      case 9:
        processor_code_ = 0x21;
        return "AMD K6-III";
      case 13:
        processor_code_ = 0x21;
        return "AMD K6-III+ (0.18u)";
      default:
        return "AMD 586-class processor (undistinguished)";
    }
  }
  if (vendor_string_ == "GenuineIntel") {
    // Set before the switch so that only models 0 and 1 need to lower it to 0x1B.
    processor_code_ = 0x1C;
    const bool mmx = (cpu_features_ & kMmx) != 0;
    switch (s.model) {
      case 0:
        processor_code_ = 0x1B;
        return "Intel Pentium (A-step)";
      case 1:
        processor_code_ = 0x1B;
        return "Intel Pentium";
      case 2:
        return mmx ? "Intel Pentium with MMX" : "Intel Pentium";
      case 3:
        return "Intel Pentium OverDrive for 486";
      case 4:
        return s.type == 1 ? "Intel Pentium OverDrive for Pentium 3.3v" : "Intel Pentium with MMX";
      case 5:
        return "Intel OverDrive for i486DX4";
      case 6:
        return "Intel OverDrive for Pentium 5v";
      case 7:
        return mmx ? "Intel Pentium with MMX" : "Intel Pentium (> 133MHz)";
      case 8:
        return "SL28x Mobile Pentium with MMX";
      default:
        // For models not listed, the type field is the only clue left: 1 is an OverDrive, 2 the
        // second processor of a pair.
        return s.type == 1   ? "Intel Pentium OverDrive"
               : s.type == 2 ? "Auxiliary Pentium (SMP)"
                             : "Intel Pentium";
    }
  }
  if (vendor_string_ == "RiseRiseRise") {
    processor_code_ = 0x2B;
    switch (s.model) {
      case 0:
        return "Rise iDragon(tm) mP6(tm)";
      case 2:
        return "Rise iDragon(tm) mP6(tm) Tiger (0.18u)";
      case 8:
        return "Rise iDragon(tm) mP6(tm) II";
      case 9:
        return "Rise iDragon(tm) mP6(tm) II Tiger (0.18u)";
      default:
        return "Rise iDragon(tm) mP6(tm) (undistinguished)";
    }
  }
  return UnknownVendor("Unknown 586-class CPU (Make : ");
}

std::optional<std::string> Identification::NameFamily6() {
  const Signature s = Fields(stepping_info_);
  if (vendor_string_ == "GenuineIntel") {
    processor_code_ = 0x20;
    const unsigned brand = brand_index_;
    switch (s.model) {
      case 0:
        return "Intel Pentium Pro (P6) A-Step";
      case 1:
        return "Intel Pentium Pro (P6)";
      case 3:
        return s.type == 1 ? "Intel Pentium Pro OverDrive" : "Intel Pentium II";
      case 4:
        return "Intel iP55CT (OverDrive for iP54C socket)";
      case 5: {
        // The cache code picks the name first and the brand index may then override it. With code
        // 1 and brand 2 the name goes from Celeron to Pentium II. A code of 0xFF, meaning no cache
        // descriptor was found, falls through to Pentium II.
        const std::uint8_t l2 = L2CacheCode();
        std::string name = l2 <= 1              ? "Intel Celeron"
                           : l2 == 2            ? "Intel Pentium IIe"
                           : l2 == 4 || l2 == 5 ? "Intel Pentium II Xeon"
                                                : "Intel Pentium II";
        if (brand == 2) name = "Intel Pentium II";
        if (brand == 3) name = "Intel Pentium II Xeon";
        return name;
      }
      case 6: {
        const std::uint8_t l2 = L2CacheCode();
        return l2 <= 1 ? "Intel CeleronA" : l2 == 2 ? "Intel Pentium IIe" : "Intel Pentium II";
      }
      case 7: {
        // A nonzero brand index decides alone, and the cache is not queried. Brand 3 is a Xeon,
        // for instance, whatever its cache size.
        if (brand != 0) {
          return brand == 1   ? "Intel Celeron"
                 : brand == 3 ? "Intel Pentium III Xeon"
                              : "Intel Pentium III";
        }
        const std::uint8_t l2 = L2CacheCode();
        // Unlike models 5 and 6, only code 1 means Celeron here; code 0 ends up as a plain Pentium
        // III.
        return l2 == 1              ? "Intel Celeron"
               : l2 == 4 || l2 == 5 ? "Intel Pentium III Xeon"
                                    : "Intel Pentium III";
      }
      case 8: {
        if (brand != 0) {
          return brand == 1   ? "Intel Celeron"
                 : brand == 3 ? "Intel Pentium III Xeon E"
                              : "Intel Pentium III E";
        }
        const std::uint8_t l2 = L2CacheCode();
        return l2 == 1              ? "Intel Celeron"
               : l2 == 4 || l2 == 5 ? "Intel Pentium III Xeon E"
                                    : "Intel Pentium III E";
      }
      case 10:
        return "Intel Pentium III Xeon";
      default:
        return "Intel Pentium Pro (undistinguished)";
    }
  }
  if (vendor_string_ == "CyrixInstead") {
    if (s.model == 0) {
      // Stored before the call, so a code found by NameCyrixProcessor replaces it. Model 5 works
      // the same way with 0x2E.
      processor_code_ = 0x24;
      return NameCyrixProcessor();
    }
    if (s.model == 5) {
      processor_code_ = 0x2E;
      return NameCyrixProcessor();
    }
    std::string name = NameCyrixProcessor();
    // Stored after the call for the remaining models, so 0x24 wins over any code the registers
    // gave. Swapping these two lines would change the final class code.
    processor_code_ = 0x24;
    return name;
  }
  if (vendor_string_ == "AuthenticAMD") {
    processor_code_ = 0x29;
    switch (s.model) {
      case 1:
        return "AMD Athlon(tm)";
      case 2:
        return "AMD Athlon(tm) (0.18u)";
      case 3:
        return "AMD Duron(tm)";
      case 4:
        return "AMD Athlon(tm) (Thunderbird)";
      default:
        return "AMD Athlon(tm) (undistinguished model)";
    }
  }
  return UnknownVendor("Unknown 686-class CPU (Make : ");
}

// Used when CPUID is absent or gave no name. Three class codes go to the Cyrix registers for a
// precise name, and that call may change processor_code_; the others are looked up in the class
// table. An empty table entry becomes "Unknown CPU", so the caller gets a printable name.
std::string Identification::FallbackName() {
  const std::uint8_t code = processor_code_;
  if (code == 0x17 || code == 0x1D || code == 0x24) return NameCyrixProcessor();
  const std::string_view name = ClassName(code);
  return name.empty() ? "Unknown CPU" : std::string(name);
}

// Names the part from its DIR0 and DIR1 values, with the CPUID family as a further input, passed
// as 0 when CPUID is unavailable. It also updates shared state: the class code changes only if the
// lookup supplies one, and kFpuOnChip is only ever added, which FPU_TYPE later relies on.
std::string Identification::NameCyrixProcessor() {
  const unsigned family = (extra_flags_ & kCpuidAvailable) ? Fields(stepping_info_).family : 0;
  const CyrixIds ids = ReadCyrixIds();
  CyrixName named = NameFromDirs(ids.dir0, ids.dir1, family);
  if (named.code) processor_code_ = *named.code;
  if (named.fpu_on_chip) extra_flags_ |= kFpuOnChip;
  return named.name;
}

// Finds the L2 size in the CPUID level 2 descriptors: the first byte with bit 6 set, scanning EAX
// to EDX from the low byte up, gives its low four bits. For EDX = 0x0C040843 with no match in the
// earlier registers, byte 0x43 matches and the result is 3, the code for 512 KB. Codes 0, 1, 2, 4
// and 5 stand for no L2, 128 KB, 256 KB, 1 MB and 2 MB. The result 0xFF means nothing was found.
std::uint8_t Identification::L2CacheCode() {
  // Level 2 may only be asked when level 0 reports it. A failed CPUID call gives zeros and so ends
  // here too.
  if (Cpuid(0).eax <= 1) return 0xFF;
  const CpuidRegisters level2 = Cpuid(2);
  for (const std::uint32_t reg : {level2.eax, level2.ebx, level2.ecx, level2.edx}) {
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t byte = std::uint8_t(reg >> (8 * i));
      if (byte & 0x40) return byte & 0x0F;
    }
  }
  return 0xFF;
}

}  // namespace vx::cpuid
