/*
 * Turns entries into comma-separated lines and writes them through a replacement file. ExportCsv
 * gathers the header and the lines from CsvLine in one buffer, hands it over in large chunks, and
 * lets Commit put the finished file in place. A failed write ends the loop early and is reported
 * after Commit.
 */
#include "database/csv_export.h"

#include <algorithm>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "database/database_file.h"
#include "database/replacement_file.h"
#include "database/value_conversions.h"

namespace vx::database {

namespace {

constexpr std::size_t kMaxPiece = 255;
constexpr std::size_t kWriteChunk = 18432;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A line end or Ctrl-Z inside a text would break the file's lines.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == 26) c = ' ';
  }
  return text;
}

}  // namespace

// The fields must follow the column order of kCsvHeader. The line is built from four pieces, each
// cut to 255 characters, so it holds at most 1020.
std::string CsvLine(const SystemEntry& entry) {
  std::string first;
  first.reserve(kMaxPiece);
  first += entry.UID();
  first += ',';
  first += Quoted(entry.Name());
  for (const std::int64_t number :
       {std::int64_t{entry.Score}, std::int64_t{entry.usecMemTest}, std::int64_t{entry.usecOpcodes},
        std::int64_t{entry.usecVidMem}, std::int64_t{entry.usecMemEA},
        std::int64_t{entry.usec3DGames}}) {
    first += ',';
    first += FormatDecimal(number);
  }
  first += ',';
  first += entry.CPU();
  first += ',';
  // A speed of 0 leaves the column empty; the commas around it are still written, so later columns
  // keep their places.
  if (entry.CPUspeed != 0) first += FormatCpuSpeed(entry.CPUspeed);
  first += ',';
  first += Quoted(entry.BIOSinfo());
  first += ',';
  first += FormatDecimal(entry.BIOSdate);
  first += ',';
  first += FormatHex(entry.BIOSCRC16, 4);
  first += ',';
  first += VideoSystemName(entry.VideoSystem);
  std::string line = CutTo(first, kMaxPiece);
  for (const std::string* text :
       {&entry.VideoAdapter(), &entry.Description(), &entry.Submitter()}) {
    // The comma and two quotes take three characters, so a text of up to 252 fits whole.
    line += CutTo("," + Quoted(*text), kMaxPiece);
  }
  return OneLine(std::move(line));
}

bool ExportCsv(Database& database, const Systems& collection, std::string_view full_name,
               std::string* why) {
  const std::string name = CutTo(full_name, kMaxFileName);
  LogSink& log = database.log();
  Platform& platform = database.platform();
  auto progress = database.OpenProgressWindow("Exporting to " + name);
  // This case sets no reason in `why`; the caller sees only false and the warning in the log.
  if (name.empty()) {
    log.Log(LogLevel::kWarning, "Export cancelled: no file name was given.");
    return false;
  }
  std::string reason;
  auto replacement = ReplacementFile::Create(platform, name, reason);
  if (!replacement) {
    log.Log(LogLevel::kError, name + " creation failed: " + reason);
    if (why) *why = reason;
    return false;
  }
  std::string pending;
  // The buffer is below 18432 before a line is added, and a line with its end takes at most 1022,
  // so the extra 1024 spares a reallocation.
  pending.reserve(kWriteChunk + 1024);
  pending += kCsvHeader;
  pending += "\r\n";
  for (int i = 0; i < collection.Count() && !replacement->write_failed(); ++i) {
    const SystemEntry& entry = collection.At(i);
    progress->WriteLine(entry.Name());
    pending += CsvLine(entry);
    pending += "\r\n";
    if (pending.size() >= kWriteChunk) {
      replacement->Write(pending);
      pending.clear();
    }
  }
  // Writes the rest that never reached a full chunk; for a short collection this is the whole
  // file, header included.
  replacement->Write(pending);
  if (!replacement->Commit()) {
    log.Log(LogLevel::kError,
            name + " could not be written (disk full or an I/O error); nothing was exported.");
    if (why) *why = kNotWrittenReason;
    return false;
  }
  return true;
}

}  // namespace vx::database
