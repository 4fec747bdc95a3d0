/*
 * Turns requests for display adapters into device objects, refusing combinations that cannot share
 * a machine. One name table serves lookups in both directions, and small per-kind rules give the
 * standard memory, the accepted sizes, the standard monitor and the port range. The factory fills
 * the gaps in each request from those rules, checks it against what earlier requests have claimed,
 * and only then constructs the device. The shorthand overload merely translates a list of kinds
 * into full requests and hands them on.
 */
#include "pc/devices/adapter_catalogue.h"

#include <array>

#include "base/numbers.h"
#include "base/text.h"
#include "pc/devices/cga.h"
#include "pc/devices/ega_vga.h"
#include "pc/devices/mda.h"

namespace vx::pc {
namespace {

// Both lookups scan this table, so a new kind needs a row here to be parsed or named. The strings
// are literals, so views handed out from it stay valid for the whole run.
constexpr std::array kNames = {
    AdapterName{AdapterKind::kMda, "mda"},
    AdapterName{AdapterKind::kHercules, "hercules"},
    AdapterName{AdapterKind::kHerculesPlus, "hercules-plus"},
    AdapterName{AdapterKind::kHerculesInColor, "incolor"},
    AdapterName{AdapterKind::kCga, "cga"},
    AdapterName{AdapterKind::kEga, "ega"},
    AdapterName{AdapterKind::kMcga, "mcga"},
    AdapterName{AdapterKind::kVga, "vga"},
};

bool IsEgaClass(AdapterKind kind) {
  return kind == AdapterKind::kEga || kind == AdapterKind::kMcga || kind == AdapterKind::kVga;
}

// The EGA switch setting that makes a monitor primary.
std::uint8_t SwitchesFor(Monitor monitor) {
  switch (monitor) {
    case Monitor::kMonochrome:
    case Monitor::kPs2Monochrome:
      return 0x0B;
    case Monitor::kColour:
      return 0x07;
    // Covers the enhanced colour display and the analogue colour one.
    default:
      return 0x09;
  }
}

}  // namespace

std::span<const AdapterName> AdapterNames() { return kNames; }

std::string_view AdapterKindName(AdapterKind kind) {
  for (const auto& entry : kNames) {
    if (entry.kind == kind) return entry.name;
  }
  // Reached only by a value that has no row in the table.
  return "?";
}

std::optional<AdapterKind> ParseAdapterKind(std::string_view name) {
  for (const auto& entry : kNames) {
    if (EqualsIgnoringAsciiCase(entry.name, name)) return entry.kind;
  }
  return std::nullopt;
}

std::uint32_t StandardMemoryKb(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::kMda:
      return 4;
    case AdapterKind::kHercules:
    case AdapterKind::kHerculesPlus:
      return 64;
    case AdapterKind::kHerculesInColor:
      return 256;
    case AdapterKind::kCga:
      return 16;
    case AdapterKind::kEga:
    case AdapterKind::kVga:
      return 256;
    case AdapterKind::kMcga:
      return 64;
  }
  return 16;
}

bool AcceptsMemoryKb(AdapterKind kind, std::uint32_t memory_kb) {
  switch (kind) {
    case AdapterKind::kEga:
      return memory_kb == 64 || memory_kb == 128 || memory_kb == 192 || memory_kb == 256;
    // For example, 512 passes, while 100 fails because it leaves a remainder of 36.
    case AdapterKind::kVga:
      // SVGA cards carry up to 4 MB, in steps of 64 KB.
      return memory_kb >= 64 && memory_kb <= 4096 && memory_kb % 64 == 0;
    case AdapterKind::kHerculesInColor:
      return memory_kb == 64 || memory_kb == 256;
    default:
      return memory_kb == StandardMemoryKb(kind);
  }
}

Monitor StandardMonitor(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::kMda:
    case AdapterKind::kHercules:
    case AdapterKind::kHerculesPlus:
      return Monitor::kMonochrome;
    case AdapterKind::kHerculesInColor:
    case AdapterKind::kEga:
      return Monitor::kEnhancedColour;
    case AdapterKind::kCga:
      return Monitor::kColour;
    case AdapterKind::kMcga:
    case AdapterKind::kVga:
      return Monitor::kPs2Colour;
  }
  return Monitor::kColour;
}

