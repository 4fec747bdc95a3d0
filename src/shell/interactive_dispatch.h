// The main loop's dispatch: a table from menu item id to the action that carries the item
// out, each action checking its own precondition and refusing with a warning box. An id
// without an entry answers that the item is not implemented.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "shell/interactive_session.h"

namespace vx::shell {

using ItemAction = std::function<void(Session& session)>;

class DispatchTable {
 public:
  // A later entry for the same id replaces the earlier one.
  void Add(std::uint8_t id, ItemAction action) { entries_[id] = std::move(action); }
  bool Has(std::uint8_t id) const { return entries_.contains(id); }

  // Id 0 does nothing; an id without an entry shows the not-implemented warning.
  void Dispatch(Session& session, std::uint8_t id) const;

 private:
  std::map<std::uint8_t, ItemAction> entries_;
};

// The action with the name-ordered view around it: built before (when Systems holds an entry,
// since an empty view is never built) and freed after, as the screens that may edit or delete
// need it.
ItemAction WithByName(ItemAction action);

// "Somehow you managed to find non-implemented menu #" + id + "!"
std::string NotImplementedText(std::uint8_t id);

inline constexpr std::string_view kImportPrompt = "Enter the path+file to import.  Wildcards ok.";
inline constexpr std::string_view kExportPrompt = "Enter the path+file to export to a .CSV file.";
inline constexpr std::string_view kReadOnlyText =
    "Database read-only; only partially loaded due to lack of RAM.";
inline constexpr std::string_view kUnreadableText =
    "Database read-only; it could not be read whole.";
inline constexpr std::string_view kEmptySaveText =
    "Cannot save an empty database.  Add a system first?";
inline constexpr std::string_view kEmptyExportText =
    "Cannot export an empty database.  Add a system first?";

// Every item: Introduction, Setup, Message Console, About, Import, Save and the CSV export,
// and the database screens with Add this system.
DispatchTable StandardDispatch();

// The single actions, for tables put together differently.
void RunMessageConsole(Session& session);
void RunImport(Session& session);
// True when the database was written; only then does it count as unchanged.
bool RunSave(Session& session);
void RunExport(Session& session);

// Saves Systems to the database file, asking first when the file changed since it was loaded
// or saved; on failure the user is told and the flag stays set.
bool SaveAndReport(Session& session);
std::string ChangedOnDiskQuestion(std::string_view name);

}  // namespace vx::shell
