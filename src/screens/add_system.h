// Add this system: fingerprints the running machine, commits the new entry and opens it in the
// editor; a cancelled edit takes the entry out again and leaves the database as it was.
#pragma once

#include <string_view>

#include "database/database.h"
#include "fingerprint/collection.h"
#include "toolkit/toolkit.h"

namespace vx::screens {

inline constexpr std::string_view kDetectingTitle = "Detecting System";
inline constexpr std::string_view kCommitRejectedText =
    "System commit was rejected; is it already in the database?";

void AddThisSystem(toolkit::Toolkit& toolkit, database::Database& database,
                   const CollectionSources& sources, const CollectionOptions& options);

}  // namespace vx::screens
