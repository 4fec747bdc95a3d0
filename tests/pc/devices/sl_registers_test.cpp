/*
 * Drives the SL registers through a port bus. A key sequence on ports 0x23 and 0x22 locks or
 * unlocks the mode register, and the signature word at 0x30E answers only while that register is
 * unlocked with bit 1 set.
 */
#include "pc/devices/sl_registers.h"

#include <gtest/gtest.h>

namespace vx::pc {
namespace {

class SlRegistersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(registers.Attach(bus)); }
  // All three writes are needed, in this order; the final word decides the result: 0x0080 unlocks,
  // 0x0180 locks.
  void Key(std::uint16_t word) {
    bus.Out8(0x23, 0x00, Cycles{0});
    bus.Out8(0x22, 0x80, Cycles{0});
    bus.Out16(0x22, word, Cycles{0});
  }
  std::uint16_t Mode() { return bus.In16(0x22, Cycles{0}); }
  std::uint16_t Signature() { return bus.In16(0x30E, Cycles{0}); }

  PortBus bus;
  SlRegisters registers{0x4310};
};

TEST_F(SlRegistersTest, TheKeyUnlocksAndLocksTheModeRegister) {
  EXPECT_EQ(Mode() & 1, 0);
  bus.Out16(0x22, 0x0002, Cycles{0});  // locked: ignored
  EXPECT_EQ(Mode(), 0x0000);
  Key(0x0080);
  EXPECT_EQ(Mode() & 1, 1);
  bus.Out16(0x22, 0x0003, Cycles{0});
  EXPECT_EQ(Mode(), 0x0003);
  Key(0x0180);
  // Locking clears bit 0 but keeps the access bit, so 0x0003 becomes 0x0002.
  EXPECT_EQ(Mode(), 0x0002);
}

TEST_F(SlRegistersTest, TheSignatureAnswersOnlyWhileUnlockedWithAccessOn) {
  EXPECT_EQ(Signature(), 0xFFFF);
  Key(0x0080);
  EXPECT_EQ(Signature(), 0xFFFF);
  bus.Out16(0x22, 0x0003, Cycles{0});
  EXPECT_EQ(Signature(), 0x4310);
  Key(0x0180);
  EXPECT_EQ(Signature(), 0xFFFF);
}

TEST_F(SlRegistersTest, AnIncompleteKeyIsAnOrdinaryWrite) {
  bus.Out8(0x22, 0x80, Cycles{0});  // no 00h to 23h before it
  bus.Out16(0x22, 0x0080, Cycles{0});
  EXPECT_EQ(Mode() & 1, 0);
}

}  // namespace
}  // namespace vx::pc
