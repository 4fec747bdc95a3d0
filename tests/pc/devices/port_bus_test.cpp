/*
 * Checks how a port bus routes byte and word accesses to handlers registered for inclusive port
 * ranges, and what it returns where no handler is mapped. Register hands back an optional handle
 * that keeps the range mapped until it is released or destroyed. The test handler computes its
 * reads from the port number and remembers the last write, so results show who answered and in
 * what order.
 */
#include "pc/devices/port_bus.h"

#include <gtest/gtest.h>

#include <memory>

namespace vx::pc {
namespace {

// Answers with the low byte of the port plus an offset and records the last write.
class EchoHandler : public PortHandler {
 public:
  explicit EchoHandler(std::uint8_t offset) : offset_(offset) {}
  std::uint8_t In(std::uint16_t port, Cycles) override { return std::uint8_t(port + offset_); }
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override {
    last_port = port;
    last_value = value;
    last_time = now;
  }
  std::uint16_t last_port = 0;
  std::uint8_t last_value = 0;
  Cycles last_time;

 private:
  std::uint8_t offset_;
};

TEST(PortBusTest, UnmappedPortsReadAllOnes) {
  PortBus bus;
  EXPECT_EQ(bus.In8(0x3D4, {}), 0xFF);
  EXPECT_EQ(bus.In16(0x3D4, {}), 0xFFFF);
  bus.Out8(0x3D4, 0x12, {});  // lost, no crash
  EXPECT_FALSE(bus.IsMapped(0x3D4));
}

TEST(PortBusTest, RegisteredRangeAnswersAndUnregistersWhenHandleDies) {
  PortBus bus;
  EchoHandler handler(1);
  {
    auto registration = bus.Register({0x40, 0x43}, handler);
    ASSERT_TRUE(registration.has_value());
    EXPECT_TRUE(registration->active());
    EXPECT_EQ(bus.In8(0x40, {}), 0x41);
    EXPECT_EQ(bus.In8(0x43, {}), 0x44);
    EXPECT_EQ(bus.In8(0x44, {}), 0xFF);
    // The lower port supplies the low byte: 0x42 + 1 = 0x43 and 0x43 + 1 = 0x44 give 0x4443.
    EXPECT_EQ(bus.In16(0x42, {}), 0x4443);
    bus.Out8(0x41, 0x5A, Cycles{77});
    EXPECT_EQ(handler.last_port, 0x41);
    EXPECT_EQ(handler.last_value, 0x5A);
    EXPECT_EQ(handler.last_time, Cycles{77});
  }
  EXPECT_EQ(bus.In8(0x40, {}), 0xFF);
  EXPECT_FALSE(bus.IsMapped(0x43));
}

TEST(PortBusTest, WordWriteIsTwoByteWritesLowPortFirst) {
  PortBus bus;
  EchoHandler handler(0);
  auto registration = bus.Register({0x3C4, 0x3C5}, handler);
  ASSERT_TRUE(registration);
  // 0x02 goes to 0x3C4, then 0x0F to 0x3C5. The handler keeps just the last write, so seeing the
  // high byte proves the order.
  bus.Out16(0x3C4, 0x0F02, {});
  EXPECT_EQ(handler.last_port, 0x3C5);
  EXPECT_EQ(handler.last_value, 0x0F);
}

TEST(PortBusTest, OverlappingAndReversedRangesAreRefused) {
  PortBus bus;
  EchoHandler first(0);
  EchoHandler second(0);
  auto kept = bus.Register({0x3B0, 0x3BB}, first);
  ASSERT_TRUE(kept);
  // In order: an exact copy, a shared last port, a shared first port, a single port inside, and a
  // range whose first port is above its last.
  const PortRange refused[] = {
      {0x3B0, 0x3BB}, {0x3BB, 0x3BF}, {0x3A0, 0x3B0}, {0x3B4, 0x3B4}, {0x3C0, 0x3B0}};
  for (const PortRange range : refused) {
    EXPECT_FALSE(bus.Register(range, second)) << std::hex << range.first << "-" << range.last;
  }
  // The refused attempts left the first handler in place.
  EXPECT_EQ(bus.In8(0x3B5, {}), 0xB5);
  EXPECT_TRUE(bus.Register({0x3BC, 0x3BF}, second));
}

TEST(PortBusTest, MovedHandleKeepsTheRangeAndReleaseFreesIt) {
  PortBus bus;
  EchoHandler handler(0);
  auto registration = bus.Register({0x20, 0x21}, handler);
  ASSERT_TRUE(registration);
  PortRegistration moved = std::move(*registration);
  // Destroying the moved-from handle must not free the range, which now belongs to moved.
  registration.reset();
  EXPECT_TRUE(moved.active());
  EXPECT_EQ(bus.In8(0x21, {}), 0x21);
  moved.Release();
  EXPECT_FALSE(moved.active());
  EXPECT_EQ(bus.In8(0x21, {}), 0xFF);
  EXPECT_TRUE(bus.Register({0x20, 0x21}, handler));
}

TEST(PortBusTest, HandleMayOutliveTheBus) {
  EchoHandler handler(0);
  // Declared outside the block so that it is destroyed after the bus.
  std::optional<PortRegistration> registration;
  {
    PortBus bus;
    registration = bus.Register({0x60, 0x60}, handler);
    ASSERT_TRUE(registration);
  }
  EXPECT_FALSE(registration->active());
  registration.reset();  // must not touch the destroyed bus
}

}  // namespace
}  // namespace vx::pc
