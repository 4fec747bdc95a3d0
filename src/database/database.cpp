/*
 * Keeps the owning speed-ordered collection and the optional name-ordered view in step. New
 * entries go into Systems alone, so a view that is already built shows them only after BuildByName
 * runs again. Deletion needs both collections, and therefore a built view. Rejections and
 * deletions are told through the log.
 */
#include "database/database.h"

#include <string>

#include "base/numbers.h"

namespace vx::database {

namespace {

class SilentProgress : public ProgressSink {
 public:
  void WriteLine(std::string_view) override {}
};

}  // namespace

Database::Database(Platform& platform, LogSink& log)
    : platform_(platform), log_(log), systems_(&platform, CompareBySpeed, false, 256, 16) {}

// ByName refers into Systems, so it goes first.
Database::~Database() { by_name_.reset(); }

std::unique_ptr<SystemEntry> Database::NewDefaultEntry() {
  return database::NewDefaultEntry(&platform_);
}

// The entry must not be null. The caller's pointer is empty afterwards whatever the result: Insert
// moves the entry out on success, and the reset destroys it otherwise.
InsertResult Database::TryCommit(std::unique_ptr<SystemEntry>& entry) {
  const std::string uid = entry->UID();
  const InsertResult result = systems_.Insert(entry);
  if (result == InsertResult::kInserted) {
    database_changed_ = true;
    return result;
  }
  if (result == InsertResult::kEqualExists) {
    log_.Log(LogLevel::kWarning, uid + " rejected as a duplicate or redundant entry.");
  }
  entry.reset();
  return result;
}

bool Database::CommitEntry(std::unique_ptr<SystemEntry>& entry) {
  if (!entry) {
    log_.Log(LogLevel::kError, "Attempted commit of NIL object!");
    return false;
  }
  // Copied now because TryCommit leaves no entry to ask for its UID.
  const std::string uid = entry->UID();
  switch (TryCommit(entry)) {
    case InsertResult::kInserted:
      return true;
    case InsertResult::kEqualExists:
      // TryCommit has already logged the duplicate, so a message here would repeat it.
      break;
    case InsertResult::kFull:
      log_.Log(LogLevel::kError, uid + " rejected; the database is full (" +
                                     FormatDecimal(Systems::kMaxCount) + " systems).");
      break;
    case InsertResult::kNoMemory:
      log_.Log(LogLevel::kError, uid + " rejected; no memory left to grow the database.");
      break;
  }
  return false;
}

void Database::BuildByName() {
  // Equal keys are allowed here, since two systems may share a name. The new view is built before
  // the old one is released, so for a moment both arrays count on the heap.
  by_name_ = std::make_unique<ByName>(&platform_, CompareByName, true, 256, 16);
  for (int i = 0; i < systems_.Count(); ++i) {
    SystemEntry* entry = &systems_.At(i);
    if (by_name_->Insert(entry) != InsertResult::kInserted) {
      // The loop goes on without this entry, and DeleteEntry will refuse it until a later build
      // takes it in.
      log_.Log(LogLevel::kError, entry->UID() + " could not be added to ByName");
    }
  }
}

void Database::FreeByName() { by_name_.reset(); }

bool Database::DeleteEntry(CollectionId collection, int index) {
  // A view that is not built counts as 0 entries, so deleting through it stops at the next check.
  const int count =
      collection == CollectionId::kSystems ? systems_.Count() : (by_name_ ? by_name_->Count() : 0);
  if (count < 2) {
    log_.Log(LogLevel::kError, "Delete aborted (must have at least one system in the database)");
    return false;
  }
  if (index < 0 || index >= count) {
    log_.Log(LogLevel::kError, "Delete aborted (no system at index " + FormatDecimal(index) + ")");
    return false;
  }
  SystemEntry& entry =
      collection == CollectionId::kSystems ? systems_.At(index) : by_name_->At(index);
  const std::string uid = entry.UID();
  // IndexOf looks for this very object, not merely an equal name. Deleting through Systems also
  // needs the view, as -1 ends the call.
  const int name_index = by_name_ ? by_name_->IndexOf(entry) : -1;
  if (name_index < 0) {
    log_.Log(LogLevel::kError, uid + " not found in ByName?");
    return false;
  }
  // Both places are found before either changes, so a failed delete leaves both as they were.
  const int speed_index = systems_.IndexOf(entry);
  if (speed_index < 0) {
    log_.Log(LogLevel::kError, uid + " not found in Systems?");
    return false;
  }
  // The view lets go first, so that it never refers to a destroyed entry.
  by_name_->Remove(name_index);
  log_.Log(LogLevel::kInformation, uid + " removed from ByName");
  log_.Log(LogLevel::kInformation, "Destroying " + uid + " from Systems...");
  systems_.Remove(speed_index);  // the returned owner destroys the entry here
  database_changed_ = true;
  return true;
}

std::unique_ptr<ProgressSink> Database::OpenProgressWindow(std::string_view title) {
  if (progress_opener_) {
    // An opener that returns null falls through to the silent sink, so callers can use the result
    // without a test.
    if (auto window = progress_opener_(title)) return window;
  }
  return std::make_unique<SilentProgress>();
}

}  // namespace vx::database
