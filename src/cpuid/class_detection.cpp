// The class of the processor from its documented and undocumented differences, in the order
// that lets each probe assume what the earlier ones established.
#include "cpuid/identification.h"

namespace vx::cpuid {
namespace {

PortRegisters WithEax(std::uint32_t eax) {
  PortRegisters registers;
  registers.eax = eax;
  return registers;
}

// CPUID spells the vendor in the order EBX, EDX, ECX, low byte first: an EBX of 0x756E6547 gives
// "Genu".
std::string VendorText(std::uint32_t ebx, std::uint32_t edx, std::uint32_t ecx) {
  std::string text;
  for (const std::uint32_t part : {ebx, edx, ecx}) {
    for (int i = 0; i < 4; ++i) text.push_back(char(part >> (8 * i)));
  }
  return text;
}

}  // namespace

// Asks the BIOS through INT 15h and maps the CH it returns to a class code. On false the code is
// left as it was, which the callers rely on when they go on to the next probe.
bool Identification::BiosIdentificationProbe(std::uint8_t& code) {
  PortRegisters registers = WithEax(0xC910);
  port_.Interrupt(0x15, registers);
  if (registers.carry) return false;
  const std::uint8_t ch = std::uint8_t(registers.ecx >> 8);
  const std::uint8_t cl = std::uint8_t(registers.ecx);
  switch (ch) {
    case 0x04:
      if (cl != 0x02) return false;
      code = 0x1A;
      return true;
    case 0x33:
      code = 0x2C;
      return true;
    case 0x43:
      code = 0x0B;
      return true;
    case 0xA3:
      code = 0x0C;
      return true;
    case 0xA4:
      // The upper half of CL decides: 0x0F gives 0x14 and 0x10 gives 0x15.
      code = (cl & 0xF0) == 0 ? 0x14 : 0x15;
      return true;
    case 0x84:
      code = 0x16;
      return true;
    default:
      return false;
  }
}

bool Identification::IbmRegisterProbeA(std::uint8_t& code) {
  if (build_ == Build::kProgram) {
    const auto status = Call(Routine::kMachineStatus);
    if (!status || (status->eax & 1) != 0) return false;  // protected or virtual-8086 mode
  }
  PortRegisters registers;
  registers.ecx = 0x1000;
  registers.ebx = 1;  // a processor without RDMSR faults with invalid opcode
  if (!Yes(Routine::kIbmMsr, registers)) return false;
  code = 0x0C;
  return true;
}

// The three IBM probes nest, C calling B and B calling A, and refine the code by which registers
// answer: 0x14 for 0x1000 alone, 0x15 when 0x1002 answers too. When A fails, the code stays
// untouched.
bool Identification::IbmRegisterProbeB(std::uint8_t& code) {
  if (!IbmRegisterProbeA(code)) return false;
  PortRegisters registers;
  registers.ecx = 0x1002;
  code = Yes(Routine::kIbmMsr, registers) ? 0x15 : 0x14;
  return true;
}

bool Identification::IbmRegisterProbeC(std::uint8_t& code) {
  if (!IbmRegisterProbeB(code)) return false;
  PortRegisters registers;
  registers.ecx = 0x1004;
  // An answer here replaces either result of probe B.
  if (Yes(Routine::kIbmMsr, registers)) code = 0x16;
  return true;
}

// Processors known by their division result or by a switchable ID flag are ruled out before the
// UMOV instruction is tried.
bool Identification::UmovProbe() {
  const auto divide = Call(Routine::kCyrixDivide);
  if (divide && std::uint8_t(divide->eax) == 0x02) return false;
  if (Yes(Routine::kIdFlag)) return false;
  return Yes(Routine::kUmov);
}

void Identification::DetectProcessorClass() {
  std::uint8_t code = 0x00;
  // Codes below 0x08 can come from the program build alone; the library build starts at 0x08.
  if (build_ == Build::kProgram && Yes(Routine::kPushSp)) {
    const auto shifted = Call(Routine::kShiftMask);
    if (shifted && std::uint16_t(shifted->eax) != 0) {
      code = 0x04;
    } else {
      const auto resumed = Call(Routine::kResume);
      if (resumed && std::uint16_t(resumed->ecx) == 0) {
        code = 0x06;
        const auto adjusted = Call(Routine::kAad);
        if (adjusted && std::uint8_t(adjusted->eax) == 0x12) code = 0x02;
      }
    }
    const auto queue = Call(Routine::kQueue);
    // These codes come in pairs, and the queue result picks the odd one, such as 0x05 instead of
    // 0x04.
    if (queue && std::uint16_t(queue->ecx) == 1) ++code;
    processor_code_ = code;
    return;
  }

  code = 0x08;
  const auto flags = Call(Routine::kFlags7000);
  // Reading back() relies on a failed Call having added an entry to failures_.
  if (!flags && failures_.back().outcome == RoutineOutcome::kMissing) {
    // A port that runs no probes at all (a host that is no x86, a machine that refused the
    // routines) leaves the class undetected, which CPU_TYPE names "Unknown CPU".
    return;
  }
  // A 286 in real mode keeps flag bits 12 to 14 at zero. A probe that failed for another reason
  // than being missing also ends here, as 0x08.
  if (!flags || (flags->eax & 0x7000) == 0) {
    processor_code_ = code;
    return;
  }

  bool class386 = true;
  code = 0x09;
  if (!Yes(Routine::kPopad)) {
    code = 0x0F;
    // The alignment-check flag arrived with the 486, so a processor that can switch it leaves the
    // 386 branch.
    class386 = !Yes(Routine::kAlignmentFlag);
  }

  if (!class386) {
    code = 0x12;
    const auto divide = Call(Routine::kCyrixDivide);
    if (divide && std::uint8_t(divide->eax) == 0x02) code = 0x17;
    if (Yes(Routine::kIdFlag)) {
      DetectCpuidClass(code);
    } else if (code != 0x17 && !BiosIdentificationProbe(code)) {
      if (Yes(Routine::kSl, WithEax(4))) {
        code = 0x28;
      } else if (!IbmRegisterProbeC(code) && Yes(Routine::kNeToggle)) {
        ++code;
      }
    }
    processor_code_ = code;
    return;
  }

  if (UmovProbe()) {
    // Resets a possible 0x0F from the POPAD test. This path and the one where the whole chain
    // fails go on to the last test, which turns 0x09 into 0x0A or 0x0F into 0x10.
    code = 0x09;
  } else if (Yes(Routine::kNexGenDivide)) {
    processor_code_ = 0x1F;
    return;
  } else if (BiosIdentificationProbe(code)) {
    processor_code_ = code;
    return;
  } else if (Yes(Routine::kSl, WithEax(3))) {
    processor_code_ = 0x0B;
    return;
  } else if (IbmRegisterProbeA(code)) {
    processor_code_ = code;
    return;
  }
  if (Yes(Routine::kEtToggle)) ++code;
  processor_code_ = code;
}

// Call this after the ID flag has proved switchable, since it executes CPUID at once. The caller's
// code survives for family 4 and is replaced for other families.
void Identification::DetectCpuidClass(std::uint8_t& code) {
  extra_flags_ |= kCpuidAvailable;
  // A processor with the Centaur levels returns a higher level number than it was asked for or the
  // same one; the test accepts an exact echo.
  if (Cpuid(0xC0000000).eax == 0xC0000000) extra_flags_ |= kCentaurLevel;
  const CpuidRegisters level0 = Cpuid(0);
  CpuidRegisters level1;
  // Level 0 normally returns the highest level, a small number such as 1, whereas a signature such
  // as 0x0501 matches the mask.
  if ((level0.eax & ~0xFFu) == 0x00000500) {
    // An early Pentium answers level 0 with its signature.
    stepping_info_ = level0.eax;
    vendor_string_ = "GenuineIntel";
    brand_index_ = 0;
    level1 = Cpuid(1);
  } else {
    vendor_string_ = VendorText(level0.ebx, level0.edx, level0.ecx);
    level1 = Cpuid(1);
    stepping_info_ = level1.eax;
    brand_index_ = level1.ebx & 0xFF;
  }
  cpu_features_ = level1.edx;
  if (cpu_features_ & 0x01) extra_flags_ |= kFpuOnChip;
  if (cpu_features_ & 0x10) extra_flags_ |= kTimeStampCounter;
  // Bits 8 to 11 hold the family: a signature of 0x0543 gives 5 and so 0x1B, while family 15 takes
  // the default.
  switch ((stepping_info_ >> 8) & 0xF) {
    case 4:
      break;
    case 5:
      code = 0x1B;
      break;
    case 6:
      code = 0x20;
      break;
    case 7:
      code = 0x22;
      break;
    default:
      code = 0x23;
      break;
  }
}

}  // namespace vx::cpuid
