/*
 * Checks the Cyrix configuration registers through the port bus: a write to port 22h picks an
 * index, and the next access to port 23h reaches that register. Each test first attaches a
 * register set of a given shape, then goes through the fixture's read and write helpers. The
 * on/off calls the registers make are collected in a shared vector, in order.
 */
#include "pc/devices/cyrix_registers.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::pc {
namespace {

class CyrixRegistersTest : public ::testing::Test {
 protected:
  std::uint8_t Read(std::uint8_t index) {
    bus.Out8(0x22, index, Cycles{0});
    return bus.In8(0x23, Cycles{0});
  }
  void Write(std::uint8_t index, std::uint8_t value) {
    bus.Out8(0x22, index, Cycles{0});
    bus.Out8(0x23, value, Cycles{0});
  }
  void Attach(CyrixRegisters::Shape shape) {
    registers =
        std::make_unique<CyrixRegisters>(shape, [this](bool on) { switches.push_back(on); });
    ASSERT_TRUE(registers->Attach(bus));
  }

  // Declared before the registers, so the bus they attach to is destroyed after them.
  PortBus bus;
  std::unique_ptr<CyrixRegisters> registers;
  std::vector<bool> switches;
};

TEST_F(CyrixRegistersTest, DataNeedsTheIndexJustBefore) {
  Attach({true, true, 0x31, 0x17, false});
  Write(0xC2, 0x04);
  EXPECT_EQ(Read(0xC2), 0x04);
  EXPECT_EQ(bus.In8(0x23, Cycles{0}), 0xFF);  // the index was used up
  bus.Out8(0x23, 0x55, Cycles{0});            // goes to the bus
  EXPECT_EQ(Read(0xC2), 0x04);
  EXPECT_EQ(bus.In8(0x22, Cycles{0}), 0xFF);
}

TEST_F(CyrixRegistersTest, ThePartsShapeDecidesWhichRegistersAnswer) {
  Attach({true, false, 0x31, 0x17, false});  // CCR2 without CCR3, as early Cx486S parts
  Write(0xC3, 0x80);
  EXPECT_EQ(Read(0xC3), 0xFF);
  // The identification register does not answer either, although the shape carries 0x31 for it.
  EXPECT_EQ(Read(0xFE), 0xFF);
  Write(0xC2, 0x04);
  EXPECT_EQ(Read(0xC2), 0x04);
}

TEST_F(CyrixRegistersTest, IdentificationAndCpuidBehindCcr3) {
  Attach({true, true, 0x31, 0x17, false});
  EXPECT_EQ(Read(0xFE), 0x31);
  EXPECT_EQ(Read(0xFF), 0x17);
  Write(0xE8, 0x80);  // CCR4 is not mapped yet
  EXPECT_TRUE(switches.empty());
  Write(0xC3, 0x10);  // MAPEN = 1
  EXPECT_EQ(Read(0xE8), 0x00);
  // The same write that was lost before now lands: bit 7 set reports true, clear reports false.
  Write(0xE8, 0x80);
  Write(0xE8, 0x00);
  EXPECT_EQ(switches, (std::vector<bool>{true, false}));
  Write(0xC3, 0x00);
  EXPECT_EQ(Read(0xE8), 0xFF);
}

TEST_F(CyrixRegistersTest, CpuidAtResetShowsInCcr4) {
  Attach({true, true, 0x53, 0x08, true});
  Write(0xC3, 0x10);
  EXPECT_EQ(Read(0xE8), 0x80);
}

}  // namespace
}  // namespace vx::pc
