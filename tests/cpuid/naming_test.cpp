// CPU_TYPE's naming from CPUID data, the Cyrix registers and the class code, through scripted
// answers.
#include <gtest/gtest.h>

#include <map>

#include "cpuid/identification.h"
#include "scripted_port.h"

namespace vx::cpuid {
namespace {

using testing::ScriptedPort;

// Packs four characters into a register the way CPUID returns its vendor text, first character in
// the low byte: "Genu" gives 756E6547h. The text must reach at least to at + 3. The step through
// uint8_t keeps a character above 7Fh from being sign-extended over the other bytes.
std::uint32_t Part(const char* text, int at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(std::uint8_t(text[at + i])) << (8 * i);
  return value;
}

// A 486-class processor with CPUID that answers with this vendor and level 1.
void ScriptCpuid(ScriptedPort& port, const char* vendor, std::uint32_t signature,
                 std::uint32_t brand = 0, std::uint32_t features = 0, bool cyrix = false) {
  port.Set(Routine::kFlags7000, 0x7002);
  // The 386 test at the end of the file leaves this routine unscripted, so it reads 0 there.
  port.Set(Routine::kAlignmentFlag, 1);
  port.Set(Routine::kCyrixDivide, cyrix ? 0x02 : 0x97);
  port.Set(Routine::kIdFlag, 1);
  // SetCpuid takes EAX, EBX, ECX, EDX, but the vendor text runs through EBX, EDX, ECX. That is why
  // offset 8 comes before offset 4: for "GenuineIntel", ECX gets "ntel" and EDX gets "ineI". The 2
  // in EAX is the highest level offered, so the cache descriptors at level 2 may be asked for.
  port.SetCpuid(0, 2, Part(vendor, 0), Part(vendor, 8), Part(vendor, 4));
  port.SetCpuid(1, signature, brand, 0, features);
}

// The Cyrix configuration registers of a part, at ports 22h and 23h.
struct CyrixPorts {
  // Only the registers listed here exist on the part; which ones are missing is part of the
  // answer.
  std::map<std::uint8_t, std::uint8_t> registers;
  // The register last selected through port 22h, empty until the first selection. It stays
  // selected after a data access.
  std::optional<std::uint8_t> index;
  // Replaces both port hooks with ones that point back at this object, so it must stay in place
  // for as long as the port is used.
  void Attach(ScriptedPort& port) {
    port.on_out = [this](std::uint16_t p, std::uint8_t value) {
      if (p == 0x22) {
        index = value;
      } else if (index && registers.count(*index)) {
        // FEh and FFh, the device identification registers, keep their scripted values whatever is
        // written.
        if (*index != 0xFE && *index != 0xFF) registers[*index] = value;
      }
    };
    port.on_in = [this](std::uint16_t p) -> std::uint8_t {
      // A missing register reads FFh, the same as a port that nobody answers.
      if (p != 0x23 || !index || !registers.count(*index)) return 0xFF;
      return registers[*index];
    };
  }
};

// One row of scripted CPUID answers with the code and name they must lead to. The vendor needs all
// 12 characters, since Part reads up to offset 11. In the signature, 0587h means family 5, model
// 8, stepping 7. The field called what becomes the test's name, so it must be unique and free of
// spaces and dashes.
struct NameCase {
  const char* what;
  const char* vendor;
  std::uint32_t signature;
  std::uint32_t brand;
  std::uint32_t features;
  std::uint8_t code;
  const char* name;
};

class CpuidNameTest : public ::testing::TestWithParam<NameCase> {};

// CPU_TYPE is called first and the class code read after it, as the code is a result of the
// identification.
TEST_P(CpuidNameTest, NamesByVendorFamilyAndModel) {
  const NameCase& c = GetParam();
  ScriptedPort port;
  ScriptCpuid(port, c.vendor, c.signature, c.brand, c.features);
  Identification id(port);
  EXPECT_EQ(id.CPU_TYPE(), c.name);
  EXPECT_EQ(int(id.processor_code()), int(c.code));
}

// Several rows come in pairs that differ in one input. Signature 0422h with feature bit 0 clear is
// an i486SX (12h); with the bit set, which reports an FPU, it is an i486DX2 (13h). Signature 0650h
// gives a Pentium II for brand 1 but a Xeon for brand 3.
INSTANTIATE_TEST_SUITE_P(
    Rows, CpuidNameTest,
    ::testing::Values(
        NameCase{"umc_model_1", "UMC UMC UMC ", 0x0413, 0, 0, 0x19, "UMC U5SD"},
        NameCase{"umc_other", "UMC UMC UMC ", 0x0473, 0, 0, 0x18, "Undistinguished UMC U486"},
        NameCase{"intel_model_2_sx", "GenuineIntel", 0x0422, 0, 0, 0x12, "Intel i486SX"},
        NameCase{"intel_model_2_fpu", "GenuineIntel", 0x0422, 0, 1, 0x13, "Intel i486DX2"},
        NameCase{"amd_elan", "AuthenticAMD", 0x04A0, 0, 0, 0x1A, "AMD Elan SC400 Microcontroller"},
        NameCase{"amd_a_fpu", "AuthenticAMD", 0x04A0, 0, 1, 0x25,
                 "AMD Enhanced Am486DX (undistinguished model)"},
        NameCase{"unknown_486", "ThisIsNoCPU!", 0x0400, 0, 0, 0x12,
                 "Unknown 486-class CPU (Make : ThisIsNoCPU!)"},
        NameCase{"unknown_586", "ThisIsNoCPU!", 0x0500, 0, 0, 0x1B,
                 "Unknown 586-class CPU (Make : ThisIsNoCPU!)"},
        NameCase{"winchip_2a", "CentaurHauls", 0x0587, 0, 0, 0x2A, "IDT/Centaur Tech. WinChip 2A"},
        NameCase{"k6_falls_back", "AuthenticAMD", 0x0570, 0, 0, 0x21, "AMD K6"},
        NameCase{"k5_model_3", "AuthenticAMD", 0x0530, 0, 0, 0x26, "AMD 5k86 (K5)"},
        NameCase{"pentium_model_7", "GenuineIntel", 0x0570, 0, 0, 0x1C, "Intel Pentium (> 133MHz)"},
        NameCase{"pentium_smp", "GenuineIntel", 0x25B0, 0, 0, 0x1C, "Auxiliary Pentium (SMP)"},
        NameCase{"nexgen", "NexGenDriven", 0x0500, 0, 0, 0x1F, "NexGen Nx586 or Nx586FPU"},
        NameCase{"p2_no_descriptors_brand_0", "GenuineIntel", 0x0650, 0, 0, 0x20,
                 "Intel Pentium II"},
        NameCase{"p2_no_descriptors_brand_1", "GenuineIntel", 0x0650, 1, 0, 0x20,
                 "Intel Pentium II"},
        NameCase{"p2_brand_3", "GenuineIntel", 0x0650, 3, 0, 0x20, "Intel Pentium II Xeon"},
        NameCase{"p3_brand_1", "GenuineIntel", 0x0670, 1, 0, 0x20, "Intel Celeron"},
        NameCase{"p3e_brand_3", "GenuineIntel", 0x0680, 3, 0, 0x20, "Intel Pentium III Xeon E"},
        NameCase{"athlon_other", "AuthenticAMD", 0x0660, 0, 0, 0x29,
                 "AMD Athlon(tm) (undistinguished model)"},
        NameCase{"unknown_686", "ThisIsNoCPU!", 0x0600, 0, 0, 0x20,
                 "Unknown 686-class CPU (Make : ThisIsNoCPU!)"},
        NameCase{"itanium", "GenuineIntel", 0x0700, 0, 0, 0x22, "Intel Itanium"},
        NameCase{"unknown_786", "ThisIsNoCPU!", 0x0700, 0, 0, 0x22,
                 "Unknown 786-class CPU (Make : ThisIsNoCPU!)"},
        NameCase{"family_8", "AuthenticAMD", 0x0800, 0, 0, 0x23, "Intel P8"},
        NameCase{"family_15_any_vendor", "AuthenticAMD", 0x0F00, 0, 0, 0x23, "Intel P8"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.what); });

// The vendor and signature are Intel's, yet an answer at level C0000000h must win and give the
// WinChip code.
TEST(NamingTest, CentaurLevelNamesAWinChipWhateverTheVendor) {
  ScriptedPort port;
  ScriptCpuid(port, "GenuineIntel", 0x0540);
  port.SetCpuid(0xC0000000, 0xC0000000, 0, 0, 0);
  Identification id(port);
  EXPECT_EQ(id.CPU_TYPE(), "IDT/Centaur Tech. WinChip C6");
  EXPECT_EQ(id.processor_code(), 0x27);
}

TEST(NamingTest, TheSecondLevelCacheDescriptorNamesPentiumIIs) {
  ScriptedPort port;
  ScriptCpuid(port, "GenuineIntel", 0x0650);
  // The descriptors are the bytes of EDX: 41h, 08h, 04h and 0Ch. The same signature without level
  // 2 data is a plain Pentium II in the rows above, so it is 41h that makes it a Celeron.
  port.SetCpuid(2, 0x03020101, 0, 0, 0x0C040841);  // 41h: 128 KB
  Identification id(port);
  EXPECT_EQ(id.CPU_TYPE(), "Intel Celeron");
  EXPECT_EQ(id.L2CacheCode(), 1);
}

// The name comes from the registers at FEh and FFh, the code from the CPUID family and model. The
// same name goes with 1Dh in the machine test, where a real 6x86 model is run.
TEST(NamingTest, ACyrixFamily6Model2EndsAs24hWhateverItsDirsSay) {
  ScriptedPort port;
  ScriptCpuid(port, "CyrixInstead", 0x0620, 0, 1, true);
  CyrixPorts cyrix{{{0xC0, 0}, {0xC2, 0}, {0xC3, 0}, {0xFE, 0x31}, {0xFF, 0x17}}};
  cyrix.Attach(port);
  Identification id(port);
  EXPECT_EQ(id.CPU_TYPE(), "Cyrix 6x86-S (clock x2 mode)");
  EXPECT_EQ(id.processor_code(), 0x24);
  // Reading the index and data ports must leave interrupts enabled again.
  EXPECT_TRUE(port.interrupts_enabled());
}

TEST(NamingTest, CyrixRegistersTellTheEarlyParts) {
  struct Case {
    std::map<std::uint8_t, std::uint8_t> registers;
    const char* name;
  };
  const Case cases[] = {
      {{{0xC0, 0}, {0xC2, 0}}, "Cyrix Cx486S_a"},
      {{{0xC0, 0}}, "Cyrix/TI 486-class processor"},
  };
  for (const Case& c : cases) {
    ScriptedPort port;
    ScriptCpuid(port, "CyrixInstead", 0, 0, 0, true);
    // Must follow ScriptCpuid, which sets this to 1. With 0 the processor shows no CPUID, so the
    // name has to come from the registers: with C2h present it is a Cx486S_a, without it only the
    // general name is left.
    port.Set(Routine::kIdFlag, 0);
    CyrixPorts cyrix{c.registers};
    cyrix.Attach(port);
    Identification id(port);
    EXPECT_EQ(id.CPU_TYPE(), c.name);
    EXPECT_EQ(id.processor_code(), 0x17);
  }
}

TEST(NamingTest, TheHostBridgeBitIsClearedAroundTheCyrixRegisters) {
  ScriptedPort port;
  ScriptCpuid(port, "CyrixInstead", 0, 0, 0, true);
  port.Set(Routine::kIdFlag, 0);
  CyrixPorts cyrix{{{0xC0, 0}, {0xC2, 0}, {0xC3, 0}, {0xFE, 0x1B}, {0xFF, 0x32}}};
  cyrix.Attach(port);
  std::uint8_t bridge_7a = 0x40;
  std::vector<std::uint8_t> seen_during;
  // Plays the PCI BIOS: B102h finds a device, B108h reads a configuration byte and B10Bh writes
  // one. Only device 7192h of vendor 8086h is found; a search for another returns AH = 86h.
  port.SetInterrupt(0x1A, [&](PortRegisters& r) {
    const std::uint16_t ax = std::uint16_t(r.eax);
    r.carry = false;
    r.eax &= 0xFF;  // AH = 0: done
    if (ax == 0xB102) {
      if (std::uint16_t(r.ecx) != 0x7192 || std::uint16_t(r.edx) != 0x8086) r.eax |= 0x8600;
      r.ebx = 0x0000;
    } else if (ax == 0xB108) {
      r.ecx = bridge_7a;
    } else if (ax == 0xB10B) {
      bridge_7a = std::uint8_t(r.ecx);
    }
  });
  // Wraps the hook that Attach installed, so it has to come after it. Each port read first notes
  // the bridge byte as it stands at that moment.
  port.on_in = [&, in = port.on_in](std::uint16_t p) {
    seen_during.push_back(bridge_7a);
    return in(p);
  };
  Identification id(port);
  EXPECT_EQ(id.CPU_TYPE(), "Cyrix Cx486DX2");
  EXPECT_EQ(bridge_7a, 0x40);
  // Without this check the loop below would pass even if no port had been read.
  ASSERT_FALSE(seen_during.empty());
  for (const std::uint8_t value : seen_during) EXPECT_EQ(value, 0x00);
}

// The clock refinement: a 386 above 35 MHz is an AMD part.
TEST(NamingTest, A386MeasuredAbove35MhzIsAnAmdPart) {
  struct Case {
    std::uint16_t ticks;  // per run: LoopCount 2 * 29824 / ticks, rounded, is the clock
    const char* name;
  };
  for (const Case& c : {Case{165, "AMD Am386SX"}, Case{170, "Intel 80386SX"}}) {
    ScriptedPort port;
    port.Set(Routine::kFlags7000, 0x7002);
    port.Set(Routine::kUmov, 1);
    // AL = 0 marks the long run. The 1000h common to both runs cancels when one is taken from the
    // other, leaving c.ticks whatever the loop count. Fewer ticks mean a faster clock: 165 must
    // land above the limit and 170 must not.
    port.Set(Routine::kDivLoop, [c](PortRegisters& r) {
      r.eax = (r.eax & 0xFF) == 0 ? 0x1000 + c.ticks : 0x1000;
      return RoutineOutcome::kReturned;
    });
    Identification id(port);
    EXPECT_EQ(id.CPU_TYPE(), c.name);
  }
}

}  // namespace
}  // namespace vx::cpuid