bool UsesMonochromePorts(AdapterKind kind, Monitor monitor) {
  switch (kind) {
    case AdapterKind::kMda:
    case AdapterKind::kHercules:
    case AdapterKind::kHerculesPlus:
    case AdapterKind::kHerculesInColor:
      return true;
    case AdapterKind::kCga:
    case AdapterKind::kMcga:
      return false;
    // EGA and VGA can answer at either port range, so the attached monitor decides.
    default:
      return monitor == Monitor::kMonochrome || monitor == Monitor::kPs2Monochrome;
  }
}

// A machine has two port ranges, monochrome and colour, and each can be claimed once: MDA with CGA
// builds, MDA with Hercules is refused. Any refusal returns an empty set with the error text, and
// the adapters built so far are destroyed with the local set.
AdapterSet BuildAdapters(std::span<const AdapterConfig> configs, ClockRate rate) {
  AdapterSet set;
  bool mono_taken = false;
  bool colour_taken = false;
  bool ega_class_taken = false;
  for (const AdapterConfig& config : configs) {
    const std::string name(AdapterKindName(config.kind));
    const std::uint32_t memory_kb =
        config.memory_kb == 0 ? StandardMemoryKb(config.kind) : config.memory_kb;
    if (!AcceptsMemoryKb(config.kind, memory_kb)) {
      return {{},
              "Video adapter " + name + " cannot have " + FormatDecimal(memory_kb) +
                  " KB of video memory"};
    }
    // Settled before the port check, because for EGA and VGA the monitor selects the range.
    const Monitor monitor = config.monitor.value_or(StandardMonitor(config.kind));
    if (config.kind == AdapterKind::kCga && monitor != Monitor::kColour) {
      return {{}, "Video adapter cga drives only a colour display"};
    }
    const bool mono = UsesMonochromePorts(config.kind, monitor);
    if (mono ? mono_taken : colour_taken) {
      return {{},
              "Video adapter " + name + " would share the " +
                  std::string(mono ? "monochrome" : "colour") + " ports with another adapter"};
    }
    // The port check alone would let through an EGA on a monochrome monitor beside a colour VGA,
    // since they claim different ranges.
    if (IsEgaClass(config.kind) && ega_class_taken) {
      return {{}, "Only one EGA, MCGA or VGA adapter fits in a machine"};
    }
    (mono ? mono_taken : colour_taken) = true;
    ega_class_taken = ega_class_taken || IsEgaClass(config.kind);
    switch (config.kind) {
      case AdapterKind::kMda:
        set.adapters.push_back(std::make_unique<MdaAdapter>(rate));
        break;
      case AdapterKind::kHercules:
      case AdapterKind::kHerculesPlus:
      case AdapterKind::kHerculesInColor:
        set.adapters.push_back(std::make_unique<HerculesAdapter>(config.kind, memory_kb, rate));
        break;
      case AdapterKind::kCga:
        set.adapters.push_back(std::make_unique<CgaAdapter>(rate));
        break;
      case AdapterKind::kEga: {
        // Only the low four bits are kept, from an explicit setting too: 0x1B becomes 0x0B.
        const std::uint8_t switches = config.ega_switches.value_or(SwitchesFor(monitor)) & 0x0F;
        set.adapters.push_back(std::make_unique<EgaAdapter>(memory_kb, monitor, switches, rate));
        break;
      }
      case AdapterKind::kMcga:
      case AdapterKind::kVga:
        set.adapters.push_back(std::make_unique<VgaAdapter>(config.kind, memory_kb, monitor, rate));
        break;
    }
  }
  return set;
}

AdapterSet BuildAdapters(std::span<const AdapterKind> kinds, std::uint32_t video_memory_kb,
                         ClockRate rate) {
  std::vector<AdapterConfig> configs;
  // Looks through the whole list first, so the outcome does not depend on whether the CGA comes
  // before or after the other adapter.
  const bool has_cga = [&] {
    for (AdapterKind kind : kinds) {
      if (kind == AdapterKind::kCga) return true;
    }
    return false;
  }();
  for (AdapterKind kind : kinds) {
    AdapterConfig config;
    config.kind = kind;
    if (IsEgaClass(kind)) {
      // Other kinds keep 0 and so get their standard size. The value still has to suit the kind:
      // 256 is refused for an MCGA, which accepts only 64.
      config.memory_kb = video_memory_kb;
      // Beside a CGA the EGA drives the monochrome display.
      if (has_cga) config.monitor = Monitor::kMonochrome;
    }
    configs.push_back(config);
  }
  return BuildAdapters(configs, rate);
}

}  // namespace vx::pc
