// The building blocks of the processor catalogue: flag and control-register sets and the
// constructors that the model tables share. Internal to the catalogue.
#pragma once

#include "pc/cpu/processor_catalogue.h"

namespace vx::pc::models {

inline constexpr std::uint32_t kFlags8086 = 0x0FD5;  // CF PF AF ZF SF TF IF DF OF
inline constexpr std::uint32_t kFlags386 = 0x7FD5;   // plus IOPL and NT
inline constexpr std::uint32_t kFlagAc = 1u << 18;
inline constexpr std::uint32_t kFlagId = 1u << 21;
inline constexpr std::uint32_t kFlags486 = kFlags386 | kFlagAc;
inline constexpr std::uint32_t kFlags586 = kFlags486 | kFlagId;
inline constexpr std::uint32_t kHighNibble = 0xF000;  // read as 1 on 8086/80186-class parts
inline constexpr std::uint32_t kReservedOne = 0x0002;
inline constexpr std::uint32_t kCr0Mp = 1u << 1, kCr0Em = 1u << 2, kCr0Ts = 1u << 3,
                               kCr0Et = 1u << 4, kCr0Ne = 1u << 5, kCr0Wp = 1u << 16,
                               kCr0Am = 1u << 18, kCr0Nw = 1u << 29, kCr0Cd = 1u << 30;
inline constexpr std::uint32_t kCr0Base386 = kCr0Mp | kCr0Em | kCr0Ts;
inline constexpr std::uint32_t kCr0Base486 = kCr0Base386 | kCr0Wp | kCr0Am | kCr0Nw | kCr0Cd;

// CPUID level 1 EDX bits.
inline constexpr std::uint32_t kFpu = 1u << 0, kVme = 1u << 1, kDe = 1u << 2, kPse = 1u << 3,
                               kTsc = 1u << 4, kMsr = 1u << 5, kPae = 1u << 6, kMce = 1u << 7,
                               kCx8 = 1u << 8, kApic = 1u << 9, kSep = 1u << 11, kMtrr = 1u << 12,
                               kPge = 1u << 13, kMca = 1u << 14, kCmov = 1u << 15, kPat = 1u << 16,
                               kPse36 = 1u << 17, kPsn = 1u << 18, kMmx = 1u << 23,
                               kFxsr = 1u << 24, kSse = 1u << 25;
inline constexpr std::uint32_t kPentiumFeatures =
    kFpu | kVme | kDe | kPse | kTsc | kMsr | kMce | kCx8;
inline constexpr std::uint32_t kP6Features =
    kPentiumFeatures | kPae | kApic | kMtrr | kPge | kMca | kCmov;
inline constexpr std::uint32_t k3DNow = 1u << 31;

// MOV AX,SI + DIV BX in 1/256 clocks, from the class's clock factor (clocks times 1193.18).
constexpr std::uint32_t PairFromFactor(std::uint32_t factor) {
  return std::uint32_t((std::uint64_t(factor) * 256 * 100 + 119318 / 2) / 119318);
}

// 8086, 80186 and NEC V-series parts.
constexpr ProcessorModel Early(Processor id, std::string_view name, CpuFamily family,
                               std::uint8_t bus_bits, bool cmos) {
  ProcessorModel model;
  model.id = id;
  model.name = name;
  model.family = family;
  model.bus_bits = bus_bits;
  model.queue_bytes = bus_bits == 8 ? 4 : 6;
  // A fetch as soon as a bus cycle's bytes are free; the 80186 waits for three of its six.
  model.fetch_free_bytes =
      std::uint8_t(bus_bits / 8 + (family == CpuFamily::k80186 && bus_bits == 16 ? 1 : 0));
  model.masks_shift_count = family == CpuFamily::k80186;
  model.resumes_all_prefixes = cmos;
  model.aad_ignores_base = family == CpuFamily::kNecV;
  model.has_186_instructions = family != CpuFamily::k8086;
  model.flags_fixed_ones = kHighNibble | kReservedOne;
  model.flags_writable = kFlags8086;
  return model;
}

// The 80286 and later.
constexpr ProcessorModel Later(Processor id, std::string_view name, CpuFamily family,
                               std::uint8_t queue_bytes, std::uint32_t flags_writable,
                               std::uint32_t cr0_writable, std::uint32_t cr0_fixed_ones) {
  ProcessorModel model;
  model.id = id;
  model.name = name;
  model.family = family;
  model.bus_bits = 16;
  model.queue_bytes = queue_bytes;
  model.push_sp_old = true;
  model.masks_shift_count = true;
  model.resumes_all_prefixes = true;
  model.has_186_instructions = true;
  model.faults_invalid_opcode = true;
  model.has_32bit = family != CpuFamily::k80286;
  model.flags_fixed_ones = kReservedOne;
  model.flags_writable = flags_writable;
  model.cr0_writable = cr0_writable;
  model.cr0_fixed_ones = cr0_fixed_ones;
  return model;
}

// A 386-class part: `et` when CR0.ET can be changed (no 387 sense line wired to it).
constexpr ProcessorModel Part386(Processor id, std::string_view name, bool et,
                                 std::uint16_t signature) {
  ProcessorModel model =
      Later(id, name, CpuFamily::k80386, 16, kFlags386, kCr0Base386 | (et ? kCr0Et : 0), 0);
  model.reset_signature = signature;
  return model;
}

// A part with the 486 instruction set and flags; `ne` when CR0.NE can be changed.
constexpr ProcessorModel Part486(Processor id, std::string_view name, bool ne,
                                 std::uint16_t signature, CpuFamily family = CpuFamily::k80486) {
  ProcessorModel model = Later(id, name, family, family == CpuFamily::kPentium ? 0 : 32, kFlags486,
                               kCr0Base486 | (ne ? kCr0Ne : 0), kCr0Et);
  model.reset_signature = signature;
  return model;
}

// A part that answers CPUID from the start.
constexpr ProcessorModel WithCpuid(ProcessorModel model, CpuidInfo cpuid) {
  model.has_cpuid = true;
  model.flags_writable |= kFlagId;
  model.cpuid = cpuid;
  if (model.reset_signature == 0) model.reset_signature = std::uint16_t(cpuid.signature);
  return model;
}

// A Pentium-class part: time-stamp counter, CR4, model-specific registers, CPUID.
constexpr ProcessorModel Part586(Processor id, std::string_view name, CpuidInfo cpuid,
                                 std::uint32_t factor) {
  ProcessorModel model = Part486(id, name, true, 0, CpuFamily::kPentium);
  model.has_rdtsc = true;
  model.has_cr4 = true;
  model.has_rdmsr = true;
  model.fpu = OnChipFpu::kIntel;
  model.div_pair_256ths = PairFromFactor(factor);
  return WithCpuid(model, cpuid);
}

// A Cyrix-design part: configuration registers, divisions that leave the flags alone.
constexpr ProcessorModel Cyrix(ProcessorModel model, CyrixRegisterSet registers,
                               std::uint32_t factor) {
  model.cyrix = registers;
  model.cyrix.present = true;
  model.divide_flags = DivideFlags::kUnchanged;
  model.div_pair_256ths = PairFromFactor(factor);
  return model;
}

constexpr CyrixRegisterSet Dirs(std::uint8_t dir0, std::uint8_t dir1, bool cpuid_at_reset = false) {
  CyrixRegisterSet set;
  set.ccr2 = true;
  set.ccr3 = true;
  set.dir0 = dir0;
  set.dir1 = dir1;
  set.cpuid_at_reset = cpuid_at_reset;
  return set;
}

}  // namespace vx::pc::models
