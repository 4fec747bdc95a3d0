/*
 * Cuts an overlong database file name instead of refusing it.
 */
#include "shell/settings.h"

#include "base/text.h"

namespace vx {

void Settings::SetDatabaseFileName(std::string_view name) {
  database_file_name = CutTo(name, kMaxDatabaseFileName);
}

}  // namespace vx
