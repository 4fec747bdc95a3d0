// The whole identification on the virtual PC, one row per processor model of the catalogue
// (and per coprocessor): the probes run as machine code on the model, and each must end with
// its class code, its name, its coprocessor and its own clock.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "cpuid/identification.h"
#include "cpuid/platform_port.h"
#include "pc/machine.h"

namespace vx::cpuid {
namespace {

using pc::Coprocessor;
using pc::Processor;

// One row of the catalogue: which machine to boot (model, mhz, coprocessor, bios_cx) and what the
// identification must answer for it (code, name, fpu, normalized). The same mhz sets the virtual
// clock and is the value the measured speeds are held against, so changing it moves both sides.
// The members from fpu on have defaults, so a short row such as an 80386SX ends after its name.
struct ModelCase {
  Processor model;
  double mhz;
  std::uint8_t code;
  const char* name;
  // The answer wanted from FPU_TYPE, compared word for word. A model with a built-in unit has to
  // say so in its row, mostly as "Internal", since the default expects no coprocessor at all.
  const char* fpu = "None";
  // The answer wanted from NCPU_SPEED where it differs from the plain rounding: the Pentium
  // OverDrive runs at 82.9 MHz, which rounds to 83, but must be normalized to 90.
  std::uint16_t normalized = 0;  // 0: the clock rounded
  // Fitted only when the model has no unit on the chip; ProfileFor overrides it otherwise.
  Coprocessor coprocessor = Coprocessor::kNone;
  std::optional<std::uint16_t> bios_cx = std::nullopt;  // INT 15h AX=C910h
};

// Turns the input half of a row into a machine profile. It reads neither the code nor the names,
// so a caller that only wants a machine may fill those with anything, as the CPUID switch test
// below does.
pc::MachineProfile ProfileFor(const ModelCase& c) {
  pc::MachineProfile profile;
  profile.name = "test";
  profile.processor.model = c.model;
  // Rounded and not truncated, because a decimal clock times 1e6 may land just under the whole
  // number of Hz: 4.772727 MHz must become 4772727.
  profile.processor.clock_hz = std::uint64_t(std::llround(c.mhz * 1e6));
  // The catalogue decides whether the unit is on the chip, so rows for such models need not name a
  // coprocessor, and one named there would be ignored.
  const bool on_chip = pc::ModelOf(c.model).fpu != pc::OnChipFpu::kNone;
  profile.processor.coprocessor = on_chip ? Coprocessor::kIntegrated : c.coprocessor;
  // Passed on as an optional: a row without a value boots a BIOS that has no CPU identification
  // set, and the probes must then reach the answer without it.
  profile.bios.cpu_identification = c.bios_cx;
  // Models of the 8086 family keep the profile's default BIOS model byte; only the later families
  // get this one.
  if (pc::ModelOf(c.model).family != pc::CpuFamily::k8086) profile.bios.model = 0xFC;
  return profile;
}

// The fixture holds no state. Each row boots its own machine and builds its own port and
// Identification, so nothing one row leaves behind can reach the next.
class ModelTest : public ::testing::TestWithParam<ModelCase> {};

// Boots the row's machine, notes the two fault vectors, runs the identification and then compares
// both the answers and the state of the machine. The order matters: the vectors must be read
// before any probe runs, and the failures are checked last so that they cover all the calls above.
TEST_P(ModelTest, IsIdentifiedAsThePart) {
  const ModelCase& c = GetParam();
  pc::MachineOptions options;
  options.power_on_time = pc::PowerOnTime{3600, 1995, 6, 1};
  auto booted = pc::Machine::Boot(ProfileFor(c), options);
  // An assertion and not an expectation, since the next line dereferences the machine.
  ASSERT_TRUE(booted.machine) << booted.error;
  pc::Machine& machine = *booted.machine;
  // The vectors for invalid opcode (INT 6) and general protection (INT 0Dh) are read while still
  // untouched by the probes. Probes that catch faults have to replace them for a while, and the
  // comparison at the end shows that they were put back.
  const FarPointer invalid_opcode = machine.GetVector(0x06);
  const FarPointer protection = machine.GetVector(0x0D);
  PlatformPort port(machine);
  ASSERT_TRUE(port.loaded());
  Identification id(port);
  // In the library's order at load: the processor, then the coprocessor.
  id.CPU_TYPE();
  EXPECT_EQ(id.FPU_TYPE(), c.fpu);
  // This is the second call to CPU_TYPE on the same object, so it also shows that the name still
  // holds after the coprocessor has been probed.
  EXPECT_EQ(id.CPU_TYPE(), c.name);
  // The casts to int make a mismatch print as numbers; gtest prints a uint8_t as a character.
  EXPECT_EQ(int(id.processor_code()), int(c.code));
  // Nearest whole MHz: 4.772727 gives 5, 99.9 gives 100 and 82.9 gives 83.
  const std::uint16_t rounded = std::uint16_t(std::lround(c.mhz));
  EXPECT_EQ(id.CPU_SPEED(), rounded);
  // CPU_SPEED keeps the rounded measurement while NCPU_SPEED may move to a nominal clock. The K5
  // model 2 at 116.7 MHz must give 117 above and 120 here.
  EXPECT_EQ(id.NCPU_SPEED(), c.normalized != 0 ? c.normalized : rounded);
  // The tolerance is half a percent of the clock, so it grows with it: about 0.024 MHz for the
  // 4.77 MHz parts and about 7.5 MHz for the 1499.9 MHz one.
  EXPECT_NEAR(id.FCPU_SPEED(), c.mhz, c.mhz * 0.005);
  // The probes leave the machine as they found it.
  EXPECT_TRUE(machine.InterruptsEnabled());
  EXPECT_EQ(machine.GetVector(0x06), invalid_opcode);
  EXPECT_EQ(machine.GetVector(0x0D), protection);
  // A right name is not enough: a routine that faulted or ran away fails the row too. ADD_FAILURE
  // does not stop the test, so all such routines are listed, by the numbers of their enum values.
  for (const RoutineFailure& failure : id.failures()) {
    ADD_FAILURE() << "routine " << int(failure.routine) << " ended " << int(failure.outcome);
  }
}

// Sets the coprocessor together with the answer it must produce, so the two cannot drift apart in
// a row. The row comes in by value and the changed copy is returned. A row that sets normalized
// must also write an fpu before it, as in the first 8088 row here, and this call replaces that
// text.
ModelCase With(ModelCase c, Coprocessor coprocessor, const char* fpu) {
  c.coprocessor = coprocessor;
  c.fpu = fpu;
  return c;
}

// Gives the row a BIOS that answers the CPU identification call with this CX. The i386SL is listed
// with and without it and must get the same name both ways, while the i376 is listed only with it.
ModelCase Bios(ModelCase c, std::uint16_t cx) {
  c.bios_cx = cx;
  return c;
}

// Clocks of parts measured by their time-stamp counter lie just below the nominal clock, as
// real boards' oscillators do: the measurement rounds a part of a MHz up.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ModelTest,
    ::testing::Values(
        ModelCase{Processor::k8088, 4.772727, 0x00, "Intel 8088", "None", 5},
        With({Processor::k8088, 4.772727, 0x00, "Intel 8088", "", 5}, Coprocessor::k8087,
             "Intel 8087"),
        ModelCase{Processor::k8086, 8, 0x01, "Intel 8086"},
        ModelCase{Processor::k80C88, 8, 0x02, "Intel 80C88"},
        ModelCase{Processor::k80C86, 10, 0x03, "Intel 80C86"},
        ModelCase{Processor::k80188, 8, 0x04, "Intel 80188"},
        ModelCase{Processor::k80186, 10, 0x05, "Intel 80186"},
        ModelCase{Processor::kV20, 9.54, 0x06, "NEC V20"},
        ModelCase{Processor::kV30, 10, 0x07, "NEC V30"},
        ModelCase{Processor::k80286, 12, 0x08, "Intel 80286"},
        With({Processor::k80286, 8, 0x08, "Intel 80286"}, Coprocessor::k80287, "Intel 80287"),
        With({Processor::k80286, 8, 0x08, "Intel 80286"}, Coprocessor::k80287Xl, "Intel 80287XL"),
        With({Processor::k80286, 8, 0x08, "Intel 80286"}, Coprocessor::kCyrix82S87, "Cyrix 82x87"),
        With({Processor::k80286, 8, 0x08, "Intel 80286"}, Coprocessor::kIit2C87, "IIT 2C87"),
        ModelCase{Processor::k80386SX, 16, 0x09, "Intel 80386SX"},
        ModelCase{Processor::k80386DX, 33, 0x0A, "Intel 80386DX"},
        With({Processor::k80386DX, 33, 0x0A, "Intel 80386DX"}, Coprocessor::k80387, "Intel 80387"),
        With({Processor::k80386DX, 33, 0x0A, "Intel 80386DX"}, Coprocessor::k80287, "Intel 80287"),
        With({Processor::k80386DX, 33, 0x0A, "Intel 80386DX"}, Coprocessor::kCyrix83D87,
             "Cyrix 83x87"),
        With({Processor::k80386DX, 33, 0x0A, "Intel 80386DX"}, Coprocessor::kCyrixEmc87,
             "Cyrix EMC87"),
        With({Processor::k80386DX, 33, 0x0A, "Intel 80386DX"}, Coprocessor::kIit3C87, "IIT 3C87"),
        With({Processor::k80386DX, 33, 0x0A, "Intel 80386DX"}, Coprocessor::kUlsi83C87,
             "ULSI 83x87"),
        With({Processor::k80386DX, 33, 0x0A, "Intel 80386DX"}, Coprocessor::kCt38700, "C&T 38700"),
        With({Processor::k80386DX, 33, 0x0A, "Intel 80386DX"}, Coprocessor::kEmulated,
             "Emulated (386+)"),
        ModelCase{Processor::k80486SX, 25, 0x12, "Intel i486SX"},
        With({Processor::k80486SX, 25, 0x13, "Intel i486DX or i487SX"}, Coprocessor::k80487SX,
             "Internal"),
        ModelCase{Processor::k80486DX, 33, 0x13, "Intel i486DX or i487SX", "Internal"},
        ModelCase{Processor::kPentium, 99.9, 0x1C, "Intel Pentium", "Internal"},
        ModelCase{Processor::kAm386SX, 40, 0x0D, "AMD Am386SX"},
        ModelCase{Processor::kAm386DX, 40, 0x0E, "AMD Am386DX"},
        ModelCase{Processor::kAm386DX, 33, 0x0A, "Intel 80386DX"},
        ModelCase{Processor::kI386SL, 25, 0x0B, "Intel i386SL"},
        Bios({Processor::kI386SL, 25, 0x0B, "Intel i386SL"}, 0x4310),
        Bios({Processor::kI376, 16, 0x2C, "Intel i376"}, 0x3300),
        ModelCase{Processor::kIbm386Slc, 20, 0x0C, "IBM 386SLC"},
        ModelCase{Processor::kCt38600, 33, 0x0F, "C&T 38600"},
        ModelCase{Processor::kCt38600SX, 33, 0x10, "C&T 38600SX"},
        ModelCase{Processor::kRapidCad, 33, 0x11, "Intel RapidCAD", "Intel RapidCAD"},
        ModelCase{Processor::kNx586, 93, 0x1F, "NexGen Nx586"},
        With({Processor::kNx586, 93, 0x1F, "NexGen Nx586"}, Coprocessor::kNexGenNx587,
             "NexGen Nx587"),
        ModelCase{Processor::kI486SL, 33, 0x28, "Intel i486SL", "Intel 80387"},
        ModelCase{Processor::kI486DX2, 66, 0x13, "Intel i486DX2", "Internal"},
        ModelCase{Processor::kI486DX4, 100, 0x13, "Intel i486DX4", "Internal"},
        ModelCase{Processor::kI486OverDrive, 66, 0x13, "Intel i486DX OverDrive", "Internal"},
        ModelCase{Processor::kIbm486Slc, 33, 0x14, "IBM 486SLC"},
        With({Processor::kIbm486Slc, 33, 0x14, "IBM 486SLC"}, Coprocessor::kUlsi83C87,
             "ULSI 84x87"),
        ModelCase{Processor::kIbm486Slc2, 50, 0x15, "IBM 486SLC2"},
        ModelCase{Processor::kIbm486Blx3, 75, 0x16, "IBM 486BLX3 (Blue Lightning)"},
        Bios({Processor::kAm486SX, 33, 0x1A, "AMD Am486SX"}, 0x0402),
        ModelCase{Processor::kAm486DX, 40, 0x13, "Intel i486DX or i487SX", "Internal"},
        ModelCase{Processor::kAm486DX2, 66, 0x25, "AMD Enhanced Am486DX2", "Internal"},
        ModelCase{Processor::kAm486DX4, 100, 0x25, "AMD Enhanced Am486DX4", "Internal"},
        ModelCase{Processor::kAm5x86, 150, 0x25, "AMD X5 (Am5x86)", "Internal"},
        ModelCase{Processor::kUmcU5S, 33, 0x18, "UMC U5S-Super33"},
        ModelCase{Processor::kUmcU5SD, 40, 0x19, "UMC U5SD"},
        ModelCase{Processor::kUmcU486SX2, 50, 0x18, "UMC U486SX2"},
        ModelCase{Processor::kCx486SLC, 33, 0x17, "Cyrix Cx486SLC"},
        ModelCase{Processor::kCx486DLC, 40, 0x17, "Cyrix Cx486DLC"},
        With({Processor::kCx486DLC, 40, 0x17, "Cyrix Cx486DLC"}, Coprocessor::kIit4C87Dlc,
             "IIT 4C87DLC"),
        With({Processor::kCx486DLC, 40, 0x17, "Cyrix Cx486DLC"}, Coprocessor::kCyrix83D87,
             "Cyrix 84x87"),
        ModelCase{Processor::kCx486S, 33, 0x17, "Cyrix Cx486S_a"},
        ModelCase{Processor::kCx486DX2, 66, 0x17, "Cyrix Cx486DX2", "Internal"},
        ModelCase{Processor::kCx5x86, 120, 0x1D, "Cyrix 5x86-S (clock x3 mode)", "Internal"},
        ModelCase{Processor::k6x86, 133, 0x1D, "Cyrix 6x86-S (clock x2 mode)", "Internal"},
        ModelCase{Processor::kMediaGx, 133, 0x1D, "Cyrix MediaGX", "Internal"},
        ModelCase{Processor::kGxm, 232.9, 0x1D, "Cyrix GXm (clock x7 mode)", "Internal"},
        ModelCase{Processor::k6x86Mx, 199.9, 0x24, "VIA Cyrix 6x86MX-S (clock x3.0 mode)",
                  "Internal"},
        ModelCase{Processor::kMii, 232.9, 0x24, "VIA Cyrix 6x86MX-S (clock x3.5 mode)", "Internal"},
        ModelCase{Processor::kCyrixIii, 399.9, 0x2E, "VIA Cyrix III (clock x3.0 mode)", "Internal"},
        ModelCase{Processor::kPentiumP5, 66, 0x1B, "Intel Pentium", "Internal"},
        ModelCase{Processor::kPentiumAStep, 59.9, 0x1B, "Intel Pentium (A-step)", "Internal"},
        ModelCase{Processor::kPentiumMmx, 232.9, 0x1C, "Intel Pentium with MMX", "Internal"},
        ModelCase{Processor::kPentiumOverDrive, 82.9, 0x1C, "Intel Pentium OverDrive for 486",
                  "Internal", 90},
        ModelCase{Processor::kPentiumPro, 199.9, 0x20, "Intel Pentium Pro (P6)", "Internal"},
        ModelCase{Processor::kPentiumII, 399.9, 0x20, "Intel Pentium II", "Internal"},
        ModelCase{Processor::kCeleronA, 299.9, 0x20, "Intel CeleronA", "Internal"},
        ModelCase{Processor::kPentiumIII, 499.9, 0x20, "Intel Pentium III", "Internal"},
        ModelCase{Processor::kPentiumIIIE, 599.9, 0x20, "Intel Pentium III E", "Internal"},
        ModelCase{Processor::kPentium4, 1499.9, 0x23, "Intel P8", "Internal"},
        ModelCase{Processor::kItanium, 799.9, 0x22, "Intel Itanium", "Internal"},
        ModelCase{Processor::kK5Ssa5, 75, 0x1E, "AMD SSA/5 (K5)", "Internal"},
        ModelCase{Processor::kK5, 100, 0x1E, "AMD 5k86 (K5)", "Internal"},
        ModelCase{Processor::kK5Model2, 116.7, 0x26, "AMD 5k86 (K5)", "Internal", 120},
        ModelCase{Processor::kK6, 200, 0x21, "AMD K6", "Internal"},
        ModelCase{Processor::kK6_2, 300, 0x21, "AMD K6-2", "Internal"},
        ModelCase{Processor::kK6_III, 400, 0x21, "AMD K6-III", "Internal"},
        ModelCase{Processor::kAthlon, 700, 0x29, "AMD Athlon(tm) (0.18u)", "Internal"},
        ModelCase{Processor::kWinChipC6, 199.9, 0x27, "IDT/Centaur Tech. WinChip C6", "Internal"},
        ModelCase{Processor::kWinChip2, 239.9, 0x2A, "IDT/Centaur Tech. WinChip 2", "Internal"},
        ModelCase{Processor::kWinChip3, 265.9, 0x2D, "IDT/Centaur Tech. WinChip 3", "Internal"},
        ModelCase{Processor::kRiseMP6, 265.9, 0x2B, "Rise iDragon(tm) mP6(tm)", "Internal"}),
    [](const ::testing::TestParamInfo<ModelCase>& param) {
      // gtest needs a unique name for each row, made of letters, digits and underscores only. The
      // model's name alone is not enough, as several models have more than one row.
      std::string name(pc::NameOf(param.param.model));
      // Tells apart the rows that pair one processor with different coprocessors, such as those of
      // the 80386DX.
      if (param.param.coprocessor != Coprocessor::kNone) {
        name += "_" + std::string(pc::NameOf(param.param.coprocessor));
      }
      // Separates the two i386SL rows, which differ only in the BIOS answer.
      if (param.param.bios_cx) name += "_bios";
      // The Am386DX has a row at 40 MHz and one at 33 MHz. The slower one is expected to pass for
      // an Intel 80386DX, and without this suffix the two would share a name.
      if (param.param.mhz < 35 && param.param.model == Processor::kAm386DX) name += "_33";
      for (char& ch : name) {
        // The cast matters because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// A 6x86 ships with CPUID off; CCR4 switches it on, and with it the ID flag.
TEST(CyrixCpuidTest, CxcpuidenableSwitchesCpuidOn) {
  // Only the model and the clock count here; the code and name given are not read by ProfileFor.
  auto booted = pc::Machine::Boot(ProfileFor({Processor::k6x86, 133, 0x1D, ""}));
  ASSERT_TRUE(booted.machine) << booted.error;
  PlatformPort port(*booted.machine);
  Identification id(port);
  PortRegisters toggled;
  // The routine is run directly, before Identification has touched the machine, to show the
  // starting state: EAX = 0 means the ID flag cannot be toggled.
  ASSERT_EQ(port.Run(Routine::kIdFlag, toggled), RoutineOutcome::kReturned);
  EXPECT_EQ(toggled.eax, 0u);
  // Nothing else happens between the two runs of the routine, so the change from 0 to 1 can only
  // come from this call.
  id.CXCPUIDENABLE();
  ASSERT_EQ(port.Run(Routine::kIdFlag, toggled), RoutineOutcome::kReturned);
  EXPECT_EQ(toggled.eax, 1u);
  const CpuidRegisters level0 = id.GETCPUID(0);
  // The first character sits in the lowest byte: 43h "C", 79h "y", 72h "r", 69h "i".
  EXPECT_EQ(level0.ebx, 0x69727943u);  // "Cyri"
  // The same name as in the catalogue row for this model, so having CPUID switched on beforehand
  // must not change the outcome.
  EXPECT_EQ(id.CPU_TYPE(), "Cyrix 6x86-S (clock x2 mode)");
  EXPECT_EQ(id.extra_flags() & kCpuidAvailable, kCpuidAvailable);
  EXPECT_TRUE(id.failures().empty());
}

}  // namespace
}  // namespace vx::cpuid
