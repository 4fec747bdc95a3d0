/*
 * Turns the counts of an import into a severity and a few sentences, and shows them in a message
 * box. The wording is kept apart from the showing, so DescribeImport can be used without a screen.
 * Its cases are tested from worst to mildest, and an absent report means that no box opens.
 */
#include "shell/import_report.h"

#include "base/numbers.h"

namespace vx::shell {

namespace {

std::string Entries(int count) {
  return FormatDecimal(count) + (count == 1 ? " entry" : " entries");
}

}  // namespace

std::optional<ImportReport> DescribeImport(const database::ImportResult& result,
                                           std::string_view name, std::string_view database,
                                           bool at_startup) {
  const std::string file(name);
  // Duplicates and invalid entries count together as rejected; lost entries are counted apart and
  // appear only in the report of a short load.
  const int rejected = result.duplicates + result.invalid;
  ImportReport report;
  // This must be tested first, so that a short load is an error at start-up too, even with nothing
  // rejected.
  if (result.stopped_short()) {
    report.kind = MessageKind::kError;
    report.lines.push_back(at_startup ? file + " was only partly loaded; it will not be saved over."
                                      : file + " was only partly loaded; " + std::string(database) +
                                            " is read-only from now on.");
    report.lines.push_back(Entries(result.added) + " loaded, " + FormatDecimal(result.lost) +
                           " lost, " + FormatDecimal(rejected) + " rejected.");
  } else if (at_startup) {
    // A clean start-up load ends here without a report, so the program starts without a box to
    // dismiss.
    if (rejected == 0) return std::nullopt;
    report.kind = MessageKind::kWarning;
    report.lines.push_back(Entries(rejected) + " of " + file +
                           " were rejected; saving will not keep them.");
  } else if (result.files == 0) {
    report.kind = result.not_found > 0 ? MessageKind::kError : MessageKind::kWarning;
    report.lines.push_back(result.not_found > 0 ? "Couldn't open INI file: " + file
                                                : "No file matches " + file + ".");
    // With no file read there are no entry counts to tell, so the line about the first reason is
    // passed over.
    return report;
  } else {
    report.kind = rejected > 0 ? MessageKind::kWarning : MessageKind::kInformation;
    // With 5 added, 2 duplicates and 1 invalid this reads "5 entries added; 2 rejected as
    // duplicates, 1 as invalid." and the kind is a warning.
    report.lines.push_back(Entries(result.added) + " added; " + FormatDecimal(result.duplicates) +
                           " rejected as duplicates, " + FormatDecimal(result.invalid) +
                           " as invalid.");
  }
  if (!result.first_reason.empty() && (rejected > 0 || result.stopped_short())) {
    report.lines.push_back("First: " + result.first_reason);
  }
  return report;
}

void ReportImport(toolkit::Toolkit& toolkit, LogSink& log, const database::ImportResult& result,
                  std::string_view name, std::string_view database, bool at_startup) {
  if (const auto report = DescribeImport(result, name, database, at_startup)) {
    MessageBox(toolkit, log, report->kind, report->lines);
  }
}

}  // namespace vx::shell
