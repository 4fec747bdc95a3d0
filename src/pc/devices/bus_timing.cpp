#include "pc/devices/bus_timing.h"

#include <algorithm>

namespace vx::pc {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;
// The XT's I/O cycle: four clocks and the one wait state the board adds.
constexpr std::uint32_t kXtIoClocks = 5;
// An 8-bit ISA I/O cycle: two clocks and four default wait states.
constexpr std::uint32_t kIsaIoClocks = 6;

constexpr std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// The average time a processor access waits for the adapter's memory, by kind.
std::uint64_t AdapterWaitNs(AdapterKind kind, VideoBus bus) {
  switch (kind) {
    case AdapterKind::kMda:
    case AdapterKind::kHercules:
    case AdapterKind::kHerculesPlus:
    case AdapterKind::kHerculesInColor:
      return 600;  // a slot between the character fetches of a 553 ns character clock
    case AdapterKind::kCga:
      return 700;  // a slot of the 1.1 us character clock pair, plus synchronisation
    case AdapterKind::kEga:
      return 400;
    case AdapterKind::kMcga:
      return 200;
    case AdapterKind::kVga:
      if (bus == VideoBus::kPci) return 30;  // writes are posted
      return bus == VideoBus::kVesaLocal ? 60 : 250;
  }
  return 0;
}

// A slower bus clock than the processor's never runs faster than the processor.
std::uint64_t BusHz(std::uint64_t limit_hz, std::uint64_t cpu_hz) {
  return std::min(limit_hz, std::max<std::uint64_t>(cpu_hz, 1));
}

}  // namespace

BusClock ClockOf(VideoBus bus, std::uint64_t cpu_hz) {
  switch (bus) {
    case VideoBus::kXt:
      return {std::max<std::uint64_t>(cpu_hz, 1), 1, 4, 8};
    case VideoBus::kIsa8:
      return {BusHz(kIsaBusHz, cpu_hz), 1, 6, 8};  // four default wait states
    case VideoBus::kIsa16:
      return {BusHz(kIsaBusHz, cpu_hz), 1, 3, 16};  // one default wait state
    case VideoBus::kVesaLocal:
    case VideoBus::kPci:  // address and data phase
      if (cpu_hz * 3 < kLocalBusHz) return {std::max<std::uint64_t>(cpu_hz, 1), 1, 2, 32};
      return {kLocalBusHz, 3, 2, 32};
  }
  return {std::max<std::uint64_t>(cpu_hz, 1), 1, 4, 8};
}

VideoBus VideoBusOf(AdapterKind kind, SystemBus system) {
  if (system == SystemBus::kXt) return VideoBus::kXt;
  switch (kind) {
    case AdapterKind::kMda:
    case AdapterKind::kHercules:
    case AdapterKind::kHerculesPlus:
    case AdapterKind::kHerculesInColor:
    case AdapterKind::kCga:
    case AdapterKind::kEga:
      return VideoBus::kIsa8;
    case AdapterKind::kMcga:
      return VideoBus::kIsa16;
    case AdapterKind::kVga:
      if (system == SystemBus::kVesaLocal) return VideoBus::kVesaLocal;
      if (system == SystemBus::kPci) return VideoBus::kPci;
      return VideoBus::kIsa16;
  }
  return VideoBus::kIsa8;
}

std::uint8_t DefaultVideoWaitStates(AdapterKind kind, VideoBus bus, std::uint64_t cpu_hz) {
  const BusClock clock = ClockOf(bus, cpu_hz);
  const std::uint64_t wait =
      CeilDiv(AdapterWaitNs(kind, bus) * clock.hz, kNanosecondsPerSecond * clock.hz_divisor);
  return std::uint8_t(std::min<std::uint64_t>(wait, 15));
}

std::uint8_t VideoAccessExtraClocks(VideoBus bus, std::uint8_t wait_states,
                                    const ProcessorBus& cpu) {
  const BusClock clock = ClockOf(bus, cpu.cpu_hz);
  const std::uint64_t transfers = clock.width_bits < cpu.bus_bits ? 2 : 1;
  const std::uint64_t bus_clocks = transfers * (clock.base_clocks + wait_states);
  const std::uint64_t cpu_clocks = CeilDiv(bus_clocks * cpu.cpu_hz * clock.hz_divisor, clock.hz);
  const std::uint64_t extra = cpu_clocks > cpu.own_clocks ? cpu_clocks - cpu.own_clocks : 0;
  return std::uint8_t(std::min<std::uint64_t>(extra, 255));
}

std::uint32_t IoAccessExtraClocks(SystemBus system, unsigned bytes, const ProcessorBus& cpu) {
  const std::uint64_t hz = system == SystemBus::kXt ? std::max<std::uint64_t>(cpu.cpu_hz, 1)
                                                    : BusHz(kIsaBusHz, cpu.cpu_hz);
  const std::uint64_t io_clocks = system == SystemBus::kXt ? kXtIoClocks : kIsaIoClocks;
  const std::uint64_t cpu_clocks = CeilDiv(bytes * io_clocks * cpu.cpu_hz, hz);
  // An 8-bit processor's table counts a bus cycle per byte, a 16-bit one a single cycle.
  const std::uint64_t own = cpu.own_clocks * (cpu.bus_bits == 8 ? bytes : 1);
  return std::uint32_t(cpu_clocks > own ? cpu_clocks - own : 0);
}

}  // namespace vx::pc
