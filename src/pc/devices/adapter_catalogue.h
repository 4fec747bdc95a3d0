// The display adapters the virtual PC can carry: their kinds, the names profiles use for
// them (one table), and the factory that builds a machine's set of adapters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock/clock.h"

namespace vx::pc {

enum class AdapterKind : std::uint8_t {
  kMda,
  kHercules,
  kHerculesPlus,
  kHerculesInColor,
  kCga,
  kEga,
  kMcga,
  kVga,
};

// The display attached to an adapter.
enum class Monitor : std::uint8_t {
  kMonochrome,      // MDA-compatible monochrome display
  kColour,          // CGA-compatible colour display
  kEnhancedColour,  // EGA-compatible colour display
  kPs2Monochrome,   // analogue monochrome display
  kPs2Colour,       // analogue colour display
};

struct AdapterName {
  AdapterKind kind = AdapterKind::kCga;
  std::string_view name;
};

// Every kind with its profile name, in enum order.
std::span<const AdapterName> AdapterNames();
std::string_view AdapterKindName(AdapterKind kind);
// Case-insensitive; nothing for an unknown name.
std::optional<AdapterKind> ParseAdapterKind(std::string_view name);

// The memory a kind carries when nothing else is said, and the sizes it accepts.
std::uint32_t StandardMemoryKb(AdapterKind kind);
bool AcceptsMemoryKb(AdapterKind kind, std::uint32_t memory_kb);
Monitor StandardMonitor(AdapterKind kind);
// True for the kinds whose CRT controller sits at 3B4h with this monitor.
bool UsesMonochromePorts(AdapterKind kind, Monitor monitor);

struct AdapterConfig {
  AdapterKind kind = AdapterKind::kCga;
  std::uint32_t memory_kb = 0;               // 0: the standard size
  std::optional<Monitor> monitor;            // none: the standard monitor
  std::optional<std::uint8_t> ega_switches;  // none: the setting that suits the monitor
};

class VideoAdapter;

struct AdapterSet {
  std::vector<std::unique_ptr<VideoAdapter>> adapters;  // in the order asked for
  std::string error;                                    // empty when built
  bool ok() const { return error.empty(); }
};

// Builds one adapter per config. Refuses (error text, no adapters) an unsupported memory
// size and two adapters that would answer the same ports.
AdapterSet BuildAdapters(std::span<const AdapterConfig> configs, ClockRate rate);
// Shorthand: every kind with the given memory for the EGA/MCGA/VGA class (0: standard).
AdapterSet BuildAdapters(std::span<const AdapterKind> kinds, std::uint32_t video_memory_kb,
                         ClockRate rate);

}  // namespace vx::pc
