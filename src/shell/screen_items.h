// The menu items that open the database screens and add this system (7 to 11), each with
// its precondition and the warning it refuses with.
#pragma once

#include <string_view>

#include "bench/engine.h"
#include "screens/realtime.h"
#include "shell/interactive_dispatch.h"

namespace vx::shell {

inline constexpr std::string_view kNeedTwoEntriesText =
    "Need more than one database entry for this to be useful.";
inline constexpr std::string_view kEmptyBrowseText =
    "Cannot browse an empty database!  Add a system first?";
inline constexpr std::string_view kNoBenchText = "The benchmark code could not be loaded.";
inline constexpr std::string_view kNoMemoryForByNameText =
    "Not enough memory to list the systems by name.";
inline constexpr std::uint16_t kRealtimeToneHz = 14000;

// One realtime pass's measurement: the click's tone around the five tests, the quick Score and
// the machine's BIOS CRC.
screens::MeasureLive LiveMeasurement(bench::Bench& bench, bool sound, std::uint16_t bios_crc16);

void RunRealtime(Session& session);
void RunAddThisSystem(Session& session);
// These three expect ByName to be built around them.
void RunCompare(Session& session);
void RunBrowseByName(Session& session);
void RunBrowseBySpeed(Session& session);

// Adds items 7, 8, 9, 10 and 11 to the table.
void AddScreenItems(DispatchTable& table);

}  // namespace vx::shell
