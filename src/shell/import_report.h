// What an import did, told on the screen: after an import the user asked for, always; at
// start-up only when entries were rejected or lost, since saving will not keep them. The log
// keeps the details.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sinks.h"
#include "database/database_file.h"
#include "shell/dialogs.h"
#include "toolkit/toolkit.h"

namespace vx::shell {

struct ImportReport {
  MessageKind kind = MessageKind::kInformation;
  std::vector<std::string> lines;
};

// `name` is what the user typed, or the database file at start-up; `database` is the database
// file, which a short import makes read-only. None when nothing needs saying (a start-up load
// that kept every entry).
std::optional<ImportReport> DescribeImport(const database::ImportResult& result,
                                           std::string_view name, std::string_view database,
                                           bool at_startup);

// Shows the report, if any, in a message box.
void ReportImport(toolkit::Toolkit& toolkit, LogSink& log, const database::ImportResult& result,
                  std::string_view name, std::string_view database, bool at_startup);

}  // namespace vx::shell
