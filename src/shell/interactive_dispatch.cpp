/*
 * Connects menu item numbers to the actions behind them and carries out the database items:
 * import, save and export. Each action gets the Session, through which it reaches the toolkit, the
 * log, the settings and the database. Dispatch looks an action up and runs it, and an unknown
 * number ends in a warning box. Saving is the guarded path: RunSave turns away databases that must
 * not be written, then SaveAndReport compares the file on disk with the one loaded before
 * replacing it.
 */
#include "shell/interactive_dispatch.h"

#include "base/numbers.h"
#include "base/text.h"
#include "database/csv_export.h"
#include "database/database_file.h"
#include "shell/dialogs.h"
#include "shell/import_report.h"
#include "shell/info_screens.h"
#include "shell/main_menu.h"
#include "shell/screen_items.h"

namespace vx::shell {

void RefuseItem(Session& session, std::string_view text) {
  MessageBox(session.toolkit, session.log, MessageKind::kWarning, text);
}

std::string NotImplementedText(std::uint8_t id) {
  return "Somehow you managed to find non-implemented menu #" + FormatDecimal(id) + "!";
}

// Wraps an action so that the by-name index exists while it runs. The action is moved into the
// returned function, which can therefore be kept and called many times.
ItemAction WithByName(ItemAction action) {
  return [action = std::move(action)](Session& session) {
    database::Database& database = session.database;
    // The answer is kept from before the action, so that build and free stay paired even if the
    // action changes the number of systems.
    const bool built = database.systems().Count() > 0;
    if (built) database.BuildByName();
    action(session);
    if (built) database.FreeByName();
  };
}

void DispatchTable::Dispatch(Session& session, std::uint8_t id) const {
  // Leaving needs no action here, so it returns before the lookup and is not mistaken for a
  // missing item.
  if (id == IdOf(MenuItemId::kLeave)) return;
  const auto found = entries_.find(id);
  // An entry can exist with an empty function; calling that would throw, so it is treated like an
  // unknown number.
  if (found == entries_.end() || !found->second) {
    RefuseItem(session, NotImplementedText(id));
    return;
  }
  found->second(session);
}

void RunMessageConsole(Session& session) {
  session.log.ShowConsole();
  session.toolkit.HideCursor();
  // The wait must lie between showing and hiding, or the console would vanish before it could be
  // read.
  session.toolkit.ReadKey();
  session.log.HideConsole();
}

void RunImport(Session& session) {
  const std::string answer = AskFilename(session.toolkit, kImportPrompt);
  // Esc and an empty field both give an empty answer, so either one cancels the import without a
  // message.
  if (answer.empty()) return;
  const database::ImportResult result = database::ImportWildcard(session.database, answer);
  ReportImport(session.toolkit, session.log, result, answer, session.settings.database_file_name,
               false);
}

std::string ChangedOnDiskQuestion(std::string_view name) {
  return std::string(name) + " was changed since it was loaded; replace it?";
}

bool SaveAndReport(Session& session) {
  const std::string& name = session.settings.database_file_name;
  database::Database& database = session.database;
  // Someone else's changes are never replaced without asking, neither those made before the
  // save nor those made while it writes.
  const database::FileSignature on_disk = database::ReadFileSignature(session.platform, name);
  if (on_disk != database.file_signature() &&
      !AskYesNo(session.toolkit, ChangedOnDiskQuestion(name))) {
    MessageBox(session.toolkit, session.log, MessageKind::kWarning,
               "Not saved; " + name + " was left as it was.");
    return false;
  }
  std::string why;
  // The memory state is updated only after a successful save, so a failed one leaves the database
  // marked as it was and the user can try again.
  if (database::SaveDatabase(database, database.systems(), name, &why, &on_disk)) {
    database.SetDatabaseChanged(false);
    // The save itself altered the file, so its new signature is taken over; with the old one, the
    // next save would ask about the program's own change.
    database.SetFileSignature(database::ReadFileSignature(session.platform, name));
    return true;
  }
  // The old file is still there; say so, and why, since the log alone is out of sight.
  MessageBox(session.toolkit, session.log, MessageKind::kError,
             std::vector<std::string>{"Saving failed; " + name + " was left as it was.",
                                      "Reason: " + why});
  return false;
}

bool RunSave(Session& session) {
  // Saving a partly loaded database would replace the full file with the part in memory, so it is
  // refused before anything else is looked at. The reason for the short load only selects the
  // wording.
  if (session.database.PartiallyLoaded()) {
    const bool unread = session.database.short_load() == database::Database::ShortLoad::kReadFailed;
    RefuseItem(session, unread ? kUnreadableText : kReadOnlyText);
    return false;
  }
  if (session.database.systems().Count() == 0) {
    RefuseItem(session, kEmptySaveText);
    return false;
  }
  // True comes back only when the file was written; a refusal, a "No" and a failure all give
  // false.
  return SaveAndReport(session);
}

void RunExport(Session& session) {
  if (session.database.systems().Count() == 0) {
    RefuseItem(session, kEmptyExportText);
    return;
  }
  const std::string answer = AskFilename(session.toolkit, kExportPrompt);
  // An empty answer is a cancel, which the export logs itself; a real failure is shown.
  std::string why;
  // The export runs even for an empty answer so that the cancel gets logged; the second test only
  // keeps the error box away.
  if (!database::ExportCsv(session.database, session.database.systems(), answer, &why) &&
      !answer.empty()) {
    MessageBox(session.toolkit, session.log, MessageKind::kError,
               std::vector<std::string>{"Export failed; nothing was written to " + answer + ".",
                                        "Reason: " + why});
  }
}

// The leave item has no entry because Dispatch handles it before looking anything up. A new menu
// item needs an entry here or in AddScreenItems, or choosing it brings up the non-implemented
// warning.
DispatchTable StandardDispatch() {
  DispatchTable table;
  table.Add(IdOf(MenuItemId::kIntroduction),
            [](Session& session) { ShowIntroduction(session.toolkit); });
  table.Add(IdOf(MenuItemId::kSetup), [](Session& session) { ShowSetup(session.toolkit); });
  table.Add(IdOf(MenuItemId::kMessageConsole), RunMessageConsole);
  table.Add(IdOf(MenuItemId::kAbout),
            [](Session& session) { ShowAbout(session.toolkit, session.database.systems()); });
  table.Add(IdOf(MenuItemId::kImportResults), RunImport);
  table.Add(IdOf(MenuItemId::kSaveDatabase), [](Session& session) { RunSave(session); });
  table.Add(IdOf(MenuItemId::kExportCsv), RunExport);
  AddScreenItems(table);
  return table;
}

}  // namespace vx::shell
