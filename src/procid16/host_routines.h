// The identification routines executed on the host processor.
#pragma once

#include <array>
#include <cstdint>

#include "cpuid/processor_port.h"

namespace vx::procid16 {

// The host's monotonic clock stands in for PIT channel 2 at this rate.
inline constexpr std::uint64_t kPitHz = 1193182;

// What the coprocessor steps keep from one step to the next.
struct HostFpuMemory {
  std::uint16_t control_word = 0;  // W
  std::array<std::uint8_t, 28> environment{};
  bool environment_saved = false;
};

// kMissing for the routines the host does not have: the 8086-class probes and the diskette
// wait everywhere, and every routine on a host that is no x86-64.
cpuid::RoutineOutcome RunOnHost(cpuid::Routine routine, cpuid::PortRegisters& registers,
                                HostFpuMemory& fpu);

// Whole PIT ticks in a span of the monotonic clock, held at FFFFh where 16 bits end.
std::uint16_t PitTicks(std::uint64_t nanoseconds);

}  // namespace vx::procid16
