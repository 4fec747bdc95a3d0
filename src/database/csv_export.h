// The database as a comma-separated file for spreadsheets: a header line, then one line per
// entry in collection order. Texts are quoted without escaping, exactly as the format has it.
#pragma once

#include <string>
#include <string_view>

#include "database/collection.h"
#include "database/database.h"

namespace vx::database {

inline constexpr std::string_view kCsvHeader =
    "UID,Name,Score,usecMemTest,usecOpcodes,usecVidMem,usecMemEA,usec3DGames,"
    "CPU,MHz,BIOS Info,BIOS Date,BIOS CRC16,Video Subsystem,Video Adapter,Description,Submitter";

// One entry's line, without the line end.
std::string CsvLine(const SystemEntry& entry);

// Writes the file beside the target and replaces the target only when it is complete. False
// (with an error logged, and the reason in `why` when given) when it could not be created or
// written.
bool ExportCsv(Database& database, const Systems& collection, std::string_view name,
               std::string* why = nullptr);

}  // namespace vx::database
