// The texts profiles use for the enumerations, each mapping in one table so that the text and
// the value can never drift apart; names compare case-insensitively when read.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "pc/profile/profile.h"

namespace vx::pc {

template <typename Enum>
struct NamedValue {
  Enum value;
  std::string_view name;
};

std::span<const NamedValue<Coprocessor>> CoprocessorNames();
std::span<const NamedValue<Monitor>> MonitorNames();
std::span<const NamedValue<RefreshKind>> RefreshNames();

// The adapter kinds come from the adapter catalogue (AdapterNames, ParseAdapterKind).
std::string_view NameOf(AdapterKind value);
std::string_view NameOf(Monitor value);
std::string_view NameOf(RefreshKind value);

std::optional<Coprocessor> ParseCoprocessor(std::string_view text);
std::optional<Monitor> ParseDisplay(std::string_view text);
std::optional<RefreshKind> ParseRefresh(std::string_view text);

// The processor models a profile may name are the catalogue's (ProcessorByName).

}  // namespace vx::pc
