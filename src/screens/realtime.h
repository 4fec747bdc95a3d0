// The realtime benchmarking screen: the five tests and a quick Score over and over, and after
// each pass the database entry the running machine matches most closely, so that an
// emulator's speed can be dialled in while watching the match change.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "database/collection.h"
#include "database/database.h"
#include "database/system_entry.h"
#include "toolkit/toolkit.h"

namespace vx::screens {

inline constexpr std::string_view kCurrentSystemTitle = "The current system...";
inline constexpr std::string_view kMatchListTitle =
    " ...most closely matches the following entry in the database: ";
inline constexpr std::string_view kMatchDetailTitle = " Matched system detail: ";
inline constexpr std::string_view kRealtimeHint =
    "Adjust your machine or emulator to see the results change realtime.  ESC exits.";
inline constexpr std::int32_t kMaxTimingDistance = 5 * 65535;

// The sum of the differences of the five timings; nothing else counts.
std::int32_t TimingDistance(const database::SystemEntry& a, const database::SystemEntry& b);

// The entry of `systems` shown as the match of `live`: the equal entry when there is one,
// else the nearest by timings among the `search_distance` neighbours on either side of where
// `live` would go (ties to the lower index). Always a valid index of a non-empty collection.
int FindMatch(const database::Systems& systems, const database::SystemEntry& live,
              std::uint8_t search_distance);

// One pass's measurement into the live profile: timings, Score and the BIOS CRC.
using MeasureLive = std::function<void(database::SystemEntry& live)>;

// Draws the whole screen for the live profile and its match, composed off the display and
// shown at once.
void DrawRealtime(toolkit::Toolkit& toolkit, const database::Systems& systems,
                  const database::SystemEntry& live, int current);

// Runs passes until ESC; keys are looked at between passes only, and other keys are dropped.
// Systems must hold at least two entries; nothing in the database changes.
void RealtimeScreen(toolkit::Toolkit& toolkit, database::Database& database,
                    std::uint8_t search_distance, const MeasureLive& measure);

}  // namespace vx::screens
