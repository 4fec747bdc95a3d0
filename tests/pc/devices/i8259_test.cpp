/*
 * Drives the interrupt controller through its two register offsets and its request lines, with no
 * port bus or processor. The fixture initialises it before each test; the tests then raise lines,
 * acknowledge them to get a vector and end service with an EOI, following a request from the
 * request register to the in-service register. An observer collects the levels of the interrupt
 * output.
 */
#include "pc/devices/i8259.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::pc {
namespace {

class IntrRecorder : public InterruptOutputObserver {
 public:
  void OnIntrChanged(bool level) override { levels.push_back(level); }
  std::vector<bool> levels;
};

class I8259Test : public ::testing::Test {
 protected:
  void SetUp() override {
    pic.SetObserver(&intr);
    // As the PC BIOS programs it: edge-triggered, single, ICW4; vector base 08h; 8086 mode.
    pic.Write(0, 0x13);
    // The order matters: after the write to offset 0, offset 1 takes the vector base, then ICW4,
    // and only then the mask.
    pic.Write(1, 0x08);
    pic.Write(1, 0x09);
    pic.Write(1, 0x00);  // OCW1: nothing masked
  }
  // Leaves offset 0 selecting the request register, so later plain reads return it too.
  std::uint8_t ReadIrr() {
    pic.Write(0, 0x0A);
    return pic.Read(0);
  }
  std::uint8_t ReadIsr() {
    pic.Write(0, 0x0B);
    return pic.Read(0);
  }
  void Eoi() { pic.Write(0, 0x20); }

  I8259 pic;
  IntrRecorder intr;
};

TEST_F(I8259Test, RequestBecomesVectorAndInService) {
  EXPECT_EQ(pic.vector_base(), 0x08);
  EXPECT_FALSE(pic.Pending());
  pic.Raise(0);
  EXPECT_TRUE(pic.Pending());
  EXPECT_EQ(ReadIrr(), 0x01);
  EXPECT_EQ(pic.Acknowledge(), 0x08);
  EXPECT_FALSE(pic.Pending());
  EXPECT_EQ(ReadIrr(), 0x00);
  EXPECT_EQ(ReadIsr(), 0x01);
  Eoi();
  EXPECT_EQ(ReadIsr(), 0x00);
  // The whole cycle gives one rise and one fall: the recorder sees changes, not a level per call.
  EXPECT_EQ(intr.levels, (std::vector<bool>{true, false}));
}

TEST_F(I8259Test, ReadRegisterSelectionPersistsUntilChanged) {
  pic.Raise(1);
  pic.Raise(4);
  pic.Acknowledge();  // 1 in service, 4 still requested
  pic.Write(0, 0x0B);
  EXPECT_EQ(pic.Read(0), 0x02);
  EXPECT_EQ(pic.Read(0), 0x02);
  pic.Write(0, 0x0A);
  EXPECT_EQ(pic.Read(0), 0x10);
  pic.Write(0, 0x08);  // OCW3 without the read bit keeps the selection
  EXPECT_EQ(pic.Read(0), 0x10);
}

TEST_F(I8259Test, FixedPrioritiesLineZeroHighest) {
  pic.Raise(5);
  pic.Raise(3);
  pic.Raise(6);
  EXPECT_EQ(pic.Acknowledge(), 0x0B);
  // A lower request waits while a higher one is in service; a higher one gets through.
  EXPECT_FALSE(pic.Pending());
  pic.Raise(1);
  EXPECT_TRUE(pic.Pending());
  EXPECT_EQ(pic.Acknowledge(), 0x09);
  EXPECT_EQ(ReadIsr(), 0x0A);
  Eoi();  // non-specific: ends the highest in service (1)
  EXPECT_EQ(ReadIsr(), 0x08);
  EXPECT_FALSE(pic.Pending());
  Eoi();
  EXPECT_EQ(pic.Acknowledge(), 0x0D);
  Eoi();
  EXPECT_EQ(pic.Acknowledge(), 0x0E);
}

TEST_F(I8259Test, SpecificEoiEndsTheNamedLine) {
  pic.Raise(2);
  pic.Acknowledge();
  pic.Raise(0);
  pic.Acknowledge();
  EXPECT_EQ(ReadIsr(), 0x05);
  pic.Write(0, 0x62);  // specific EOI for line 2
  EXPECT_EQ(ReadIsr(), 0x01);
}

TEST_F(I8259Test, MaskHoldsRequestsBack) {
  pic.Write(1, 0x01);
  EXPECT_EQ(pic.Read(1), 0x01);
  pic.Raise(0);
  EXPECT_FALSE(pic.Pending());
  EXPECT_EQ(ReadIrr(), 0x01);  // still requested
  pic.Write(1, 0x00);
  EXPECT_TRUE(pic.Pending());
  EXPECT_EQ(pic.Acknowledge(), 0x08);
}

TEST_F(I8259Test, EdgeTriggeredNeedsANewEdge) {
  pic.Raise(0);
  pic.Raise(0);  // still high: no second request
  EXPECT_EQ(pic.Acknowledge(), 0x08);
  Eoi();
  pic.Raise(0);
  EXPECT_FALSE(pic.Pending());
  pic.Lower(0);
  pic.Raise(0);
  EXPECT_TRUE(pic.Pending());
}

TEST_F(I8259Test, EdgeRequestStaysLatchedAfterTheLineDrops) {
  pic.Raise(0);
  pic.Lower(0);
  EXPECT_TRUE(pic.Pending());
  EXPECT_EQ(ReadIrr(), 0x01);
}

TEST_F(I8259Test, AcknowledgeWithNothingPendingIsSpurious) {
  EXPECT_EQ(pic.Acknowledge(), 0x0F);
  EXPECT_EQ(ReadIsr(), 0x00);
}

TEST_F(I8259Test, InitialisationSetsTheVectorBaseAndClearsState) {
  pic.Raise(3);
  pic.Acknowledge();
  pic.Write(0, 0x13);
  pic.Write(1, 0x70);
  pic.Write(1, 0x01);
  EXPECT_EQ(pic.vector_base(), 0x70);
  EXPECT_EQ(pic.Read(1), 0x00);
  EXPECT_EQ(ReadIsr(), 0x00);
  pic.Lower(3);
  pic.Raise(3);
  EXPECT_EQ(pic.Acknowledge(), 0x73);
}

TEST_F(I8259Test, UnknownOffsetsReadAllOnes) { EXPECT_EQ(pic.Read(2), 0xFF); }

}  // namespace
}  // namespace vx::pc
