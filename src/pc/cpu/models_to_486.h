// The catalogue's parts from the 8088 to the 486 class and Cyrix's 486-socket designs, in the
// Processor enum's order. Internal to the catalogue.
#pragma once

#include "pc/cpu/processor_models.h"

namespace vx::pc::models {

// Builds each part by nesting calls: a base such as Early, Later, Part386, Part486 or Part586
// returns a whole ProcessorModel, and wrappers around it take that by value, change a few fields
// and hand it on. Evaluation runs from the inside out, so where two calls set the same field the
// outer one wins. CPUID answers are made separately and attached with WithCpuid. All of it happens
// at compile time and ends in one constant table.
inline constexpr std::uint32_t kIbmMsr1000[] = {0x1000};
// Each longer list repeats the numbers of the shorter one. Executor::ReadMsr answers a listed
// register with zero in EDX:EAX, so on a part with this list 0x1002 reads as 0 while 0x1004 ends
// in a general-protection fault.
inline constexpr std::uint32_t kIbmMsrSlc2[] = {0x1000, 0x1002};
inline constexpr std::uint32_t kIbmMsrBlx3[] = {0x1000, 0x1002, 0x1004};

// Adds UMOV to the common 386 base. The RapidCAD row uses this too, whereas the i386SL and i376
// rows call Part386 directly and keep its setting.
constexpr ProcessorModel Intel386(Processor id, std::string_view name, bool et,
                                  std::uint16_t signature) {
  ProcessorModel model = Part386(id, name, et, signature);
  model.umov = true;
  return model;
}

// The 486 counterpart of Intel386. Rows for parts with CPUID pass 0 as the signature and give the
// real one in the CpuidInfo; the AMD, IBM, UMC and Cyrix rows start from Part486 instead and do
// not get UMOV here.
constexpr ProcessorModel Intel486(Processor id, std::string_view name, bool ne,
                                  std::uint16_t signature) {
  ProcessorModel model = Part486(id, name, ne, signature);
  model.umov = true;
  return model;
}

constexpr ProcessorModel PentiumP54C() {
  // Writes into code already fetched are noticed on this class, so no stale window.
  ProcessorModel model = Part586(Processor::kPentium, "Pentium",
                                 {1, "GenuineIntel", 0x0000052C, 0, kPentiumFeatures}, 31056);
  // Has to come after Part586, which was given a factor; the zero assigned here is what stays in
  // the field.
  model.div_pair_256ths = 0;  // the table's 26 clocks
  return model;
}

// The flag goes with Executor::PopadErratum: if the instruction after POPAD addresses memory
// through [EDX+ECX], EAX ends up holding ECX instead of the popped value. UMOV is not set here,
// unlike in Intel386.
constexpr ProcessorModel Amd386(Processor id, std::string_view name, bool et,
                                std::uint16_t signature) {
  ProcessorModel model = Part386(id, name, et, signature);
  model.popad_erratum = true;
  return model;
}

// The model keeps a span, which does not own its numbers, so the list must live as long as the
// table. The arrays at namespace scope do; a temporary would not.
constexpr ProcessorModel Ibm(ProcessorModel model, std::span<const std::uint32_t> msrs) {
  // Needed along with the list: ReadMsr raises an invalid opcode before it looks at any register
  // number when this is false.
  model.has_rdmsr = true;
  model.msrs = msrs;
  return model;
}

constexpr ProcessorModel WithFpu(ProcessorModel model, OnChipFpu fpu) {
  model.fpu = fpu;
  return model;
}

// The rows pass the same number here and to the base, because the two signatures are separate
// fields. A change to one has to be made in both places.
constexpr ProcessorModel Sl(ProcessorModel model, std::uint16_t signature) {
  model.sl_signature = signature;
  return model;
}

// A 486-class part for 386 boards.
constexpr ProcessorModel On386Board(ProcessorModel model) {
  model.for_386_boards = true;
  return model;
}

// Part486 takes no factor, so parts built on it get their division pair through this wrapper.
// PairFromFactor turns the factor into the 256ths that the field holds.
constexpr ProcessorModel Pair(ProcessorModel model, std::uint32_t factor) {
  model.div_pair_256ths = PairFromFactor(factor);
  return model;
}

// A mixture: the Pentium family, but the flags of a 386 and the CR0 base of a 486. It has no CPUID
// answers, so software has to tell it by behaviour.
constexpr ProcessorModel Nx586() {
  // No alignment flag: the 386 branch, where the division that keeps ZF names it.
  ProcessorModel model = Later(Processor::kNx586, "Nx586", CpuFamily::kPentium, 0, kFlags386,
                               kCr0Base486 | kCr0Ne, kCr0Et);
  // Division leaves ZF as it was, where Intel parts change it; this is the mark that the comment
  // above relies on.
  model.divide_flags = DivideFlags::kKeepZero;
  // Set by hand, since this row does not go through a base that takes a signature.
  model.reset_signature = 0x0500;
  model.div_pair_256ths = PairFromFactor(31022);
  return model;
}

// Stands in for Dirs on the Cx486S: just ccr2 is switched on and the other members keep their
// defaults.
constexpr CyrixRegisterSet CcrOnly() {
  CyrixRegisterSet set;
  set.ccr2 = true;
  return set;
}

// Several rows share a factor. The 5x86 one also serves the 6x86, MediaGX and GXm, and the 6x86MX
// one the MII and Cyrix III, so changing one number retimes all of its parts.
inline constexpr std::uint32_t kCyrix486 = 26250, kCyrix5x86 = 18432, kUmc = 15504,
                               kCyrix6x86Mx = 54920;

// The zero is the brand field, which sits between signature and features in the initializer.
constexpr CpuidInfo Intel486Cpuid(std::uint32_t signature, std::uint32_t features) {
  return {1, "GenuineIntel", signature, 0, features};
}
constexpr CpuidInfo Amd486Cpuid(std::uint32_t signature) {
  return {1, "AuthenticAMD", signature, 0, kFpu};
}
// The trailing space counts: a CPUID vendor string is exactly 12 characters. The features are
// empty, in keeping with rows that add no FPU.
constexpr CpuidInfo UmcCpuid(std::uint32_t signature) {
  return {1, "UMC UMC UMC ", signature, 0, 0};
}
// Takes the highest level as a parameter because the GXm answers up to 2 and the others up to 1.
constexpr CpuidInfo CyrixCpuid(std::uint32_t max, std::uint32_t signature, std::uint32_t features) {
  return {max, "CyrixInstead", signature, 0, features};
}

// Built on Part486 but with the Pentium family. The signature passed to the base is 0, as the real
// one comes with the CpuidInfo.
constexpr ProcessorModel CyrixCpuidPart(Processor id, std::string_view name, CpuidInfo cpuid,
                                        CyrixRegisterSet registers, std::uint32_t factor) {
  ProcessorModel model = WithCpuid(Part486(id, name, true, 0, CpuFamily::kPentium), cpuid);
  // RDTSC follows the feature bit, and CR4 follows RDTSC. The 6x86 lists just kFpu and kCx8 and so
  // gets neither; the GXm lists kTsc and gets both. Dropping kTsc from a row therefore takes CR4
  // away too.
  model.has_rdtsc = (cpuid.features_edx & kTsc) != 0;
  model.has_cr4 = model.has_rdtsc;
  model.has_rdmsr = true;
  return WithFpu(Cyrix(model, registers, factor), OnChipFpu::kCyrix);
}

// Read a row from the inside out: for the Cx486DLC, Part486 makes the base, Cyrix adds the
// registers and the factor, and On386Board marks the result. The grouping comments do not override
// the enum's order, which is why the Pentium stands before the 386 class. The MediaGX is written
// out instead of using CyrixCpuidPart because it has no CPUID answers.
inline constexpr std::array kModelsTo486 = {
    Early(Processor::k8088, "8088", CpuFamily::k8086, 8, false),
    Early(Processor::k8086, "8086", CpuFamily::k8086, 16, false),
    Early(Processor::k80C88, "80C88", CpuFamily::k8086, 8, true),
    Early(Processor::k80C86, "80C86", CpuFamily::k8086, 16, true),
    Early(Processor::k80188, "80188", CpuFamily::k80186, 8, true),
    Early(Processor::k80186, "80186", CpuFamily::k80186, 16, true),
    Early(Processor::kV20, "V20", CpuFamily::kNecV, 8, true),
    Early(Processor::kV30, "V30", CpuFamily::kNecV, 16, true),
    Later(Processor::k80286, "80286", CpuFamily::k80286, 6, kFlags8086, 0, 0),
    Intel386(Processor::k80386SX, "80386SX", false, 0x2308),
    Intel386(Processor::k80386DX, "80386DX", true, 0x0308),
    Intel486(Processor::k80486SX, "80486SX", false, 0x0420),
    WithFpu(Intel486(Processor::k80486DX, "80486DX", true, 0x0401), OnChipFpu::kIntel),
    PentiumP54C(),
    // 386 class
    Amd386(Processor::kAm386SX, "Am386SX", false, 0x2308),
    Amd386(Processor::kAm386DX, "Am386DX", true, 0x0308),
    Sl(Part386(Processor::kI386SL, "i386SL", false, 0x4310), 0x4310),
    Part386(Processor::kI376, "i376", false, 0x3300),
    Ibm(Part386(Processor::kIbm386Slc, "386SLC", false, 0xA301), kIbmMsr1000),
    Part386(Processor::kCt38600, "38600DX", false, 0x0308),
    Part386(Processor::kCt38600SX, "38600SX", true, 0x2308),
    WithFpu(Intel386(Processor::kRapidCad, "RapidCAD", true, 0x0340), OnChipFpu::kRapidCad),
    Nx586(),
    // 486 class
    WithFpu(Sl(Intel486(Processor::kI486SL, "i486SL", true, 0x0441), 0x0441), OnChipFpu::kIntel),
    WithFpu(WithCpuid(Intel486(Processor::kI486DX2, "i486DX2", true, 0),
                      Intel486Cpuid(0x00000435, kFpu)),
            OnChipFpu::kIntel),
    WithFpu(WithCpuid(Intel486(Processor::kI486DX4, "i486DX4", true, 0),
                      Intel486Cpuid(0x00000480, kFpu | kVme)),
            OnChipFpu::kIntel),
    WithFpu(WithCpuid(Intel486(Processor::kI486OverDrive, "i486OverDrive", true, 0),
                      Intel486Cpuid(0x00001432, kFpu)),
            OnChipFpu::kIntel),
    On386Board(Ibm(Part486(Processor::kIbm486Slc, "486SLC", false, 0xA401), kIbmMsr1000)),
    On386Board(Ibm(Part486(Processor::kIbm486Slc2, "486SLC2", false, 0xA421), kIbmMsrSlc2)),
    Ibm(Part486(Processor::kIbm486Blx3, "486BLX3", false, 0x8400), kIbmMsrBlx3),
    Part486(Processor::kAm486SX, "Am486SX", false, 0x0402),
    WithFpu(Part486(Processor::kAm486DX, "Am486DX", true, 0x0412), OnChipFpu::kIntel),
    WithFpu(WithCpuid(Part486(Processor::kAm486DX2, "Am486DX2", true, 0), Amd486Cpuid(0x0432)),
            OnChipFpu::kIntel),
    WithFpu(WithCpuid(Part486(Processor::kAm486DX4, "Am486DX4", true, 0), Amd486Cpuid(0x0484)),
            OnChipFpu::kIntel),
    WithFpu(WithCpuid(Part486(Processor::kAm5x86, "Am5x86", true, 0), Amd486Cpuid(0x04E4)),
            OnChipFpu::kIntel),
    Pair(WithCpuid(Part486(Processor::kUmcU5S, "U5S", false, 0), UmcCpuid(0x0423)), kUmc),
    Pair(WithCpuid(Part486(Processor::kUmcU5SD, "U5SD", false, 0), UmcCpuid(0x0413)), kUmc),
    Pair(WithCpuid(Part486(Processor::kUmcU486SX2, "U486SX2", false, 0), UmcCpuid(0x0453)), kUmc),
    On386Board(Cyrix(Part486(Processor::kCx486SLC, "Cx486SLC", false, 0x0410), Dirs(0x00, 0x14),
                     kCyrix486)),
    On386Board(Cyrix(Part486(Processor::kCx486DLC, "Cx486DLC", false, 0x0410), Dirs(0x01, 0x14),
                     kCyrix486)),
    Cyrix(Part486(Processor::kCx486S, "Cx486S", false, 0x0410), CcrOnly(), kCyrix486),
    WithFpu(
        Cyrix(Part486(Processor::kCx486DX2, "Cx486DX2", true, 0x0430), Dirs(0x1B, 0x32), kCyrix486),
        OnChipFpu::kCyrix),
    WithFpu(
        Cyrix(Part486(Processor::kCx5x86, "Cx5x86", true, 0x0490), Dirs(0x2D, 0x29), kCyrix5x86),
        OnChipFpu::kCyrix),
    CyrixCpuidPart(Processor::k6x86, "6x86", CyrixCpuid(1, 0x0520, kFpu | kCx8), Dirs(0x31, 0x17),
                   kCyrix5x86),
    WithFpu(Cyrix(Part486(Processor::kMediaGx, "MediaGX", true, 0x0440, CpuFamily::kPentium),
                  Dirs(0x41, 0x40), kCyrix5x86),
            OnChipFpu::kCyrix),
    CyrixCpuidPart(Processor::kGxm, "GXm",
                   CyrixCpuid(2, 0x0540, kFpu | kTsc | kMsr | kCx8 | kCmov | kMmx),
                   Dirs(0x44, 0x82, true), kCyrix5x86),
    CyrixCpuidPart(Processor::k6x86Mx, "6x86MX",
                   CyrixCpuid(1, 0x0600, kFpu | kDe | kTsc | kMsr | kCx8 | kPge | kCmov | kMmx),
                   Dirs(0x53, 0x08, true), kCyrix6x86Mx),
    CyrixCpuidPart(Processor::kMii, "MII",
                   CyrixCpuid(1, 0x0602, kFpu | kDe | kTsc | kMsr | kCx8 | kPge | kCmov | kMmx),
                   Dirs(0x54, 0x08, true), kCyrix6x86Mx),
    CyrixCpuidPart(Processor::kCyrixIii, "CyrixIII",
                   CyrixCpuid(1, 0x0652, kFpu | kDe | kTsc | kMsr | kCx8 | kPge | kCmov | kMmx),
                   Dirs(0x81, 0x0F, true), kCyrix6x86Mx),
};

}  // namespace vx::pc::models
