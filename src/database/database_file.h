// The database file: importing one file or every file matching a pattern into Systems, and
// saving Systems back. Import is tolerant: a bad section is logged and dropped and the rest of
// the file goes on loading.
#pragma once

#include <string>
#include <string_view>

#include "database/collection.h"
#include "database/database.h"
#include "database/file_signature.h"

namespace vx::database {

inline constexpr std::size_t kMaxFileName = 128;
// Entries are committed only while the heap keeps more than this free.
inline constexpr std::uint32_t kImportReserveBytes = 8000;

// What one import (or every file of a pattern) did.
struct ImportResult {
  int files = 0;       // files opened
  int not_found = 0;   // names that named nothing
  int unreadable = 0;  // files that exist but could not be opened
  int added = 0;
  int duplicates = 0;
  int invalid = 0;           // sections lacking a required key or holding a bad timing
  int lost = 0;              // entries dropped for lack of memory or room, or after a read error
  int read_errors = 0;       // files whose reading failed part-way
  std::string first_reason;  // why the first entry was rejected or lost

  // Entries of the file(s) are missing from the database: it must not be saved over them.
  bool stopped_short() const { return lost > 0 || read_errors > 0 || unreadable > 0; }
  ImportResult& operator+=(const ImportResult& other);
};

// Reads one file into Systems. Whatever stops it short (no memory for an entry, a text or the
// collection, a full collection, a file that exists but cannot be opened or read) sets
// PartiallyLoaded and is logged once, with the counts.
ImportResult ImportDatabase(Database& database, std::string_view name);

// One file, or every ordinary file matching the pattern when the text contains "*".
ImportResult ImportWildcard(Database& database, std::string_view text);

// Writes the collection to the file through a replacement, so a failure keeps the old file.
// False on failure, with the reason logged and, when `why` is given, put there for the user.
// With `unchanged_since`, the file is replaced only while it still is as that signature says,
// so that another program's save in the meantime is kept. BIOSCRC16 is written even when 0,
// since an entry without it would not load again.
bool SaveDatabase(Database& database, const Systems& collection, std::string_view name,
                  std::string* why = nullptr, const FileSignature* unchanged_since = nullptr);

}  // namespace vx::database
