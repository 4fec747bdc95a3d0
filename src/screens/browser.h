// The system browser: the database in name or speed order with every field of the current
// entry, jumps by first letter, delete with a confirmation, and the editor on Enter.
#pragma once

#include <string>
#include <string_view>

#include "database/database.h"
#include "screens/entry_list.h"
#include "toolkit/toolkit.h"

namespace vx::screens {

inline constexpr std::string_view kBrowserDetailTitle = "System Details:";
inline constexpr std::string_view kDeleteRefusedText =
    "Delete aborted (must have at least one system in the database)";
inline constexpr std::string_view kDeleteFailedText =
    "The system could not be deleted; the database was left as it was.";

// "Browse using movement keys │ Letter/Number=jumps │ DEL to delete │ ENTER to edit"
std::string BrowserHint();

// The entry after `selected` whose name starts with the key's character (letters a-z taken
// in upper case, digits as they are), wrapping round to the start; `selected` when none does.
int JumpByFirstCharacter(const EntryList& list, int selected, char typed);

void DrawBrowser(toolkit::Toolkit& toolkit, const EntryList& list, int selected);

// Runs until ESC on a collection of at least one entry. ByName must exist, since a delete
// removes the entry from both collections.
void BrowseSystems(toolkit::Toolkit& toolkit, database::Database& database, const EntryList& list);

}  // namespace vx::screens
