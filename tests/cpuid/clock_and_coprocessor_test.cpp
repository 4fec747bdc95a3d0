// The clock three ways and the coprocessor's name, through scripted answers.
#include <gtest/gtest.h>

#include "cpuid/identification.h"
#include "scripted_port.h"

namespace vx::cpuid {
namespace {

using testing::ScriptedPort;

// A 386 with UMOV and ET fixed: class 09h.
void Script386(ScriptedPort& port) {
  // The other probes stay unset, so these tests rely on the port's defaults reading as "no". An ET
  // answer of "yes", for example, would move the class to 0Ah.
  port.Set(Routine::kFlags7000, 0x7002);
  port.Set(Routine::kUmov, 1);
}

// LoopCount * 80 ticks for the long run, `short_ticks` for the short one.
void ScriptLoop(ScriptedPort& port, std::uint16_t short_ticks) {
  // The low byte of EAX tells the runs apart: zero asks for the long one, with the loop count in
  // ECX. The clock is worked out from the difference of the two, so `short_ticks` stands for the
  // fixed cost that cancels out.
  port.Set(Routine::kDivLoop, [short_ticks](PortRegisters& r) {
    r.eax = (r.eax & 0xFF) == 0 ? r.ecx * 80 : short_ticks;
    return RoutineOutcome::kReturned;
  });
}

TEST(ClockTest, TheMeasuredRealClockOfTheDivisionLoop) {
  ScriptedPort port;
  Script386(port);
  ScriptLoop(port, 240);  // LoopCount 128: 10240 - 240 = 10000 ticks
  Identification id(port);
  id.DetectProcessorClass();
  // Stops the test here if the class is wrong, because the constant in the next line belongs to
  // this class's division loop.
  ASSERT_EQ(id.processor_code(), 0x09);
  EXPECT_DOUBLE_EQ(id.FCPU_SPEED(), 128.0 * 29824 / 10000 / 10);  // 38.17472
  EXPECT_EQ(id.loop_count(), 128);
}

// The two cases sit on either side of a half. Ten times the clock is just over 385 for 9914 ticks,
// which rounds up to 39 MHz, and just under 385 for 9916, which rounds down to 38.
TEST(ClockTest, TheDivisionLoopRoundsToTheNearestMhz) {
  struct Case {
    std::uint16_t ticks;
    std::uint16_t mhz;
  };
  // 128 * 29824 / ticks is ten times the clock.
  for (const Case c : {Case{9914, 39}, Case{9916, 38}}) {  // 385.05 and 384.97
    ScriptedPort port;
    Script386(port);
    // The long run is 128 * 80 = 10240 ticks, so a short run of 10240 - 9914 = 326 leaves exactly
    // the wanted difference.
    ScriptLoop(port, std::uint16_t(10240 - c.ticks));
    Identification id(port);
    id.DetectProcessorClass();
    EXPECT_EQ(id.CPU_SPEED(), c.mhz) << c.ticks;
  }
}

// A Pentium-class part with the time-stamp counter flag.
void ScriptTsc(ScriptedPort& port, std::uint32_t family_model) {
  // The alignment and ID flags lead past the 386 branch to CPUID. Tests for another vendor replace
  // level 0 after this call.
  port.Set(Routine::kFlags7000, 0x7002);
  port.Set(Routine::kAlignmentFlag, 1);
  port.Set(Routine::kIdFlag, 1);
  port.SetCpuid(0, 1, 0x68747541, 0x444D4163, 0x69746E65);  // "AuthenticAMD"
  // 11h sets bit 0, the coprocessor on the chip, and bit 4, the time-stamp counter.
  port.SetCpuid(1, family_model, 0, 0, 0x11);
  port.Set(Routine::kTscOnce, [](PortRegisters& r) {
    // The timer runs at about 1.193 MHz, so 3500 ticks last 3500 / 1.193 = 2933 microseconds.
    r.ecx = 3500;            // 2933 microseconds
    // 2933 * 200 - 1 = 586599 cycles, and a whole division by 2933 gives 199. A result that was
    // merely truncated would therefore show.
    r.eax = 2933 * 200 - 1;  // just under 200 cycles each
    r.edx = 0;
    return RoutineOutcome::kReturned;
  });
  // The division loop is answered too, so a test that turns the counter down still has a clock to
  // measure.
  ScriptLoop(port, 240);
}

TEST(ClockTest, TheTimeStampCounterWhereItCountsTheClock) {
  ScriptedPort port;
  ScriptTsc(port, 0x0511);  // a K5 model 1, of class 1Eh, whose counter is not used
  Identification id(port);
  // Naming comes before the speed, so the class is already settled when the clock method is
  // chosen.
  EXPECT_EQ(id.CPU_TYPE(), "AMD 5k86 (K5)");
  id.CPU_SPEED();
  EXPECT_EQ(port.Count(Routine::kTscOnce), 0);

  ScriptedPort rise;
  ScriptTsc(rise, 0x0500);
  rise.SetCpuid(0, 1, 0x65736952, 0x65736952, 0x65736952);  // "RiseRiseRise"
  Identification rise_id(rise);
  EXPECT_EQ(rise_id.CPU_TYPE(), "Rise iDragon(tm) mP6(tm)");
  EXPECT_EQ(rise_id.CPU_SPEED(), 200);  // 199.99 truncated, plus 1
  // One CPU_SPEED call runs the probe 24 times. The scripted count is the same each time, so the
  // result does not hinge on one reading.
  EXPECT_EQ(rise.Count(Routine::kTscOnce), 3 * 8);
}

TEST(ClockTest, WindowsNtAndADisabledCounterUseTheDivisionLoop) {
  // Both passes use the part that was timed by its counter in the test above, so the single
  // changed condition explains the count of zero. In CR4, bit 2 is the time-stamp disable bit.
  for (int which = 0; which < 2; ++which) {
    ScriptedPort port;
    ScriptTsc(port, 0x0500);
    port.SetCpuid(0, 1, 0x65736952, 0x65736952, 0x65736952);
    if (which == 0) port.SetEnvironment("OS", "Windows_NT");
    if (which == 1) port.Set(Routine::kCr4, 0x4);
    Identification id(port);
    id.CPU_TYPE();
    id.CPU_SPEED();
    EXPECT_EQ(port.Count(Routine::kTscOnce), 0) << which;
  }
}

// The coprocessor steps' answers, as each family of unit gives them.
struct Unit {
  // The defaults describe a unit in the manner of the 80387. The same answers give code 3 on a
  // 286, 4 on a 386 and 17 on a NexGen, so the processor class is part of the decision.
  bool found = true;
  std::uint16_t control = 0x037F;
  bool disi_kept = false;  // the 8087's FDISI
  bool projective = false;
  bool denormal_flag = true;
  bool iit_extension = false;
  // 40FAh is the upper half of 2^pi - 1, about 7.825, as a single. The units that answer 3FC9h
  // return pi/2 instead.
  std::uint16_t f2xm1_high = 0x40FA;
  bool unrounded_sum = false;
  bool control_bit15 = false;
  bool half_pi = false;
  std::uint8_t bcd_byte7 = 0x00;
  bool emulated = false;
};

void ScriptUnit(ScriptedPort& port, const Unit& u) {
  port.Set(Routine::kFpuInit, [u](PortRegisters& r) {
    // A unit that is present stores a zero status word; 5A5Ah stands for memory that nothing has
    // written to. The control word is reported either way, so the "none" row is decided by the
    // status alone.
    r.eax = u.found ? 0x0000 : 0x5A5A;
    r.ebx = u.control;
    return RoutineOutcome::kReturned;
  });
  port.Set(Routine::kFpuDisi, u.disi_kept ? 0x03FF : 0x037F);
  port.Set(Routine::kFpuInfinity, u.projective ? 0x4000 : 0x0000);
  port.Set(Routine::kFpuDenormal, u.denormal_flag ? 0x0002 : 0x0000);
  port.Set(Routine::kFpuIitExtension, [u](PortRegisters& r) {
    // Without the extension EAX equals ECX; with it they differ.
    r.eax = u.iit_extension ? 0 : 0x0102;
    r.ecx = 0x0102;
    return RoutineOutcome::kReturned;
  });
  port.Set(Routine::kFpuF2xm1Pi, u.f2xm1_high);
  port.Set(Routine::kFpuPrecision, [u](PortRegisters& r) {
    r.eax = u.unrounded_sum ? 0x0000 : 0x0020;
    r.ebx = u.unrounded_sum ? 0x40F8 : 0x4000;
    return RoutineOutcome::kReturned;
  });
  port.Set(Routine::kFpuControlBit15, u.control_bit15 ? 0x837F : 0x037F);
  port.Set(Routine::kFpuHalfPi, u.half_pi ? 0x4000 : 0x0100);
  port.Set(Routine::kFpuBcdEmpty, u.bcd_byte7);
  // FFF4h has bit 2 set, the emulation bit. It changes the name but not the code, which stays 4 in
  // the emulated row.
  port.Set(Routine::kMachineStatus, u.emulated ? 0xFFF4 : 0xFFF0);
}

// `what` is used as the test name unchanged, so it may contain only letters, digits and
// underscores.
struct FpuCase {
  const char* what;
  std::uint8_t cpu;  // the class code before
  Unit unit;
  std::uint8_t code;
  // Usually equal to `cpu`. The coprocessor steps can revise the class, though: the RapidCAD row
  // moves from 09h to 11h, and the 487SX row from 12h to 13h.
  std::uint8_t cpu_after;
  const char* name;
};

// The parameter is a plain function pointer, so the lambdas passed in must not capture anything.
Unit Make(void (*change)(Unit&)) {
  Unit u;
  change(u);
  return u;
}

class CoprocessorTest : public ::testing::TestWithParam<FpuCase> {};

TEST_P(CoprocessorTest, ClassifiesTheUnit) {
  const FpuCase& c = GetParam();
  ScriptedPort port;
  ScriptUnit(port, c.unit);
  // The class comes from the scripted decision procedure: 8088, 286 or a 386 branch.
  if (c.cpu == 0x00) {
    // Class 00h needs both answers: a processor older than the 286, and an interrupted instruction
    // that does not resume.
    port.Set(Routine::kPushSp, 1);
    port.Set(Routine::kResume, [](PortRegisters& r) {
      r.ecx = 1;  // an NMOS part
      return RoutineOutcome::kReturned;
    });
  }
  // Every class from 08h up must pass the flags probe, where 0002h ends at the 286 and 7002h goes
  // on.
  if (c.cpu >= 0x08) port.Set(Routine::kFlags7000, c.cpu == 0x08 ? 0x0002 : 0x7002);
  if (c.cpu == 0x09) port.Set(Routine::kUmov, 1);
  if (c.cpu == 0x12 || c.cpu == 0x13) port.Set(Routine::kAlignmentFlag, 1);
  if (c.cpu == 0x13) port.Set(Routine::kNeToggle, 1);
  if (c.cpu == 0x1F) port.Set(Routine::kNexGenDivide, 1);
  Identification id(port);
  id.DetectProcessorClass();
  // The unit's code depends on the class, so a wrong start would make the checks below
  // meaningless.
  ASSERT_EQ(int(id.processor_code()), int(c.cpu));
  id.DetectCoprocessor();
  EXPECT_EQ(int(id.coprocessor_code()), int(c.code));
  // Read again on purpose, since DetectCoprocessor may have changed it.
  EXPECT_EQ(int(id.processor_code()), int(c.cpu_after));
  EXPECT_EQ(id.FPU_TYPE(), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Units, CoprocessorTest,
    ::testing::Values(
        FpuCase{"none", 0x00, Make([](Unit& u) { u.found = false; }), 0, 0x00, "None"},
        FpuCase{"odd_control_word", 0x00, Make([](Unit& u) { u.control = 0x137F; }), 0, 0x00,
                "None"},
        FpuCase{"i8087", 0x00, Make([](Unit& u) {
                  // Both answers differ from the default: bit 7 of the control word is set after
                  // initialization, and it survives in the kFpuDisi answer.
                  u.control = 0x03FF;
                  u.disi_kept = true;
                }),
                1, 0x00, "Intel 8087"},
        FpuCase{"i80287", 0x08, Make([](Unit& u) { u.projective = true; }), 2, 0x08, "Intel 80287"},
        FpuCase{"i80287xl", 0x08, Unit{}, 3, 0x08, "Intel 80287XL"},
        FpuCase{"cyrix_287", 0x08, Make([](Unit& u) { u.f2xm1_high = 0x3FC9; }), 6, 0x08,
                "Cyrix 82x87"},
        FpuCase{"iit_2c87", 0x08, Make([](Unit& u) {
                  // Projective infinity alone names the Intel 80287; the missing denormal flag is
                  // what turns it into the IIT part.
                  u.projective = true;
                  u.denormal_flag = false;
                }),
                10, 0x08, "IIT 2C87"},
        FpuCase{"i80387", 0x09, Unit{}, 4, 0x09, "Intel 80387"},
        FpuCase{"cyrix_387", 0x09, Make([](Unit& u) { u.f2xm1_high = 0x3FC9; }), 7, 0x09,
                "Cyrix 83x87"},
        FpuCase{"emc87", 0x09, Make([](Unit& u) {
                  // Bit 15 separates this from the row above, which has the same F2XM1 answer and
                  // gets code 7.
                  u.f2xm1_high = 0x3FC9;
                  u.control_bit15 = true;
                }),
                9, 0x09, "Cyrix EMC87"},
        FpuCase{"iit_3c87", 0x09, Make([](Unit& u) { u.denormal_flag = false; }), 11, 0x09,
                "IIT 3C87"},
        FpuCase{"iit_4c87dlc", 0x12, Make([](Unit& u) {
                  u.denormal_flag = false;
                  u.iit_extension = true;
                }),
                18, 0x12, "IIT 4C87DLC"},
        FpuCase{"ulsi_83", 0x09, Make([](Unit& u) { u.unrounded_sum = true; }), 14, 0x09,
                "ULSI 83x87"},
        FpuCase{"ct_38700", 0x09, Make([](Unit& u) {
                  // The F2XM1 answer is shared with the Cyrix units, so the half-pi answer has to
                  // override it.
                  u.f2xm1_high = 0x3FC9;
                  u.half_pi = true;
                }),
                13, 0x09, "C&T 38700"},
        FpuCase{"rapidcad", 0x09, Make([](Unit& u) { u.bcd_byte7 = 0xC0; }), 5, 0x11,
                "Intel RapidCAD"},
        FpuCase{"nexgen", 0x1F, Unit{}, 17, 0x1F, "NexGen Nx587"},
        FpuCase{"487sx", 0x12, Unit{}, 100, 0x13, "Internal"},
        FpuCase{"486dx", 0x13, Unit{}, 100, 0x13, "Internal"},
        FpuCase{"emulated", 0x09, Make([](Unit& u) { u.emulated = true; }), 4, 0x09,
                "Emulated (386+)"}),
    [](const ::testing::TestParamInfo<FpuCase>& param) { return std::string(param.param.what); });

TEST(CoprocessorTest, AnFpuOnTheChipIsInternalAndItsCodeStaysAt100) {
  ScriptedPort port;
  ScriptUnit(port, Unit{});
  port.Set(Routine::kFlags7000, 0x7002);
  port.Set(Routine::kAlignmentFlag, 1);
  port.Set(Routine::kIdFlag, 1);
  port.SetCpuid(0, 1, 0x756E6547, 0x6C65746E, 0x49656E69);  // "GenuineIntel"
  port.SetCpuid(1, 0x0543, 0, 0, 0x008001BF);
  // FPU_TYPE is called with no detection before it, so it must find the class itself. Bit 0 of the
  // feature flags then makes the unit internal.
  Identification id(port);
  EXPECT_EQ(id.FPU_TYPE(), "Internal");
  EXPECT_EQ(id.coprocessor_code(), 100);
  EXPECT_EQ(id.FPU_TYPE(), "Internal");
  EXPECT_EQ(port.Count(Routine::kFpuInit), 1);  // detected once
  // The environment is restored once for the one detection, so the second call leaves the
  // coprocessor alone.
  EXPECT_EQ(port.Count(Routine::kFpuRestoreEnvironment), 1);
}

}  // namespace
}  // namespace vx::cpuid
