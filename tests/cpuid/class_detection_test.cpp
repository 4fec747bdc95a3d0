// The decision procedure of class detection, driven through scripted probe answers.
#include <gtest/gtest.h>

#include <cctype>

#include "cpuid/identification.h"
#include "scripted_port.h"

namespace vx::cpuid {
namespace {

using testing::ScriptedPort;

// What the processor answers, probe by probe; the defaults are an 80386DX's.
struct Answers {
  // With every default kept, the answers equal Class386(false, false, true, true), which the table
  // below places at 0Ah. A helper therefore only has to change what differs from that part.
  bool pre286 = false;
  bool masks_shifts = false;
  bool resumes = false;
  bool nec_aad = false;
  bool six_byte_queue = false;
  bool is286 = false;
  bool popad_erratum = false;
  bool alignment_flag = false;
  bool cyrix_divide = false;
  bool id_flag = false;
  bool umov = true;
  bool nexgen_divide = false;
  // The value holds both answer bytes, CH high and CL low. When it is empty, Script installs no
  // INT 15h handler at all, so the port's own default applies.
  std::optional<std::uint16_t> bios_cx;
  bool sl = false;
  int ibm_msrs = 0;  // how many of 1000h, 1002h, 1004h read without a fault
  bool protected_mode = false;
  bool et_toggles = true;
  bool ne_toggles = false;
  std::uint32_t family = 0;  // CPUID level 1 family, when the ID flag toggles
};

// Turns the flat answers into register values for the port. The lambdas capture the answers by
// value, since they run later, during detection, when the caller's object may be gone. A test that
// wants one different answer must call Set or SetCpuid after Script, because the later setting
// replaces the one made here.
void Script(ScriptedPort& port, const Answers& a) {
  port.Set(Routine::kPushSp, a.pre286 ? 1 : 0);
  port.Set(Routine::kShiftMask, a.masks_shifts ? 0x8000 : 0);
  port.Set(Routine::kResume, [a](PortRegisters& r) {
    // A count left in CX means the interrupted instruction did not resume; zero means it ran to
    // its end.
    r.ecx = a.resumes ? 0 : 0xFFFE;
    return RoutineOutcome::kReturned;
  });
  // NEC parts ignore the operand of AAD and multiply by ten. Digits 1 and 2 show the difference: 1
  // * 16 + 2 = 12h where the operand counts, 1 * 10 + 2 = 0Ch where it does not.
  port.Set(Routine::kAad, a.nec_aad ? 0x000C : 0x0012);
  port.Set(Routine::kQueue, [a](PortRegisters& r) {
    r.ecx = a.six_byte_queue ? 1 : 0;
    return RoutineOutcome::kReturned;
  });
  // Bits 12 to 14 of the flags cannot be set on a 286 in real mode but can on a 386, so 7002h
  // loses its top digit there.
  port.Set(Routine::kFlags7000, a.is286 ? 0x0002 : 0x7002);
  port.Set(Routine::kPopad, a.popad_erratum ? 1 : 0);
  port.Set(Routine::kAlignmentFlag, a.alignment_flag ? 1 : 0);
  // 02h has only flag bit 1 set, which reads as one on these processors. 97h has the sign, adjust,
  // parity and carry flags set as well.
  port.Set(Routine::kCyrixDivide, a.cyrix_divide ? 0x02 : 0x97);
  port.Set(Routine::kIdFlag, a.id_flag ? 1 : 0);
  port.Set(Routine::kUmov, a.umov ? 1 : 0);
  port.Set(Routine::kNexGenDivide, a.nexgen_divide ? 1 : 0);
  port.Set(Routine::kSl, [a](PortRegisters& r) {
    r.eax = a.sl ? 1 : 0;
    return RoutineOutcome::kReturned;
  });
  port.Set(Routine::kIbmMsr, [a](PortRegisters& r) {
    // Registers 1000h, 1002h and 1004h map to index 0, 1 and 2. With ibm_msrs at 2 the first two
    // answer 1 and 1004h answers 0, so the readable registers form a run from the bottom.
    const int index = int(r.ecx - 0x1000) / 2;
    r.eax = index < a.ibm_msrs ? 1 : 0;
    return RoutineOutcome::kReturned;
  });
  // Only bit 0, protection enable, differs between the two words.
  port.Set(Routine::kMachineStatus, a.protected_mode ? 0xFFF1 : 0xFFF0);
  port.Set(Routine::kEtToggle, a.et_toggles ? 1 : 0);
  port.Set(Routine::kNeToggle, a.ne_toggles ? 1 : 0);
  if (a.bios_cx) {
    const std::uint16_t cx = *a.bios_cx;
    port.SetInterrupt(0x15, [cx](PortRegisters& r) {
      r.ecx = cx;
      // Clears AH and keeps AL. Together with the clear carry this is how a BIOS reports success;
      // CX alone would not show that the call was supported.
      r.eax &= 0xFF;
      r.carry = false;
    });
  }
  if (a.id_flag) {
    port.SetCpuid(0, 1, 0x756E6547, 0x6C65746E, 0x49656E69);  // "GenuineIntel"
    // The family sits in bits 8 to 11 of EAX, so family 5 becomes 0500h, with model and stepping
    // zero. The feature flags are zero too, so a test that needs them must set level 1 again.
    port.SetCpuid(1, a.family << 8, 0, 0, 0);
  }
}

// The fields not passed keep their 386 defaults. That matters for the library build, which skips
// these early steps and reads the later answers.
Answers Early(bool masks, bool resumes, bool nec, bool six) {
  Answers a;
  a.pre286 = true;
  a.masks_shifts = masks;
  a.resumes = resumes;
  a.nec_aad = nec;
  a.six_byte_queue = six;
  return a;
}

// The arguments are bare booleans in the order POPAD erratum, alignment flag, UMOV, ET toggles;
// swapping two still compiles and describes another processor.
Answers Class386(bool popad, bool ac, bool umov, bool et) {
  Answers a;
  a.popad_erratum = popad;
  a.alignment_flag = ac;
  a.umov = umov;
  a.et_toggles = et;
  return a;
}

// The alignment flag is what sets this apart from the 386 rows without UMOV. NE stays fixed, so
// the plain result is the 486SX, 12h.
Answers Class486() {
  Answers a = Class386(false, true, false, false);
  return a;
}

// Takes the answers by value and returns the changed copy, so a table row can be written as one
// expression.
template <typename F>
Answers With(Answers a, F change) {
  change(a);
  return a;
}

// The text in `what` also becomes the test's name, so two rows must still differ after their
// punctuation has turned into underscores.
struct ClassCase {
  const char* what;
  Answers answers;
  std::uint8_t code;
};

class DecisionTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(DecisionTest, EndsWithTheClassCode) {
  ScriptedPort port;
  Script(port, GetParam().answers);
  Identification id(port);
  id.DetectProcessorClass();
  // The casts make a mismatch print as numbers, since a std::uint8_t would print as a character.
  EXPECT_EQ(int(id.processor_code()), int(GetParam().code));
  // A failed probe counts as a "no", so a row could reach the right code by accident. The empty
  // list rules that out.
  EXPECT_TRUE(id.failures().empty());
}

// The rows fix the order of the questions as well as the codes. A NEC AAD counts only on a part
// that resumes, so without that it stays 00h. UMOV is decided before the NexGen division, giving
// 09h and not 1Fh. A POPAD erratum without UMOV joins the UMOV branch, where ET chooses 09h or
// 0Ah; with neither, ET chooses 0Fh or 10h.
INSTANTIATE_TEST_SUITE_P(
    Procedure, DecisionTest,
    ::testing::Values(
        ClassCase{"8088", Early(false, false, false, false), 0x00},
        ClassCase{"8086", Early(false, false, false, true), 0x01},
        ClassCase{"80C88", Early(false, true, false, false), 0x02},
        ClassCase{"80C86", Early(false, true, false, true), 0x03},
        ClassCase{"80188", Early(true, true, false, false), 0x04},
        ClassCase{"80186", Early(true, true, false, true), 0x05},
        ClassCase{"V20", Early(false, true, true, false), 0x06},
        ClassCase{"V30", Early(false, true, true, true), 0x07},
        ClassCase{"NMOS part with a NEC AAD stays an 8088", Early(false, false, true, false), 0x00},
        ClassCase{"80286", With(Answers{}, [](Answers& a) { a.is286 = true; }), 0x08},
        ClassCase{"386 with UMOV, ET fixed", Class386(false, false, true, false), 0x09},
        ClassCase{"386 with UMOV, ET toggles", Class386(false, false, true, true), 0x0A},
        ClassCase{"POPAD erratum, no UMOV, ET fixed", Class386(true, false, false, false), 0x09},
        ClassCase{"POPAD erratum, no UMOV, ET toggles", Class386(true, true, false, true), 0x0A},
        ClassCase{"no erratum, no UMOV, ET fixed", Class386(false, false, false, false), 0x0F},
        ClassCase{"no erratum, no UMOV, ET toggles", Class386(false, false, false, true), 0x10},
        ClassCase{
            "NexGen",
            With(Class386(false, false, false, false), [](Answers& a) { a.nexgen_divide = true; }),
            0x1F},
        ClassCase{
            "UMOV wins over the NexGen division",
            With(Class386(false, false, true, false), [](Answers& a) { a.nexgen_divide = true; }),
            0x09},
        ClassCase{"BIOS says i386SL",
                  With(Class386(false, false, false, true), [](Answers& a) { a.bios_cx = 0x4310; }),
                  0x0B},
        ClassCase{"BIOS says IBM 386SLC",
                  With(Class386(false, false, false, true), [](Answers& a) { a.bios_cx = 0xA301; }),
                  0x0C},
        ClassCase{
            "BIOS says i376",
            With(Class386(false, false, false, false), [](Answers& a) { a.bios_cx = 0x3300; }),
            0x2C},
        ClassCase{"SL registers on a 386",
                  With(Class386(false, false, false, true), [](Answers& a) { a.sl = true; }), 0x0B},
        ClassCase{"IBM register on a 386",
                  With(Class386(false, false, false, true), [](Answers& a) { a.ibm_msrs = 1; }),
                  0x0C},
        ClassCase{"IBM register unread in protected mode",
                  With(Class386(false, false, false, true),
                       [](Answers& a) {
                         // The same register gives 0Ch in the row above. With the protection bit
                         // set it must not be consulted, and the toggling ET leaves 10h.
                         a.ibm_msrs = 1;
                         a.protected_mode = true;
                       }),
                  0x10},
        ClassCase{"486SX", Class486(), 0x12},
        ClassCase{"486DX", With(Class486(), [](Answers& a) { a.ne_toggles = true; }), 0x13},
        ClassCase{"Cyrix 486", With(Class486(), [](Answers& a) { a.cyrix_divide = true; }), 0x17},
        ClassCase{"Cyrix 486 with CPUID stays 17h",
                  With(Class486(),
                       [](Answers& a) {
                         // Family 4 through CPUID alone would give 12h, so 17h shows that the
                         // Cyrix division is decided first.
                         a.cyrix_divide = true;
                         a.id_flag = true;
                         a.family = 4;
                       }),
                  0x17},
        ClassCase{"BIOS A4h, CL below 10h",
                  With(Class486(), [](Answers& a) { a.bios_cx = 0xA40F; }), 0x14},
        ClassCase{"BIOS A4h, CL 10h", With(Class486(), [](Answers& a) { a.bios_cx = 0xA410; }),
                  0x15},
        ClassCase{"BIOS 84h", With(Class486(), [](Answers& a) { a.bios_cx = 0x8400; }), 0x16},
        ClassCase{"BIOS 04h with CL 02h", With(Class486(), [](Answers& a) { a.bios_cx = 0x0402; }),
                  0x1A},
        ClassCase{"BIOS 04h with another CL is no answer",
                  With(Class486(),
                       [](Answers& a) {
                         // CH is 04h, but only CL 02h gives 1Ah. With 03h the procedure goes on,
                         // and the toggling NE bit settles it as a 486DX.
                         a.bios_cx = 0x0403;
                         a.ne_toggles = true;
                       }),
                  0x13},
        ClassCase{"i486SL whatever its NE bit",
                  With(Class486(),
                       [](Answers& a) {
                         // NE alone would give 13h, so the SL answer has to be taken before it.
                         a.sl = true;
                         a.ne_toggles = true;
                       }),
                  0x28},
        ClassCase{"IBM 486SLC", With(Class486(), [](Answers& a) { a.ibm_msrs = 1; }), 0x14},
        ClassCase{"IBM 486SLC2", With(Class486(), [](Answers& a) { a.ibm_msrs = 2; }), 0x15},
        ClassCase{"IBM 486BLX3", With(Class486(), [](Answers& a) { a.ibm_msrs = 3; }), 0x16},
        ClassCase{"CPUID family 4",
                  With(Class486(),
                       [](Answers& a) {
                         // The result matches the 486SX without CPUID, as the NE answer is still
                         // "no" here.
                         a.id_flag = true;
                         a.family = 4;
                       }),
                  0x12},
        ClassCase{"CPUID family 5",
                  With(Class486(),
                       [](Answers& a) {
                         a.id_flag = true;
                         a.family = 5;
                       }),
                  0x1B},
        ClassCase{"CPUID family 6",
                  With(Class486(),
                       [](Answers& a) {
                         a.id_flag = true;
                         a.family = 6;
                       }),
                  0x20},
        ClassCase{"CPUID family 7",
                  With(Class486(),
                       [](Answers& a) {
                         a.id_flag = true;
                         a.family = 7;
                       }),
                  0x22},
        ClassCase{"CPUID family 15",
                  With(Class486(),
                       [](Answers& a) {
                         // Fifteen fills the four-bit family field: 15 << 8 is 0F00h, and the
                         // extended family above it stays zero.
                         a.id_flag = true;
                         a.family = 15;
                       }),
                  0x23}),
    [](const ::testing::TestParamInfo<ClassCase>& param) {
      std::string name;
      for (const char* p = param.param.what; *p; ++p) {
        // Test names may hold only letters, digits and underscores, so "BIOS 84h" becomes
        // "BIOS_84h". The cast is needed because isalnum is undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

TEST(DetectionTest, ASecondCpuTypeWorksFromTheStoredCode) {
  ScriptedPort port;
  Script(port, Class486());
  Identification id(port);
  EXPECT_EQ(id.CPU_TYPE(), "Intel i486SX");
  EXPECT_EQ(id.CPU_TYPE(), "Intel i486SX");
  // One run after two calls shows that the second used the stored code, while the wait for the
  // diskette motors was repeated.
  EXPECT_EQ(port.Count(Routine::kFlags7000), 1);
  EXPECT_EQ(port.Count(Routine::kWaitForDisketteMotors), 2);
}

TEST(DetectionTest, TheLibraryStartsAtThe286Step) {
  ScriptedPort port;
  Script(port, Early(false, false, false, false));
  // Script has just answered 7002h here, which would lead past the 286. The zero count for kPushSp
  // below proves that the early steps were skipped, although their answers describe an 8088.
  port.Set(Routine::kFlags7000, 0x0002);
  Identification id(port, Build::kLibrary);
  id.DetectProcessorClass();
  EXPECT_EQ(id.processor_code(), 0x08);
  EXPECT_EQ(port.Count(Routine::kPushSp), 0);
}

TEST(DetectionTest, APortThatRunsNothingLeavesTheClassUndetected) {
  ScriptedPort port;
  // The cast relies on the routines being numbered from 0 without gaps up to kRoutineCount.
  for (std::size_t i = 0; i < kRoutineCount; ++i) {
    port.Set(static_cast<Routine>(i), [](PortRegisters&) { return RoutineOutcome::kMissing; });
  }
  for (const Build build : {Build::kProgram, Build::kLibrary}) {
    // A new object for each build keeps a stored code from one pass out of the next. The port can
    // be shared, as its answers never change.
    Identification id(port, build);
    EXPECT_EQ(id.CPU_TYPE(), "Unknown CPU");
    EXPECT_EQ(id.processor_code(), kNotDetected);
    EXPECT_EQ(id.CPU_SPEED(), 0);
  }
}

TEST(DetectionTest, CpuidFieldsAndFlags) {
  ScriptedPort port;
  Script(port, With(Class486(), [](Answers& a) { a.id_flag = true; }));
  // A level that answers with its own number counts as present, which is what sets kCentaurLevel
  // below.
  port.SetCpuid(0xC0000000, 0xC0000000, 0, 0, 0);
  port.SetCpuid(0, 1, 0x68747541, 0x444D4163, 0x69746E65);  // "AuthenticAMD"
  // The signature 058Ch is family 5, model 8, stepping 12. The low byte of EBX, 07h, is the brand
  // index. In EDX, bit 0 reports the coprocessor and bit 4 the time-stamp counter, both set in
  // 1BFh.
  port.SetCpuid(1, 0x0000058C, 0x12345607, 0, 0x008021BF);
  Identification id(port);
  id.DetectProcessorClass();
  EXPECT_EQ(id.processor_code(), 0x1B);
  EXPECT_EQ(id.vendor_string(), "AuthenticAMD");
  EXPECT_EQ(id.stepping_info(), 0x0000058Cu);
  EXPECT_EQ(id.brand_index(), 0x07u);
  EXPECT_EQ(id.cpu_features(), 0x008021BFu);
  EXPECT_EQ(id.extra_flags(), kCpuidAvailable | kCentaurLevel | kFpuOnChip | kTimeStampCounter);
}

TEST(DetectionTest, AnEarlyPentiumAnswersLevel0WithItsSignature) {
  ScriptedPort port;
  Script(port, With(Class486(), [](Answers& a) { a.id_flag = true; }));
  // EAX holds a signature where the highest level belongs, and the vendor registers are empty. The
  // expected "GenuineIntel" therefore comes from the detection itself.
  port.SetCpuid(0, 0x00000513, 0, 0, 0);
  // The low byte FFh must not turn up as the brand index, which stays 0 for this part.
  port.SetCpuid(1, 0x00000513, 0x000000FF, 0, 0x000001BF);
  Identification id(port);
  id.DetectProcessorClass();
  EXPECT_EQ(id.vendor_string(), "GenuineIntel");
  EXPECT_EQ(id.stepping_info(), 0x00000513u);
  EXPECT_EQ(id.brand_index(), 0u);
  EXPECT_EQ(id.processor_code(), 0x1B);
}

TEST(DetectionTest, AFailingProbeAnswersNoAndIsRecorded) {
  ScriptedPort port;
  Script(port, Class386(false, false, true, true));
  // The UMOV answer was "yes", which would give 0Ah. The fault turns it into a "no", so the path
  // ends at 10h, and the failure list keeps both the routine and its outcome.
  port.Set(Routine::kUmov, [](PortRegisters&) { return RoutineOutcome::kFault; });
  Identification id(port);
  id.DetectProcessorClass();
  EXPECT_EQ(id.processor_code(), 0x10);
  ASSERT_EQ(id.failures().size(), 1u);
  EXPECT_EQ(id.failures()[0].routine, Routine::kUmov);
  EXPECT_EQ(id.failures()[0].outcome, RoutineOutcome::kFault);
}

}  // namespace
}  // namespace vx::cpuid
