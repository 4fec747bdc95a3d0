#include "pc/cpu/processor_catalogue.h"

#include <array>
#include <cctype>

namespace vx::pc {

namespace {

constexpr std::uint32_t kFlags8086 = 0x0FD5;  // CF PF AF ZF SF TF IF DF OF
constexpr std::uint32_t kFlags386 = 0x7FD5;   // plus IOPL and NT
constexpr std::uint32_t kFlagAc = 1u << 18;
constexpr std::uint32_t kFlagId = 1u << 21;
constexpr std::uint32_t kHighNibble = 0xF000;  // read as 1 on 8086/80186-class parts
constexpr std::uint32_t kReservedOne = 0x0002;
constexpr std::uint32_t kCr0Mp = 1u << 1, kCr0Em = 1u << 2, kCr0Ts = 1u << 3, kCr0Et = 1u << 4,
                        kCr0Ne = 1u << 5, kCr0Wp = 1u << 16, kCr0Am = 1u << 18, kCr0Nw = 1u << 29,
                        kCr0Cd = 1u << 30;
constexpr std::uint32_t kCr0Base386 = kCr0Mp | kCr0Em | kCr0Ts;
constexpr std::uint32_t kCr0Base486 = kCr0Base386 | kCr0Wp | kCr0Am | kCr0Nw | kCr0Cd;

constexpr ProcessorModel Early(Processor id, std::string_view name, CpuFamily family,
                               std::uint8_t bus_bits, bool cmos) {
  ProcessorModel model;
  model.id = id;
  model.name = name;
  model.family = family;
  model.bus_bits = bus_bits;
  model.queue_bytes = bus_bits == 8 ? 4 : 6;
  model.masks_shift_count = family == CpuFamily::k80186;
  model.resumes_all_prefixes = cmos;
  model.aad_ignores_base = family == CpuFamily::kNecV;
  model.has_186_instructions = family != CpuFamily::k8086;
  model.flags_fixed_ones = kHighNibble | kReservedOne;
  model.flags_writable = kFlags8086;
  return model;
}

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

constexpr ProcessorModel PentiumModel() {
  // Writes into code already fetched are noticed on this class, so no stale window.
  ProcessorModel model = Later(Processor::kPentium, "Pentium", CpuFamily::kPentium, 0,
                               kFlags386 | kFlagAc | kFlagId, kCr0Base486 | kCr0Ne, kCr0Et);
  model.has_rdtsc = true;
  model.has_cpuid = true;
  // P54C: family 5, model 2, stepping C; FPU VME DE PSE TSC MSR MCE CX8.
  model.cpuid = CpuidInfo{1, "GenuineIntel", 0x0000052C, 0, 0x000001BF};
  return model;
}

constexpr std::array<ProcessorModel, 14> kCatalogue = {
    Early(Processor::k8088, "8088", CpuFamily::k8086, 8, false),
    Early(Processor::k8086, "8086", CpuFamily::k8086, 16, false),
    Early(Processor::k80C88, "80C88", CpuFamily::k8086, 8, true),
    Early(Processor::k80C86, "80C86", CpuFamily::k8086, 16, true),
    Early(Processor::k80188, "80188", CpuFamily::k80186, 8, true),
    Early(Processor::k80186, "80186", CpuFamily::k80186, 16, true),
    Early(Processor::kV20, "V20", CpuFamily::kNecV, 8, true),
    Early(Processor::kV30, "V30", CpuFamily::kNecV, 16, true),
    Later(Processor::k80286, "80286", CpuFamily::k80286, 6, kFlags8086, 0, 0),
    Later(Processor::k80386SX, "80386SX", CpuFamily::k80386, 16, kFlags386, kCr0Base386, 0),
    Later(Processor::k80386DX, "80386DX", CpuFamily::k80386, 16, kFlags386, kCr0Base386 | kCr0Et,
          0),
    Later(Processor::k80486SX, "80486SX", CpuFamily::k80486, 32, kFlags386 | kFlagAc, kCr0Base486,
          kCr0Et),
    Later(Processor::k80486DX, "80486DX", CpuFamily::k80486, 32, kFlags386 | kFlagAc,
          kCr0Base486 | kCr0Ne, kCr0Et),
    PentiumModel(),
};

constexpr bool CatalogueInEnumOrder() {
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    if (static_cast<std::size_t>(kCatalogue[i].id) != i) return false;
  }
  return true;
}
static_assert(CatalogueInEnumOrder());

}  // namespace

std::span<const ProcessorModel> ProcessorCatalogue() { return kCatalogue; }

const ProcessorModel& ModelOf(Processor processor) {
  return kCatalogue[static_cast<std::size_t>(processor)];
}

std::string_view NameOf(Processor processor) { return ModelOf(processor).name; }

std::optional<Processor> ProcessorByName(std::string_view name) {
  for (const auto& model : kCatalogue) {
    if (model.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::toupper(static_cast<unsigned char>(name[i])) ==
             std::toupper(static_cast<unsigned char>(model.name[i]));
    }
    if (same) return model.id;
  }
  return std::nullopt;
}

}  // namespace vx::pc
