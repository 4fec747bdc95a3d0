// The processors the virtual PC can be, and the documented behaviours that tell them apart.
// Profiles name a model by its text ("8088", "V20", "80386DX", "Cx486DLC", "K6-2"...).
#pragma once

#include <array>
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
  // 386 class
  kAm386SX,
  kAm386DX,
  kI386SL,
  kI376,
  kIbm386Slc,
  kCt38600,
  kCt38600SX,
  kRapidCad,
  kNx586,
  // 486 class
  kI486SL,
  kI486DX2,
  kI486DX4,
  kI486OverDrive,
  kIbm486Slc,
  kIbm486Slc2,
  kIbm486Blx3,
  kAm486SX,
  kAm486DX,
  kAm486DX2,
  kAm486DX4,
  kAm5x86,
  kUmcU5S,
  kUmcU5SD,
  kUmcU486SX2,
  kCx486SLC,
  kCx486DLC,
  kCx486S,
  kCx486DX2,
  kCx5x86,
  k6x86,
  kMediaGx,
  kGxm,
  k6x86Mx,
  kMii,
  kCyrixIii,
  // Pentium class and later
  kPentiumP5,
  kPentiumAStep,
  kPentiumMmx,
  kPentiumOverDrive,
  kPentiumPro,
  kPentiumII,
  kCeleronA,
  kPentiumIII,
  kPentiumIIIE,
  kPentium4,
  kItanium,
  kK5Ssa5,
  kK5,
  kK5Model2,
  kK6,
  kK6_2,
  kK6_III,
  kAthlon,
  kWinChipC6,
  kWinChip2,
  kWinChip3,
  kRiseMP6,
};

// Which timing table a model uses.
enum class CpuFamily : std::uint8_t { k8086, k80186, kNecV, k80286, k80386, k80486, kPentium };

// What a division leaves in the flags, which are undefined: Intel parts compute them, Cyrix
// parts leave them alone, the NexGen keeps ZF.
enum class DivideFlags : std::uint8_t { kComputed, kUnchanged, kKeepZero };

// CPUID answers.
struct CpuidInfo {
  std::uint32_t max_level = 0;
  std::string_view vendor;      // 12 characters
  std::uint32_t signature = 0;  // level 1 EAX
  std::uint32_t brand_ebx = 0;  // level 1 EBX
  std::uint32_t features_edx = 0;
  std::array<std::uint32_t, 4> cache_descriptors{};  // level 2
  std::uint64_t serial_low = 0;                      // level 3 EDX:ECX (serial-number parts)
  bool level0_signature = false;   // an early Pentium answers level 0 with its signature
  bool centaur_level = false;      // level C0000000h answers with C0000000h
  std::uint32_t max_extended = 0;  // level 80000000h; 0: no extended levels
  std::uint32_t extended_signature = 0;
  std::uint32_t extended_features = 0;             // level 80000001h EDX
  std::string_view brand_string;                   // levels 80000002h-80000004h
  std::uint32_t l1_data = 0, l1_code = 0, l2 = 0;  // levels 80000005h ECX, EDX and 80000006h ECX
};

// The Cyrix configuration registers at ports 22h (index) and 23h (data).
struct CyrixRegisterSet {
  bool present = false;
  bool ccr2 = false;
  bool ccr3 = false;  // with CCR3 come the identification registers DIR0 and DIR1
  std::uint8_t dir0 = 0xFF;
  std::uint8_t dir1 = 0x00;
  bool cpuid_at_reset = false;  // CCR4 bit 7 after reset
};

// The integrated floating-point unit, when the chip has one.
enum class OnChipFpu : std::uint8_t { kNone, kIntel, kCyrix, kRapidCad };

struct ProcessorModel {
  Processor id = Processor::k8088;
  std::string_view name;  // the text profiles use
  CpuFamily family = CpuFamily::k8086;
  std::uint8_t bus_bits = 8;          // external data bus width: 8 or 16 (32 counts as 16 here)
  std::uint8_t queue_bytes = 4;       // code bytes already fetched ahead of the next instruction
  std::uint8_t fetch_free_bytes = 1;  // the queue's free bytes a code fetch waits for
  bool push_sp_old = false;           // PUSH SP stores SP as it was before the push (80286 on)
  bool masks_shift_count = false;     // shift and rotate counts taken modulo 32 (80186 on)
  bool resumes_all_prefixes = false;  // interrupted REP string op resumes with every prefix
  bool aad_ignores_base = false;      // AAD/AAM always use base 10 (NEC V-series)
  bool has_186_instructions = false;
  bool faults_invalid_opcode = false;  // INT 6 on undefined opcodes (80286 on)
  bool has_32bit = false;              // 80386 on: 66h prefix, 32-bit registers, CR0
  bool has_rdtsc = false;
  std::uint32_t flags_fixed_ones = 0;  // FLAGS bits that always read as 1
  std::uint32_t flags_writable = 0;    // FLAGS/EFLAGS bits that POPF can change (ID included)
  std::uint32_t cr0_writable = 0;      // CR0 bits MOV CR0 can change (386 on)
  std::uint32_t cr0_fixed_ones = 0;    // CR0 bits that always read as 1 (PE is separate)
  CpuidInfo cpuid;                     // max_level 0 with has_cpuid false
  bool has_cpuid = false;
  // The behaviours of later and clone parts.
  std::uint16_t reset_signature = 0;  // DX after reset (INT 15h AX=C910h gives it as CX)
  bool umov = false;                  // the undocumented UMOV of Intel's 386 and 486
  bool popad_erratum = false;         // EAX is lost when POPAD precedes a base-plus-index address
  DivideFlags divide_flags = DivideFlags::kComputed;
  // MOV AX,SI + DIV BX in 1/256 clocks, where the part's pair is not whole clocks of its
  // family's table (0: the table's).
  std::uint32_t div_pair_256ths = 0;
  bool has_rdmsr = false;
  std::span<const std::uint32_t> msrs;  // the model-specific registers RDMSR reads
  bool has_cr4 = false;
  CyrixRegisterSet cyrix;
  std::uint16_t sl_signature = 0;  // the SL power-management registers (0: none)
  OnChipFpu fpu = OnChipFpu::kNone;
  bool for_386_boards = false;    // a 486-class part in a 386 socket: the board has an ISA bus
  std::uint16_t fastest_mhz = 0;  // the fastest clock parts of the model were sold at
};

// Every model, in the enum's order.
std::span<const ProcessorModel> ProcessorCatalogue();
const ProcessorModel& ModelOf(Processor processor);
std::string_view NameOf(Processor processor);
// The model a profile names, exactly as the catalogue writes it (case-insensitive).
std::optional<Processor> ProcessorByName(std::string_view name);

// The CPUID answer of a model at a level.
struct CpuidAnswer {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
CpuidAnswer AnswerCpuid(const CpuidInfo& info, std::uint32_t level);

}  // namespace vx::pc
