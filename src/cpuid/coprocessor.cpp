// The coprocessor: which family of unit answers (8087, 287, 387, on the chip) and whose it is,
// from how it initialises, handles infinities, denormals and precision, and from the
// instructions only some makers implement.
#include "cpuid/identification.h"

namespace vx::cpuid {
namespace {

// FCOMPP's condition codes in the status word: C3 alone means equal.
bool ComparedEqual(std::uint32_t status) { return (status & 0x4500) == 0x4000; }

}  // namespace

// Narrows the unit down step by step, later tests overriding earlier codes, and then reconciles
// the result with the processor class. That last part can change processor_code_, so the class
// must be detected first; cpu keeps the value from the start.
void Identification::DetectCoprocessor() {
  const std::uint8_t cpu = processor_code_;
  std::uint8_t code = 0;
  coprocessor_code_ = 0;
  const auto init = Call(Routine::kFpuInit);
  // After initialisation the six exception masks are set and the infinity bit is clear: a control
  // word of 0x037F masked with 0x103F gives 0x003F.
  const bool found = init && std::uint8_t(init->eax) == 0 && (init->ebx & 0x103F) == 0x003F;
  if (found) {
    code = 1;
    Call(Routine::kFpuSaveEnvironment);
    const auto disi = Call(Routine::kFpuDisi);
    // FDISI sets bit 7 of the control word on an 8087 and does nothing on later units, so a clear
    // bit means at least a 287.
    if (disi && (disi->eax & 0x80) == 0) {
      code = 2;
      const auto infinity = Call(Routine::kFpuInfinity);
      bool check_denormal = true;
      // A 287 starts out treating both infinities as equal, while a 387 tells them apart. A failed
      // probe counts as unequal.
      if (!(infinity && ComparedEqual(infinity->eax))) {
        code = 4;
        check_denormal = cpu >= 0x08;
      }
      bool iit = false;
      if (check_denormal) {
        const auto denormal = Call(Routine::kFpuDenormal);
        // Bit 1 of the status word is the denormal exception; a unit that leaves it clear takes
        // the branch below.
        iit = denormal && (denormal->eax & 0x02) == 0;
      }
      if (iit) {
        if (code == 2) {
          code = 10;
        } else {
          code = cpu >= 0x12 ? 12 : 11;
          const auto extension = Call(Routine::kFpuIitExtension);
          if (extension && std::uint16_t(extension->eax) != std::uint16_t(extension->ecx)) {
            code = 18;
          }
        }
      } else {
        const auto f2xm1 = Call(Routine::kFpuF2xm1Pi);
        if (f2xm1 && std::uint16_t(f2xm1->eax) == 0x3FC9) {
          // Classes up to 0x08 give 6, 0x09 to 0x11 give 7, and 0x12 upwards give 8.
          code = cpu <= 0x08 ? 6 : cpu >= 0x12 ? 8 : 7;
        }
        const auto sum = Call(Routine::kFpuPrecision);
        // Bit 5 is the precision exception: the sum must come back with it clear and with 0x40F8
        // in the low word of EBX.
        const bool unrounded = sum && (sum->eax & 0x20) == 0 && std::uint8_t(sum->ebx) == 0xF8 &&
                               std::uint8_t(sum->ebx >> 8) == 0x40;
        if (unrounded) {
          code = cpu >= 0x12 ? 15 : 14;
        } else {
          const auto control = Call(Routine::kFpuControlBit15);
          if (control && (control->eax & 0x8000) != 0) {
            code = 9;
          } else if (cpu >= 0x09) {
            const auto half_pi = Call(Routine::kFpuHalfPi);
            if (half_pi && ComparedEqual(half_pi->eax)) code = 13;
          }
        }
      }
    }
  }

  // End processing.
  if (processor_code_ == 0x08 && code == 4) code = 3;
  bool rapidcad = false;
  if (processor_code_ > 0x08 && processor_code_ < 0x12) {
    const auto bcd = Call(Routine::kFpuBcdEmpty);
    if (bcd && std::uint8_t(bcd->eax) == 0xC0) {
      processor_code_ = 0x11;
      code = 5;
      rapidcad = true;
    }
  }
  if (!rapidcad) {
    if (processor_code_ == 0x13) {
      code = 100;
      extra_flags_ |= kFpuOnChip;
    } else if (processor_code_ == 0x12 && code == 4) {
      processor_code_ = 0x13;
      code = 100;
      extra_flags_ |= kFpuOnChip;
    }
    if (processor_code_ == 0x1F && code == 4) code = 17;
  }
  if (code != 0) Call(Routine::kFpuRestoreEnvironment);
  // Cleared first so that a repeated detection does not keep an old answer; bit 2 of the machine
  // status word then decides.
  extra_flags_ &= ~kEmulation;
  if (processor_code_ >= 0x09) {
    const auto status = Call(Routine::kMachineStatus);
    if (status && (status->eax & 0x4) != 0) extra_flags_ |= kEmulation;
  }
  coprocessor_code_ = code;
}

}  // namespace vx::cpuid
