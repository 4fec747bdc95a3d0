// What the processor waits for on the PC's buses: video memory on its adapter's bus and I/O
// ports on the expansion bus. A bus cycle takes a fixed number of the bus's own clocks, so a
// fast processor pays many of its clocks for it. All figures are integers and deterministic.
//
// The model: a transfer on a bus takes base_clocks plus the adapter's wait states, in clocks
// of that bus. A processor bus cycle to an 8-bit adapter from a 16-bit processor takes two
// transfers (video traffic is words: cells, REP MOVSW). The processor's timing table already
// counts its own bus cycle (own_clocks), so the extra it pays is
//   ceil(transfers * (base_clocks + wait_states) * cpu_hz / bus_hz) - own_clocks.
#pragma once

#include <cstdint>

#include "pc/devices/adapter_catalogue.h"

namespace vx::pc {

// The machine's expansion bus, by its processor class.
enum class SystemBus : std::uint8_t {
  kXt,         // 8088/8086/V20/80188 boards: the processor's own 8-bit bus at its clock
  kIsa,        // 80286 and 80386 boards: ISA at up to 8 MHz
  kVesaLocal,  // 80486 boards: ISA, and VGA on the local bus
  kPci,        // Pentium boards: ISA, and VGA on PCI
};

// The bus an adapter's memory sits on.
enum class VideoBus : std::uint8_t { kXt, kIsa8, kIsa16, kVesaLocal, kPci };

// The bus's clock is hz / hz_divisor (the local buses run at 33 1/3 MHz).
struct BusClock {
  std::uint64_t hz = 0;
  std::uint64_t hz_divisor = 1;
  std::uint32_t base_clocks = 0;  // one transfer without the adapter's wait states
  std::uint8_t width_bits = 8;
};

inline constexpr std::uint64_t kIsaBusHz = 8000000;
inline constexpr std::uint64_t kLocalBusHz = 100000000;  // divided by 3

BusClock ClockOf(VideoBus bus, std::uint64_t cpu_hz);
// MDA, Hercules, CGA and EGA are 8-bit cards; a VGA sits on the best bus the board has.
VideoBus VideoBusOf(AdapterKind kind, SystemBus system);
// The adapter's own wait states per transfer in clocks of its bus (its memory is shared with
// the display refresh, so the processor waits for a free slot): a fixed time per kind.
std::uint8_t DefaultVideoWaitStates(AdapterKind kind, VideoBus bus, std::uint64_t cpu_hz);

struct ProcessorBus {
  std::uint64_t cpu_hz = 4772727;
  std::uint8_t bus_bits = 8;     // the processor's data bus (32 counts as 16)
  std::uint32_t own_clocks = 4;  // clocks its timing table counts for one bus cycle
};

// Extra processor clocks for each processor bus cycle into the adapter's memory, at most 255
// (the memory map's per-page limit).
std::uint8_t VideoAccessExtraClocks(VideoBus bus, std::uint8_t wait_states,
                                    const ProcessorBus& cpu);

// Extra processor clocks for a port access of `bytes` (1 or 2) bytes. Every port is an 8-bit
// device: the XT's I/O cycle has one wait state, an AT-class ISA I/O cycle takes 6 bus clocks
// (750 ns at 8 MHz); a word is two of them.
std::uint32_t IoAccessExtraClocks(SystemBus system, unsigned bytes, const ProcessorBus& cpu);

}  // namespace vx::pc
