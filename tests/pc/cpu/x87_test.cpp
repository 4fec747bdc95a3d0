#include "pc/cpu/x87.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace vx::pc {
namespace {

class Bytes : public X87::Operand {
 public:
  std::uint8_t Read(unsigned offset) override { return bytes[offset]; }
  void Write(unsigned offset, std::uint8_t value) override { bytes[offset] = value; }
  std::array<std::uint8_t, 128> bytes{};
};

class X87Test : public ::testing::Test {
 protected:
  // An escape by its two bytes; memory forms use `memory`.
  void Run(std::uint8_t first, std::uint8_t modrm) {
    const unsigned mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
    unit.Execute(first & 7u, mod, reg, rm, mod == 3 ? nullptr : &memory, ax, {});
  }
  double StoredDouble() {
    double value = 0;
    std::memcpy(&value, memory.bytes.data(), sizeof value);
    return value;
  }

  X87 unit{FpuModel{}};
  Bytes memory;
  std::uint16_t ax = 0;
};

TEST_F(X87Test, ArithmeticOnTheStackAndIntoMemory) {
  Run(0xD9, 0xE8);  // FLD1
  Run(0xD9, 0xEB);  // FLDPI
  Run(0xDE, 0xC1);  // FADDP: pi + 1
  Run(0xDD, 0x1E);  // FSTP m64
  EXPECT_DOUBLE_EQ(StoredDouble(), 3.141592653589793 + 1);
  memory.bytes[0] = 0xF9;  // -7
  memory.bytes[1] = 0xFF;
  Run(0xDF, 0x06);  // FILD m16
  Run(0xD9, 0xE1);  // FABS
  Run(0xDF, 0x36);  // FBSTP
  EXPECT_EQ(memory.bytes[0], 0x07);
  EXPECT_EQ(memory.bytes[9], 0x00);
  Run(0xDF, 0xE0);  // FNSTSW AX: the stack is empty again
  EXPECT_EQ(ax & 0x3800, 0);
}

TEST_F(X87Test, SubtractionsAndDivisionsReverseInTheRegisterForms) {
  Run(0xD9, 0xE8);  // FLD1: ST(1) = 1 after the next push
  memory.bytes = {};
  memory.bytes[0] = 4;
  Run(0xDF, 0x06);  // FILD m16: ST = 4
  Run(0xDC, 0xE9);  // FSUB ST(1), ST: ST(1) = 1 - 4
  Run(0xD9, 0xC9);  // FXCH ST(1)
  Run(0xDD, 0x1E);  // FSTP m64
  EXPECT_DOUBLE_EQ(StoredDouble(), -3.0);
  Run(0xD9, 0xE8);  // FLD1: ST = 1, ST(1) = 4
  Run(0xDE, 0xF9);  // FDIVP ST(1), ST: 4 / 1, popped
  Run(0xDD, 0x1E);
  EXPECT_DOUBLE_EQ(StoredDouble(), 4.0);
}

TEST_F(X87Test, AFullStackAndAnEmptyOneAreStackFaults) {
  for (int i = 0; i < 9; ++i) Run(0xD9, 0xEE);  // FLDZ nine times
  Run(0xDD, 0x3E);                              // FNSTSW m16
  const std::uint16_t status = std::uint16_t(memory.bytes[0] | memory.bytes[1] << 8);
  EXPECT_EQ(status & 0x0241, 0x0241);  // C1 (overflow), SF, IE
  Run(0xDB, 0xE3);                     // FNINIT
  Run(0xD9, 0xC1);                     // FLD ST(1) of nothing
  Run(0xDF, 0xE0);
  EXPECT_EQ(ax & 0x0241, 0x0041);  // underflow: C1 clear
}

TEST_F(X87Test, TheEnvironmentSavesAndRestores) {
  memory.bytes[0] = 0x7F;
  memory.bytes[1] = 0x0C;  // round toward zero
  Run(0xD9, 0x2E);         // FLDCW
  Run(0xD9, 0xE8);         // FLD1
  Run(0xD9, 0x36);         // FNSTENV
  EXPECT_EQ(memory.bytes[0] | memory.bytes[1] << 8, 0x0C7F);
  EXPECT_EQ((memory.bytes[2] | memory.bytes[3] << 8) & 0x3800, 7 << 11);  // TOP
  EXPECT_EQ(memory.bytes[4] | memory.bytes[5] << 8, 0x3FFF);  // tags: ST valid, others empty
  EXPECT_EQ(unit.control(), 0x0C7F);  // FNSTENV masks every exception (already masked)
  Bytes saved = memory;
  Run(0xDB, 0xE3);  // FNINIT
  memory = saved;
  Run(0xD9, 0x26);  // FLDENV
  EXPECT_EQ(unit.control(), 0x0C7F);
  EXPECT_EQ(unit.status() & 0x3800, 7 << 11);
}

TEST(X87ModelTest, OnlyThe8087TakesFdisi) {
  for (const bool is8087 : {true, false}) {
    X87 unit(is8087 ? ModelOf(Coprocessor::k8087).unit : ModelOf(Coprocessor::k80387).unit);
    std::uint16_t ax = 0;
    unit.Execute(3, 3, 4, 1, nullptr, ax, {});  // FDISI
    EXPECT_EQ((unit.control() & 0x80) != 0, is8087);
    EXPECT_EQ(unit.control() & 0x7F, 0x7F);
  }
}

}  // namespace
}  // namespace vx::pc
