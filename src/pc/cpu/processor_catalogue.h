// The processors the virtual PC can be, and the documented behaviours that tell them apart.
// Profiles name a model by its text ("8088", "V20", "80386DX", "Pentium"...).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vx::pc {

enum class Processor : std::uint8_t {
  k8088,
  k8086,
  k80C88,
  k80C86,
  k80188,
  k80186,
  kV20,
  kV30,
  k80286,
  k80386SX,
  k80386DX,
  k80486SX,
  k80486DX,
  kPentium,
};

// Which timing table a model uses.
enum class CpuFamily : std::uint8_t { k8086, k80186, kNecV, k80286, k80386, k80486, kPentium };

// CPUID answers (Pentium class only).
struct CpuidInfo {
  std::uint32_t max_level = 0;
  std::string_view vendor;      // 12 characters
  std::uint32_t signature = 0;  // level 1 EAX
  std::uint32_t brand_ebx = 0;  // level 1 EBX
  std::uint32_t features_edx = 0;
};

struct ProcessorModel {
  Processor id = Processor::k8088;
  std::string_view name;  // the text profiles use
  CpuFamily family = CpuFamily::k8086;
  std::uint8_t bus_bits = 8;          // external data bus width: 8 or 16 (32 counts as 16 here)
  std::uint8_t queue_bytes = 4;       // code bytes already fetched ahead of the next instruction
  bool push_sp_old = false;           // PUSH SP stores SP as it was before the push (80286 on)
  bool masks_shift_count = false;     // shift and rotate counts taken modulo 32 (80186 on)
  bool resumes_all_prefixes = false;  // interrupted REP string op resumes with every prefix
  bool aad_ignores_base = false;      // AAD/AAM always use base 10 (NEC V-series)
  bool has_186_instructions = false;
  bool faults_invalid_opcode = false;  // INT 6 on undefined opcodes (80286 on)
  bool has_32bit = false;              // 80386 on: 66h prefix, 32-bit registers, CR0
  bool has_rdtsc = false;
  std::uint32_t flags_fixed_ones = 0;  // FLAGS bits that always read as 1
  std::uint32_t flags_writable = 0;    // FLAGS/EFLAGS bits that POPF can change
  std::uint32_t cr0_writable = 0;      // CR0 bits MOV CR0 can change (386 on)
  std::uint32_t cr0_fixed_ones = 0;    // CR0 bits that always read as 1 (PE is separate)
  CpuidInfo cpuid;                     // max_level 0 with has_cpuid false
  bool has_cpuid = false;
};

// Every model, in the enum's order.
std::span<const ProcessorModel> ProcessorCatalogue();
const ProcessorModel& ModelOf(Processor processor);
std::string_view NameOf(Processor processor);
// The model a profile names, exactly as the catalogue writes it (case-insensitive).
std::optional<Processor> ProcessorByName(std::string_view name);

}  // namespace vx::pc
