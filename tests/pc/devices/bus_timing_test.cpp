#include "pc/devices/bus_timing.h"

#include <gtest/gtest.h>

namespace vx::pc {
namespace {

constexpr ProcessorBus kXt{4772727, 8, 4};
constexpr ProcessorBus kTurboXt{9545454, 8, 4};
constexpr ProcessorBus kAt8{8000000, 16, 2};
constexpr ProcessorBus k386At33{33000000, 16, 2};
constexpr ProcessorBus k486At66{66666666, 16, 2};
constexpr ProcessorBus kPentium100{100000000, 16, 2};

struct VideoCase {
  const char* what;
  AdapterKind kind;
  SystemBus system;
  ProcessorBus cpu;
  std::uint8_t expected_wait_states;
  std::uint8_t expected_extra;
};

TEST(BusTimingTest, VideoAccessCostsTheAdaptersBusTimeInProcessorClocks) {
  const VideoCase cases[] = {
      // The XT's bus runs at the processor's clock: the wait states are processor clocks.
      {"CGA on an XT", AdapterKind::kCga, SystemBus::kXt, kXt, 4, 4},
      {"MDA on an XT", AdapterKind::kMda, SystemBus::kXt, kXt, 3, 3},
      {"Hercules on an XT", AdapterKind::kHercules, SystemBus::kXt, kXt, 3, 3},
      // The adapter's wait is a fixed time: twice the clocks at twice the clock.
      {"CGA on a turbo XT", AdapterKind::kCga, SystemBus::kXt, kTurboXt, 7, 7},
      // A word from a 16-bit processor is two 8-bit ISA transfers of 6 clocks and the wait.
      {"CGA on an 8 MHz AT", AdapterKind::kCga, SystemBus::kIsa, kAt8, 6, 22},
      {"EGA on an 8 MHz AT", AdapterKind::kEga, SystemBus::kIsa, kAt8, 4, 18},
      // A 16-bit ISA VGA: 3 + 2 bus clocks at 8 MHz is 20.6 clocks at 33 MHz.
      {"VGA on a 386-33", AdapterKind::kVga, SystemBus::kIsa, k386At33, 2, 19},
      // Local bus and PCI at 33 1/3 MHz.
      {"VGA on VESA local bus", AdapterKind::kVga, SystemBus::kVesaLocal, k486At66, 2, 6},
      {"VGA on PCI", AdapterKind::kVga, SystemBus::kPci, kPentium100, 1, 7},
      // An 8-bit card in a fast machine stays on the ISA bus.
      {"CGA in a Pentium", AdapterKind::kCga, SystemBus::kPci, kPentium100, 6, 255},
  };
  for (const VideoCase& c : cases) {
    const VideoBus bus = VideoBusOf(c.kind, c.system);
    const std::uint8_t wait = DefaultVideoWaitStates(c.kind, bus, c.cpu.cpu_hz);
    EXPECT_EQ(wait, c.expected_wait_states) << c.what;
    EXPECT_EQ(VideoAccessExtraClocks(bus, wait, c.cpu), c.expected_extra) << c.what;
  }
}

TEST(BusTimingTest, GivenWaitStatesReplaceTheAdaptersOwn) {
  // Zero wait states on the XT: the plain bus cycle the processor's table already counts.
  EXPECT_EQ(VideoAccessExtraClocks(VideoBus::kXt, 0, kXt), 0);
  EXPECT_EQ(VideoAccessExtraClocks(VideoBus::kXt, 9, kXt), 9);
  EXPECT_LT(VideoAccessExtraClocks(VideoBus::kIsa16, 0, k386At33),
            VideoAccessExtraClocks(VideoBus::kIsa16, 2, k386At33));
}

TEST(BusTimingTest, PortAccessesTakeAFixedIsaTime) {
  struct IoCase {
    const char* what;
    SystemBus system;
    ProcessorBus cpu;
    std::uint32_t byte_extra;
    std::uint32_t word_extra;
  };
  const IoCase cases[] = {
      {"XT: one wait state per cycle", SystemBus::kXt, kXt, 1, 2},
      {"8 MHz AT: 6 bus clocks", SystemBus::kIsa, kAt8, 4, 10},
      {"100 MHz: 750 ns is 75 clocks", SystemBus::kPci, kPentium100, 73, 148},
  };
  for (const IoCase& c : cases) {
    EXPECT_EQ(IoAccessExtraClocks(c.system, 1, c.cpu), c.byte_extra) << c.what;
    EXPECT_EQ(IoAccessExtraClocks(c.system, 2, c.cpu), c.word_extra) << c.what;
  }
}

}  // namespace
}  // namespace vx::pc
