// The database file: importing one file or every file matching a pattern into Systems, and
// saving Systems back. Import is tolerant: a bad section is logged and dropped and the rest of
// the file goes on loading.
#pragma once

#include <string>
#include <string_view>

#include "database/collection.h"
#include "database/database.h"

namespace vx::database {

inline constexpr std::size_t kMaxFileName = 128;
// Entries are committed only while the heap keeps more than this free.
inline constexpr std::uint32_t kImportReserveBytes = 8000;

// Reads one file into Systems. False when the file could not be opened.
bool ImportDatabase(Database& database, std::string_view name);

// One file, or every ordinary file matching the pattern when the text contains "*".
void ImportWildcard(Database& database, std::string_view text);

// Writes the collection to the file. The new contents go to a file beside it that replaces the
// old one only when every byte is written, so a failure keeps the old file. False on failure.
// BIOSCRC16 is written even when 0, since an entry without it would not load again.
bool SaveDatabase(Database& database, const Systems& collection, std::string_view name);

// The file beside `name` that a new version is written to before it replaces `name`.
std::string TemporaryNameFor(std::string_view name);

}  // namespace vx::database
