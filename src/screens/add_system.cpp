#include "screens/add_system.h"

#include "screens/editor.h"
#include "shell/dialogs.h"

namespace vx::screens {

void AddThisSystem(toolkit::Toolkit& toolkit, database::Database& database,
                   const CollectionSources& sources, const CollectionOptions& options) {
  const bool was_changed = database.DatabaseChanged();
  auto entry = database.NewDefaultEntry();
  {
    const auto progress = database.OpenProgressWindow(kDetectingTitle);
    CollectFingerprint(*entry, sources, options, *progress);
  }
  const database::SystemEntry* added = entry.get();
  if (!database.CommitEntry(entry)) {
    shell::MessageBox(toolkit, database.log(), shell::MessageKind::kWarning, kCommitRejectedText);
    return;
  }
  database::Systems& systems = database.systems();
  database.BuildByName();
  if (!EditSystem(toolkit, database, systems, systems.IndexOf(*added), true)) {
    // The very first entry cannot be taken out again; it then stays and still counts as a
    // change, so that the exit offers to save it.
    if (database.DeleteEntry(database::CollectionId::kSystems, systems.IndexOf(*added))) {
      database.SetDatabaseChanged(was_changed);
    }
  }
  database.FreeByName();
}

}  // namespace vx::screens
