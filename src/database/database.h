// The in-memory database: the owning, speed-ordered Systems collection, the name-ordered ByName
// view built around the screens that need it, and the two state flags. Every message goes to
// the log; long operations report their steps to a progress window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/sinks.h"
#include "database/collection.h"
#include "database/file_signature.h"
#include "database/system_entry.h"
#include "platform/platform.h"

namespace vx::database {

enum class CollectionId : std::uint8_t { kSystems, kByName };

// Opens a progress window with a title; the window closes when the sink is destroyed.
using ProgressWindowOpener = std::function<std::unique_ptr<ProgressSink>(std::string_view title)>;

class Database {
 public:
  // Creates the empty Systems collection (capacity 256, step 16, equal entries rejected).
  Database(Platform& platform, LogSink& log);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Platform& platform() { return platform_; }
  LogSink& log() { return log_; }

  Systems& systems() { return systems_; }
  const Systems& systems() const { return systems_; }
  // None unless built.
  ByName* by_name() { return by_name_.get(); }

  // A new entry with the defaults, accounted on this database's heap.
  std::unique_ptr<SystemEntry> NewDefaultEntry();

  // Inserts the entry into Systems in speed order. A rejected entry is destroyed and the
  // reference emptied. True when the entry went in.
  bool CommitEntry(std::unique_ptr<SystemEntry>& entry);
  // The same, saying why an entry stayed out; only a duplicate is logged, so that an import
  // that runs out of room can report its losses once.
  InsertResult TryCommit(std::unique_ptr<SystemEntry>& entry);

  void BuildByName();
  void FreeByName();

  // Removes the entry at `index` of the named collection from both collections and destroys
  // it; never empties the database. True when an entry was removed.
  bool DeleteEntry(CollectionId collection, int index);

  bool DatabaseChanged() const { return database_changed_; }
  void SetDatabaseChanged(bool changed) { database_changed_ = changed; }
  // Why a load stopped short; the first cause is kept.
  enum class ShortLoad : std::uint8_t { kNone, kNoMemory, kReadFailed };
  bool PartiallyLoaded() const { return short_load_ != ShortLoad::kNone; }
  ShortLoad short_load() const { return short_load_; }
  void SetPartiallyLoaded(ShortLoad why = ShortLoad::kNoMemory) {
    if (short_load_ == ShortLoad::kNone) short_load_ = why;
  }

  // The database file as it was when last loaded or saved.
  const FileSignature& file_signature() const { return file_signature_; }
  void SetFileSignature(const FileSignature& signature) { file_signature_ = signature; }

  void SetProgressWindows(ProgressWindowOpener opener) { progress_opener_ = std::move(opener); }
  // A progress window; a sink that drops its lines when no opener was given.
  std::unique_ptr<ProgressSink> OpenProgressWindow(std::string_view title);

 private:
  Platform& platform_;
  LogSink& log_;
  Systems systems_;
  std::unique_ptr<ByName> by_name_;
  bool database_changed_ = false;
  ShortLoad short_load_ = ShortLoad::kNone;
  FileSignature file_signature_;
  ProgressWindowOpener progress_opener_;
};

}  // namespace vx::database
