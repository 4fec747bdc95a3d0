// The documented differences between the processor models, instruction by instruction.
#include "pc/cpu/cpu.h"

#include <gtest/gtest.h>

#include "cpu_harness.h"

namespace vx::pc {
namespace {

using testing::Harness;
using testing::kAllModels;

bool Is8086Class(Processor p) { return p <= Processor::kV30; }
bool IsNec(Processor p) { return p == Processor::kV20 || p == Processor::kV30; }

class EachModel : public ::testing::TestWithParam<Processor> {};

INSTANTIATE_TEST_SUITE_P(Models, EachModel, ::testing::ValuesIn(kAllModels),
                         [](const auto& param_info) {
                           return "Model" + std::string(NameOf(param_info.param));
                         });

TEST_P(EachModel, PushSpStoresTheDecrementedValueOnlyBefore80286) {
  Harness h(GetParam());
  h.Code({0x54});  // PUSH SP
  h.state().set_sp(0x0100);
  h.cpu().Step();
  EXPECT_EQ(h.state().sp(), 0x00FE);
  EXPECT_EQ(h.StackWord(0), Is8086Class(GetParam()) ? 0x00FE : 0x0100);
}

TEST_P(EachModel, ShiftCountsAreMaskedFromThe80186OnButNotOnTheVSeries) {
  Harness h(GetParam());
  h.Code({0xD3, 0xE0});  // SHL AX, CL
  h.state().set_ax(0xFFFF);
  h.state().set_cx(33);
  h.cpu().Step();
  const bool masks = !(GetParam() <= Processor::k80C86 || IsNec(GetParam()));
  EXPECT_EQ(h.state().ax(), masks ? 0xFFFE : 0x0000);
}

TEST_P(EachModel, FlagsHighBitsAsEachGenerationShowsThem) {
  Harness h(GetParam());
  // MOV AX,F000h / PUSH AX / POPF / PUSHF / POP BX, then the same with 7000h.
  h.Code({0xB8, 0x00, 0xF0, 0x50, 0x9D, 0x9C, 0x5B, 0xB8, 0x00, 0x00, 0x50, 0x9D, 0x9C, 0x5A});
  h.StepUntil(7);
  const std::uint16_t all_set = h.state().bx() & 0xF000;
  h.StepUntil(14);
  const std::uint16_t all_clear = h.state().dx() & 0xF000;
  if (Is8086Class(GetParam())) {
    EXPECT_EQ(all_set, 0xF000);
    EXPECT_EQ(all_clear, 0xF000);
  } else if (GetParam() == Processor::k80286) {
    EXPECT_EQ(all_set, 0x0000);
    EXPECT_EQ(all_clear, 0x0000);
  } else {
    EXPECT_EQ(all_set, 0x7000);  // IOPL and NT settable, bit 15 stays clear
    EXPECT_EQ(all_clear, 0x0000);
  }
}

TEST_P(EachModel, AadHonoursItsBaseExceptOnTheVSeries) {
  Harness h(GetParam());
  h.Code({0xB8, 0x02, 0x01, 0xD5, 0x10, 0xB8, 0x3F, 0x00, 0xD4, 0x10});  // AAD 16; AAM 16
  h.StepUntil(5);
  EXPECT_EQ(h.state().ax(), IsNec(GetParam()) ? 0x000C : 0x0012);
  h.StepUntil(10);
  EXPECT_EQ(h.state().ax(), IsNec(GetParam()) ? 0x0603 : 0x030F);
}

TEST_P(EachModel, AamByZeroPushesTheFlagsOfItsFailedFirstTest) {
  // SUB 0 - 0 is the division's first test: ZF and PF set, the others clear, as the divide
  // error pushes them (the NEC parts always divide by 10).
  Harness h(GetParam());
  h.SetVector(0, 0x3000, 0x0000);
  h.Place(0x3000, 0, {0xF4});
  h.Code({0xB8, 0x3F, 0x12, 0xF9, 0xD4, 0x00});  // MOV AX,123Fh; STC; AAM 0
  h.StepUntil(4);
  h.state().flags |= kSignFlag | kOverflowFlag | kAuxFlag;
  h.cpu().Step();
  if (IsNec(GetParam())) {
    EXPECT_EQ(h.state().ax(), 0x0603);
    return;
  }
  EXPECT_EQ(h.state().cs(), 0x3000);
  EXPECT_EQ(h.state().ax(), 0x123F);
  const std::uint16_t pushed = h.StackWord(2);
  constexpr std::uint16_t kArithmetic = 0x08D5;
  EXPECT_EQ(pushed & kArithmetic, kZeroFlag | kParityFlag);
}

TEST_P(EachModel, AcAndIdFlagsFollowTheGeneration) {
  Harness h(GetParam());
  if (!ModelOf(GetParam()).has_32bit) GTEST_SKIP() << "no EFLAGS";
  // PUSH 0024h / PUSH 0000h as the dword 00240000h, POPFD, PUSHFD, POP EAX.
  h.Code({0x68, 0x24, 0x00, 0x68, 0x00, 0x00, 0x66, 0x9D, 0x66, 0x9C, 0x66, 0x58});
  h.StepUntil(12);
  const std::uint32_t eflags = h.state().gpr[kEax];
  const bool ac = GetParam() >= Processor::k80486SX;
  const bool id = GetParam() == Processor::kPentium;
  EXPECT_EQ((eflags >> 18) & 1, ac ? 1u : 0u);
  EXPECT_EQ((eflags >> 21) & 1, id ? 1u : 0u);
}

TEST_P(EachModel, UndefinedOpcodesFaultFromThe80286On) {
  Harness h(GetParam());
  h.SetVector(6, 0x3000, 0x0000);
  h.Place(0x3000, 0, {0xF4});
  h.Code({0xC6, 0xC8, 0x55});  // C6 with reg 1: undefined
  h.cpu().Step();
  if (ModelOf(GetParam()).faults_invalid_opcode) {
    EXPECT_EQ(h.state().cs(), 0x3000);
    EXPECT_EQ(h.StackWord(0), 0x0000);  // the faulting instruction
  } else {
    EXPECT_EQ(h.state().cs(), testing::kCodeSegment);
    EXPECT_EQ(h.state().ip, 3);
  }
}

TEST_P(EachModel, DivideErrorReturnAddress) {
  Harness h(GetParam());
  h.SetVector(0, 0x3000, 0x0000);
  h.Place(0x3000, 0, {0xF4});
  h.Code({0xF6, 0xF3});  // DIV BL with BL = 0
  h.state().set_ax(0x1234);
  h.cpu().Step();
  EXPECT_EQ(h.state().cs(), 0x3000);
  // 8086-class parts push the address after the division, later ones the division itself.
  EXPECT_EQ(h.StackWord(0), Is8086Class(GetParam()) ? 2 : 0);
  EXPECT_EQ(h.StackWord(1), testing::kCodeSegment);
}

TEST_P(EachModel, UndocumentedOpcodesOfThe8086Class) {
  Harness h(GetParam());
  h.Code({0xF9, 0xD6});  // STC; SALC
  h.StepUntil(2);
  EXPECT_EQ(h.state().ax() & 0xFF, 0xFF);
  if (GetParam() != Processor::k8086 && GetParam() != Processor::k8088) return;
  // 60h-6Fh alias the conditional jumps; C1h aliases RET; 0Fh is POP CS.
  Harness j(GetParam());
  j.Code({0xF9, 0x62, 0x10});  // STC; JC +10h
  j.cpu().Step();
  j.cpu().Step();
  EXPECT_EQ(j.state().ip, 0x13);
  Harness r(GetParam());
  r.Code({0xB8, 0x34, 0x12, 0x50, 0xB8, 0x00, 0x30, 0x50, 0x0F});  // PUSH 1234h, PUSH 3000h, POP CS
  for (int i = 0; i < 5; ++i) r.cpu().Step();
  EXPECT_EQ(r.state().cs(), 0x3000);
  EXPECT_EQ(r.state().ip, 9);
}

TEST_P(EachModel, The80186AdditionsExistFromThe80186On) {
  if (!ModelOf(GetParam()).has_186_instructions) GTEST_SKIP();
  Harness h(GetParam());
  // PUSH 1234h; POP AX; IMUL BX,AX,3; SHL AX,4; PUSHA; POPA; ENTER 4,0; LEAVE
  h.Code({0x68, 0x34, 0x12, 0x58, 0x6B, 0xD8, 0x03, 0xC1, 0xE0, 0x04, 0x60, 0x61, 0xC8, 0x04, 0x00,
          0x00, 0xC9});
  h.StepUntil(4);
  EXPECT_EQ(h.state().ax(), 0x1234);
  h.StepUntil(7);
  EXPECT_EQ(h.state().bx(), 0x369C);
  h.StepUntil(10);
  EXPECT_EQ(h.state().ax(), 0x2340);
  const std::uint16_t sp = h.state().sp();
  h.StepUntil(12);
  EXPECT_EQ(h.state().sp(), sp);
  EXPECT_EQ(h.state().bx(), 0x369C);
  h.StepUntil(16);
  EXPECT_EQ(h.state().sp(), sp - 2 - 4);
  EXPECT_EQ(h.state().bp(), sp - 2);
  h.StepUntil(17);
  EXPECT_EQ(h.state().sp(), sp);
}

TEST_P(EachModel, ControlRegisterZeroShowsTheVirtual8086Setting) {
  Harness h(GetParam());
  if (GetParam() < Processor::k80286) GTEST_SKIP();
  h.Code({0x0F, 0x01, 0xE0});  // SMSW AX
  h.cpu().Step();
  EXPECT_EQ(h.state().ax() & 1, 0);
  h.cpu().SetVirtual8086(true);
  h.state().ip = 0;
  h.cpu().Step();
  EXPECT_EQ(h.state().ax() & 1, 1);
  if (!ModelOf(GetParam()).has_32bit) return;
  h.Code({0x0F, 0x20, 0xC3}, 3);  // MOV EBX, CR0
  h.cpu().Step();
  EXPECT_EQ(h.state().gpr[kEbx] & 1, 1u);
}

TEST_P(EachModel, CpuidAndRdtscOnlyOnThePentiumClass) {
  if (GetParam() < Processor::k80286) GTEST_SKIP();
  Harness h(GetParam());
  h.SetVector(6, 0x3000, 0x0000);
  h.Place(0x3000, 0, {0xF4});
  h.Code({0x66, 0x31, 0xC0, 0x0F, 0xA2});  // XOR EAX,EAX; CPUID
  h.StepUntil(3);
  h.cpu().Step();
  if (GetParam() != Processor::kPentium) {
    EXPECT_EQ(h.state().cs(), 0x3000);
    return;
  }
  EXPECT_EQ(h.state().gpr[kEbx], 0x756E6547u);  // "Genu"
  EXPECT_EQ(h.state().gpr[kEdx], 0x49656E69u);  // "ineI"
  EXPECT_EQ(h.state().gpr[kEcx], 0x6C65746Eu);  // "ntel"
  h.Code({0x0F, 0x31}, 5);                      // RDTSC
  h.cpu().Step();
  EXPECT_EQ(h.state().gpr[kEax], std::uint32_t(h.cpu().Now().count));
}

TEST(Cpu, ThirtyTwoBitOperandsOnThe80386) {
  Harness h(Processor::k80386DX);
  // MOV EAX,12345678h; ADD EAX,EAX; PUSH EAX; POP EBX; SHL EBX,4
  h.Code({0x66, 0xB8, 0x78, 0x56, 0x34, 0x12, 0x66, 0x01, 0xC0, 0x66, 0x50, 0x66, 0x5B, 0x66, 0xC1,
          0xE3, 0x04});
  h.StepUntil(17);
  EXPECT_EQ(h.state().gpr[kEax], 0x2468ACF0u);
  EXPECT_EQ(h.state().gpr[kEbx], 0x468ACF00u);
  EXPECT_EQ(h.state().sp(), 0xFFFE);
}

TEST(Cpu, ResetStartsAtTheTopOfTheAddressSpace) {
  Harness h(Processor::k8088);
  h.cpu().Reset();
  EXPECT_EQ(h.state().cs(), 0xFFFF);
  EXPECT_EQ(h.state().ip, 0);
  EXPECT_EQ(h.cpu().Flags(), 0xF002u);
}

}  // namespace
}  // namespace vx::pc

