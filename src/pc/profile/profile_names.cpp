#include "pc/profile/profile_names.h"

#include <array>

#include "base/text.h"

namespace vx::pc {
namespace {

constexpr std::array kCoprocessorNames = {
    NamedValue<Coprocessor>{Coprocessor::kNone, "none"},
    NamedValue<Coprocessor>{Coprocessor::k8087, "8087"},
    NamedValue<Coprocessor>{Coprocessor::k80287, "80287"},
    NamedValue<Coprocessor>{Coprocessor::k80387, "80387"},
    NamedValue<Coprocessor>{Coprocessor::kIntegrated, "integrated"},
};

constexpr std::array kAdapterNames = {
    NamedValue<VideoAdapterKind>{VideoAdapterKind::kMda, "mda"},
    NamedValue<VideoAdapterKind>{VideoAdapterKind::kHercules, "hercules"},
    NamedValue<VideoAdapterKind>{VideoAdapterKind::kHerculesPlus, "hercules-plus"},
    NamedValue<VideoAdapterKind>{VideoAdapterKind::kHerculesInColor, "incolor"},
    NamedValue<VideoAdapterKind>{VideoAdapterKind::kCga, "cga"},
    NamedValue<VideoAdapterKind>{VideoAdapterKind::kEga, "ega"},
    NamedValue<VideoAdapterKind>{VideoAdapterKind::kMcga, "mcga"},
    NamedValue<VideoAdapterKind>{VideoAdapterKind::kVga, "vga"},
};

constexpr std::array kDisplayNames = {
    NamedValue<DisplayKind>{DisplayKind::kMonochrome, "mono"},
    NamedValue<DisplayKind>{DisplayKind::kColour, "colour"},
    NamedValue<DisplayKind>{DisplayKind::kEnhancedColour, "enhanced"},
    NamedValue<DisplayKind>{DisplayKind::kPs2Monochrome, "ps2-mono"},
    NamedValue<DisplayKind>{DisplayKind::kPs2Colour, "ps2-colour"},
};

template <typename Enum, std::size_t N>
std::string_view Lookup(const std::array<NamedValue<Enum>, N>& table, Enum value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return "?";
}

template <typename Enum, std::size_t N>
std::optional<Enum> Parse(const std::array<NamedValue<Enum>, N>& table, std::string_view text) {
  for (const auto& entry : table) {
    if (EqualsIgnoringAsciiCase(entry.name, text)) return entry.value;
  }
  return std::nullopt;
}

}  // namespace

std::span<const NamedValue<Coprocessor>> CoprocessorNames() { return kCoprocessorNames; }
std::span<const NamedValue<VideoAdapterKind>> AdapterNames() { return kAdapterNames; }
std::span<const NamedValue<DisplayKind>> DisplayNames() { return kDisplayNames; }

std::string_view NameOf(Coprocessor value) { return Lookup(kCoprocessorNames, value); }
std::string_view NameOf(VideoAdapterKind value) { return Lookup(kAdapterNames, value); }
std::string_view NameOf(DisplayKind value) { return Lookup(kDisplayNames, value); }

std::optional<Coprocessor> ParseCoprocessor(std::string_view text) {
  return Parse(kCoprocessorNames, text);
}
std::optional<VideoAdapterKind> ParseAdapter(std::string_view text) {
  return Parse(kAdapterNames, text);
}
std::optional<DisplayKind> ParseDisplay(std::string_view text) {
  return Parse(kDisplayNames, text);
}

}  // namespace vx::pc
