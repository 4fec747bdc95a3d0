/*
 * Translates between enumeration values and the words a profile uses for them. The monitor and
 * refresh tables serve both directions, Lookup for writing and Parse for reading, and are also
 * handed out as spans so that error messages can list the accepted words. Coprocessors and
 * adapters take their names from their catalogues instead.
 */
#include "pc/profile/profile_names.h"

#include <array>
#include <vector>

#include "base/text.h"

namespace vx::pc {
namespace {

constexpr std::array kMonitorNames = {
    NamedValue<Monitor>{Monitor::kMonochrome, "mono"},
    NamedValue<Monitor>{Monitor::kColour, "colour"},
    NamedValue<Monitor>{Monitor::kEnhancedColour, "enhanced"},
    NamedValue<Monitor>{Monitor::kPs2Monochrome, "ps2-mono"},
    NamedValue<Monitor>{Monitor::kPs2Colour, "ps2-colour"},
};

constexpr std::array kRefreshNames = {
    NamedValue<RefreshKind>{RefreshKind::kDma, "dma"},
    NamedValue<RefreshKind>{RefreshKind::kBoard, "board"},
};

// A linear search; a value without a table entry gives "?" rather than an error, so a message can
// still be built around it.
template <typename Enum, std::size_t N>
std::string_view Lookup(const std::array<NamedValue<Enum>, N>& table, Enum value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return "?";
}

// Only a whole word matches, in either case: "MONO" finds the monochrome monitor, "mon" finds
// nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> Parse(const std::array<NamedValue<Enum>, N>& table, std::string_view text) {
  for (const auto& entry : table) {
    if (EqualsIgnoringAsciiCase(entry.name, text)) return entry.value;
  }
  return std::nullopt;
}

}  // namespace

// The list is built on the first call and kept in a static vector that does not change afterwards,
// so the returned span stays valid for later callers.
std::span<const NamedValue<Coprocessor>> CoprocessorNames() {
  // The catalogue's names, in its order.
  static const std::vector<NamedValue<Coprocessor>> names = [] {
    std::vector<NamedValue<Coprocessor>> all;
    for (const CoprocessorModel& model : CoprocessorCatalogue())
      all.push_back({model.id, model.name});
    return all;
  }();
  return names;
}
std::span<const NamedValue<Monitor>> MonitorNames() { return kMonitorNames; }
std::span<const NamedValue<RefreshKind>> RefreshNames() { return kRefreshNames; }

std::string_view NameOf(AdapterKind value) { return AdapterKindName(value); }
std::string_view NameOf(Monitor value) { return Lookup(kMonitorNames, value); }
std::string_view NameOf(RefreshKind value) { return Lookup(kRefreshNames, value); }

std::optional<Coprocessor> ParseCoprocessor(std::string_view text) {
  return CoprocessorByName(text);
}
std::optional<Monitor> ParseDisplay(std::string_view text) { return Parse(kMonitorNames, text); }
std::optional<RefreshKind> ParseRefresh(std::string_view text) {
  return Parse(kRefreshNames, text);
}

}  // namespace vx::pc