namespace vx::pc {
namespace {

// Sequences the processor identification relies on, run on every later model.
TEST_P(EachModel, ControlRegisterBitsToggleAsTheModelAllows) {
  if (!ModelOf(GetParam()).has_32bit) GTEST_SKIP();
  for (std::uint8_t bit : {4, 5}) {
    Harness h(GetParam());
    // MOV EAX,CR0; MOV EBX,EAX; XOR EAX,1<<bit; MOV CR0,EAX; MOV EAX,CR0; MOV CR0,EBX
    h.Code({0x0F, 0x20, 0xC0, 0x66, 0x89, 0xC3, 0x66, 0x83, 0xF0, std::uint8_t(1u << bit), 0x0F,
            0x22, 0xC0, 0x0F, 0x20, 0xC0, 0x0F, 0x22, 0xC3});
    h.StepUntil(19);
    const bool toggles = ((h.state().gpr[kEax] ^ h.state().gpr[kEbx]) >> bit) & 1;
    const bool et_writable = GetParam() == Processor::k80386DX;
    const bool ne_writable = GetParam() == Processor::k80486DX || GetParam() == Processor::kPentium;
    EXPECT_EQ(toggles, bit == 4 ? et_writable : ne_writable) << "bit " << int(bit);
  }
}

TEST_P(EachModel, DivisionChangesTheFlags) {
  Harness h(GetParam());
  // MOV AH,0; SAHF; MOV AX,5; MOV BL,2; DIV BL; LAHF
  h.Code({0xB4, 0x00, 0x9E, 0xB8, 0x05, 0x00, 0xB3, 0x02, 0xF6, 0xF3, 0x9F});
  h.StepUntil(11);
  EXPECT_NE(h.state().ax() >> 8, 0x02);
  Harness z(GetParam());
  // MOV AX,5555h; XOR DX,DX (ZF set); MOV CX,2; DIV CX
  z.Code({0xB8, 0x55, 0x55, 0x31, 0xD2, 0xB9, 0x02, 0x00, 0xF7, 0xF1});
  z.StepUntil(10);
  EXPECT_EQ(z.state().ax(), 0x2AAA);
  EXPECT_FALSE(z.state().flags & kZeroFlag);
}

TEST_P(EachModel, PopadIsFollowedByA32BitAddressedLoad) {
  if (!ModelOf(GetParam()).has_32bit) GTEST_SKIP();
  Harness h(GetParam());
  h.Code({0x66, 0xB8, 0x78, 0x56, 0x34, 0x12, 0x66, 0x89, 0xC3, 0x66, 0x31, 0xD2,
          0x66, 0x31, 0xFF, 0x66, 0x60, 0x66, 0x61, 0x67, 0x66, 0x8B, 0x0C, 0x3A});
  h.StepUntil(24);
  EXPECT_EQ(h.state().gpr[kEax], 0x12345678u);
  EXPECT_EQ(h.state().gpr[kEbx], 0x12345678u);
  EXPECT_EQ(h.state().gpr[kEcx],
            h.memory().Read16(0x10000) | std::uint32_t(h.memory().Read16(0x10002)) << 16);
}

TEST_P(EachModel, UmovRunsOnlyOnThe386And486) {
  if (!ModelOf(GetParam()).has_32bit) GTEST_SKIP();
  Harness h(GetParam());
  h.SetVector(6, 0x3000, 0x0000);
  h.Place(0x3000, 0, {0xF4});
  h.Code({0x0F, 0x12, 0xC1});  // UMOV AL,CL
  h.state().set_cx(0x0042);
  h.cpu().Step();
  if (GetParam() == Processor::kPentium) {
    EXPECT_EQ(h.state().cs(), 0x3000);
  } else {
    EXPECT_EQ(h.state().ax() & 0xFF, 0x42);
    EXPECT_EQ(h.state().ip, 3);
  }
}

}  // namespace
}  // namespace vx::pc
