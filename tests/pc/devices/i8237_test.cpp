#include "pc/devices/i8237.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/devices/dma_page_registers.h"
#include "pc/devices/port_bus.h"

namespace vx::pc {
namespace {

// Channel 0 as the PC/XT's POST leaves it: single transfers, auto-initialised, reading,
// counting up from `address` for `count` + 1 transfers, unmasked.
void ProgramRefresh(I8237& dma, std::uint16_t address = 0, std::uint16_t count = 0xFFFF,
                    std::uint8_t mode = 0x58) {
  dma.Write(13, 0);
  dma.Write(8, 0);
  dma.Write(11, mode);
  dma.Write(0, std::uint8_t(address));
  dma.Write(0, std::uint8_t(address >> 8));
  dma.Write(1, std::uint8_t(count));
  dma.Write(1, std::uint8_t(count >> 8));
  dma.Write(10, 0x00);
}

TEST(I8237Test, RegistersReadBackThroughTheFlipFlopOnTheirPorts) {
  PortBus bus;
  I8237 dma;
  ASSERT_TRUE(dma.Attach(bus, 0x00));
  bus.Out8(0x0D, 0, Cycles{0});  // master clear: the flip-flop at the low byte
  bus.Out8(0x04, 0x34, Cycles{0});
  bus.Out8(0x04, 0x12, Cycles{0});
  bus.Out8(0x05, 0xFF, Cycles{0});
  bus.Out8(0x05, 0x01, Cycles{0});
  EXPECT_EQ(bus.In8(0x04, Cycles{0}), 0x34);
  EXPECT_EQ(bus.In8(0x04, Cycles{0}), 0x12);
  EXPECT_EQ(bus.In8(0x05, Cycles{0}), 0xFF);
  EXPECT_EQ(bus.In8(0x05, Cycles{0}), 0x01);
  // A clear of the flip-flop puts the next access at the low byte again.
  EXPECT_EQ(bus.In8(0x04, Cycles{0}), 0x34);
  bus.Out8(0x0C, 0, Cycles{0});
  EXPECT_EQ(bus.In8(0x04, Cycles{0}), 0x34);
  // Write-only registers read as an open bus; the temporary register as zero.
  for (std::uint16_t port : {0x09, 0x0A, 0x0B, 0x0C, 0x0E, 0x0F}) {
    EXPECT_EQ(bus.In8(port, Cycles{0}), 0xFF) << port;
  }
  EXPECT_EQ(bus.In8(0x0D, Cycles{0}), 0x00);
  EXPECT_EQ(dma.Channel(2).base_address, 0x1234);
  EXPECT_EQ(dma.Channel(2).base_count, 0x01FF);
}

TEST(I8237Test, TheSecondControllerSitsOnEveryOtherPort) {
  PortBus bus;
  I8237 dma(1);
  ASSERT_TRUE(dma.Attach(bus, 0xC0));
  EXPECT_TRUE(bus.IsMapped(0xDF));
  EXPECT_FALSE(bus.IsMapped(0xE0));
  bus.Out8(0xD8, 0, Cycles{0});     // register 12: the flip-flop
  bus.Out8(0xC8, 0xCD, Cycles{0});  // register 4: channel 2's address
  bus.Out8(0xC9, 0xAB, Cycles{0});  // the odd port is the same register
  EXPECT_EQ(dma.Channel(2).address, 0xABCD);
  bus.Out8(0xD6, 0xC0, Cycles{0});  // register 11: channel 0 cascades
  bus.Out8(0xD4, 0x00, Cycles{0});  // register 10: unmasked
  EXPECT_FALSE(dma.Serves(0));
}

TEST(I8237Test, MasksCommandAndCascadeDecideWhatIsServed) {
  I8237 dma;
  EXPECT_FALSE(dma.Serves(0));  // every channel masked from the start
  ProgramRefresh(dma);
  EXPECT_TRUE(dma.Serves(0));
  dma.Write(10, 0x04);  // mask channel 0
  EXPECT_FALSE(dma.Serves(0));
  EXPECT_EQ(dma.Serve(0, 1), 0u);
  dma.Write(14, 0);  // clear all masks
  EXPECT_TRUE(dma.Serves(0));
  dma.Write(8, 0x04);  // controller disabled
  EXPECT_FALSE(dma.Serves(0));
  dma.Write(8, 0x00);
  dma.Write(15, 0x0E);  // all masks at once: only channel 0 open
  EXPECT_TRUE(dma.Serves(0));
  EXPECT_FALSE(dma.Serves(1));
  dma.Write(13, 0);  // master clear masks all again
  EXPECT_FALSE(dma.Serves(0));
}

TEST(I8237Test, RequestsShowInTheStatusAndTerminalCountsUntilRead) {
  I8237 dma;
  ProgramRefresh(dma, 0x0000, 2);
  dma.SetRequest(0, true);
  dma.Write(9, 0x06);  // software request on channel 2
  EXPECT_EQ(dma.Read(8), 0x50);
  dma.Serve(0, 3);  // the third transfer is the terminal count
  EXPECT_EQ(dma.Read(8), 0x41);
  EXPECT_EQ(dma.Read(8), 0x40);  // read clears the terminal counts only
  // Auto-initialised: the channel starts over.
  EXPECT_EQ(dma.Channel(0).address, 0x0000);
  EXPECT_EQ(dma.Channel(0).count, 2);
  EXPECT_FALSE(dma.Channel(0).masked);
}

// Serving many requests at once leaves the registers as serving them one by one, and the
// last service's clocks: S0, S1 when the upper address byte changes, S2, S3, S4.
TEST(I8237Test, ManyRequestsAtOnceGiveWhatOneAtATimeGives) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::uint16_t address, count;
    std::uint64_t requests;
  };
  const Case cases[] = {
      {"refresh, a few", 0x58, 0x0000, 0xFFFF, 5},
      {"refresh, across the upper byte", 0x58, 0x00F0, 0xFFFF, 0x123},
      {"refresh, past several terminal counts", 0x58, 0x0010, 0x0100, 1000},
      {"down, auto-initialised", 0x78, 0x0105, 0x0040, 300},
      {"without auto-initialisation stops at the terminal count", 0x48, 0x0000, 0x0010, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    I8237 bulk, single;
    ProgramRefresh(bulk, c.address, c.count, c.mode);
    ProgramRefresh(single, c.address, c.count, c.mode);
    const std::uint32_t clocks = bulk.Serve(0, c.requests);
    std::uint32_t last = 0;
    for (std::uint64_t i = 0; i < c.requests; ++i) {
      if (single.Serves(0)) last = single.Serve(0, 1);
    }
    EXPECT_EQ(clocks, last);
    EXPECT_EQ(bulk.Channel(0).address, single.Channel(0).address);
    EXPECT_EQ(bulk.Channel(0).count, single.Channel(0).count);
    EXPECT_EQ(bulk.Channel(0).masked, single.Channel(0).masked);
    EXPECT_EQ(bulk.Read(8), single.Read(8));
  }
}

TEST(I8237Test, TransferClocksFollowTheAddressAndTheTiming) {
  I8237 dma;
  ProgramRefresh(dma, 0x00FE);
  EXPECT_EQ(dma.Serve(0, 1), 5u);  // the first after programming outputs the upper byte
  EXPECT_EQ(dma.Serve(0, 1), 4u);  // 00FFh
  EXPECT_EQ(dma.Serve(0, 1), 5u);  // 0100h: a new upper byte
  dma.Write(8, 0x08);              // compressed timing drops S3
  EXPECT_EQ(dma.Serve(0, 1), 3u);
  // Block mode runs to the terminal count on one request.
  ProgramRefresh(dma, 0x0000, 3, 0x88);
  EXPECT_EQ(dma.Serve(0, 1), 1u + 4 + 3 + 3 + 3);
  EXPECT_TRUE(dma.Channel(0).masked);
}

TEST(DmaPageRegistersTest, TheXtsAreWriteOnlyTheAtsReadBack) {
  PortBus bus;
  DmaPageRegisters xt(DmaPageRegisters::Kind::kXt);
  ASSERT_TRUE(xt.Attach(bus));
  EXPECT_FALSE(bus.IsMapped(0x84));
  bus.Out8(0x83, 0x1A, Cycles{0});
  EXPECT_EQ(xt.Page(3), 0x0A);  // four bits: A16-A19
  EXPECT_EQ(bus.In8(0x83, Cycles{0}), 0xFF);

  PortBus at_bus;
  DmaPageRegisters at(DmaPageRegisters::Kind::kAt);
  ASSERT_TRUE(at.Attach(at_bus));
  for (std::uint16_t port = 0x80; port <= 0x8F; ++port) {
    at_bus.Out8(port, std::uint8_t(port ^ 0x5A), Cycles{0});
  }
  for (std::uint16_t port = 0x80; port <= 0x8F; ++port) {
    EXPECT_EQ(at_bus.In8(port, Cycles{0}), std::uint8_t(port ^ 0x5A)) << port;
  }
}

}  // namespace
}  // namespace vx::pc
