/*
 * Reads entries from INI sections into the database and writes a collection back in the same form.
 * On import, ImportDatabase feeds each key to ApplyKey, which fills a pending entry and reports a
 * bit for a required key; when the next section or the end of the file comes, Importer commits the
 * entry if all bits are there. The Importer keeps the counts and the first reason for one file,
 * and ImportWildcard adds up several files. SaveDatabase walks the same key table, so both
 * directions share one set of names, and replaces the old file only after a complete write.
 */
#include "database/database_file.h"

#include <array>

#include "base/numbers.h"
#include "base/text.h"
#include "database/ini_file.h"
#include "database/replacement_file.h"
#include "database/value_conversions.h"

namespace vx::database {

namespace {

// Bits of the keys a section must hold to be committed.
constexpr int kAllRequired = 255;
// Exclusive: 9999 is the largest timing that earns its bit.
constexpr std::uint16_t kMaxTiming = 10000;

// Ties a row of kKeys to the switches in ApplyKey, ValueOf and Written. A new field needs a row
// there and a case in the first two; Written writes it by default.
enum class Field : std::uint8_t {
  kMemTest,
  kOpcodes,
  kVidMem,
  kMemEA,
  k3DGames,
  kScore,
  kCpu,
  kCpuSpeed,
  kBiosInfo,
  kBiosDate,
  kBiosCrc16,
  kVideoSystem,
  kVideoAdapter,
  kName,
  kDescription,
  kSubmitter,
};

// Required keys have distinct bits, 1 to 128, which together make kAllRequired: 1 + 2 + 4 + 8 + 16
// + 32 + 64 + 128 = 255. Optional keys have 0, so their absence cannot hold an entry back.
struct KeyInfo {
  std::string_view key;
  Field field;
  int required_bit;
  std::string_view invalid_message;  // timings only
};

// In the order the keys are written.
constexpr std::array<KeyInfo, 16> kKeys = {{
    {"MemoryTest", Field::kMemTest, 1, "usecMemTest: invalid value"},
    {"OpcodeTest", Field::kOpcodes, 4, "usecOpcodes: invalid value"},
    {"VidramTest", Field::kVidMem, 8, "usecVidMem: invalid value"},
    {"MemEATest", Field::kMemEA, 2, "usecMemEA: invalid value"},
    {"3DGameTest", Field::k3DGames, 16, "usec3DGames: invalid value"},
    {"Score", Field::kScore, 64, {}},
    {"CPU", Field::kCpu, 0, {}},
    {"CPUspeed", Field::kCpuSpeed, 0, {}},
    {"BIOSinfo", Field::kBiosInfo, 0, {}},
    {"BIOSdate", Field::kBiosDate, 0, {}},
    {"BIOSCRC16", Field::kBiosCrc16, 32, {}},
    {"VideoSystem", Field::kVideoSystem, 0, {}},
    {"VideoAdapter", Field::kVideoAdapter, 0, {}},
    {"Machine", Field::kName, 128, {}},
    {"Description", Field::kDescription, 0, {}},
    {"Submitter", Field::kSubmitter, 0, {}},
}};

// Gives ApplyKey one path for the five timings, which share a range check; null tells it to treat
// the field on its own.
std::uint16_t* TimingOf(SystemEntry& entry, Field field) {
  switch (field) {
    case Field::kMemTest:
      return &entry.usecMemTest;
    case Field::kOpcodes:
      return &entry.usecOpcodes;
    case Field::kVidMem:
      return &entry.usecVidMem;
    case Field::kMemEA:
      return &entry.usecMemEA;
    case Field::k3DGames:
      return &entry.usec3DGames;
    default:
      return nullptr;
  }
}

// Stores one value; returns the required bit it earns (0 for none).
int ApplyKey(const KeyInfo& info, std::string_view value, SystemEntry& entry, LogSink& log) {
  if (std::uint16_t* timing = TimingOf(entry, info.field)) {
    *timing = std::uint16_t(ReadDecimal(value));
    // The value is already stored when it fails here, but the bit is withheld. A section whose
    // only MemoryTest is 10000 ends with 254 and is not committed.
    if (*timing < kMaxTiming) return info.required_bit;
    log.Log(LogLevel::kError, info.invalid_message);
    return 0;
  }
  switch (info.field) {
    case Field::kScore:
      entry.Score = ReadDecimal(value);
      break;
    case Field::kCpu:
      entry.SetCPU(value);
      break;
    case Field::kCpuSpeed:
      entry.CPUspeed = ReadCpuSpeed(value);
      break;
    case Field::kBiosInfo:
      entry.SetBIOSinfo(value);
      break;
    case Field::kBiosDate:
      entry.BIOSdate = ReadDecimal(value);
      break;
    case Field::kBiosCrc16:
      entry.BIOSCRC16 = ReadHex16(value);
      break;
    case Field::kVideoSystem:
      // A name that is not recognised leaves the entry's present value alone.
      if (const auto index = ReadVideoSystem(value)) entry.VideoSystem = *index;
      break;
    case Field::kVideoAdapter:
      entry.SetVideoAdapter(value);
      break;
    case Field::kName:
      entry.SetName(value);
      break;
    case Field::kDescription:
      entry.SetDescription(value);
      break;
    case Field::kSubmitter:
      entry.SetSubmitter(value);
      break;
    default:
      break;
  }
  return info.required_bit;
}

// A-Z and a-z alike, inline: the key table is searched for every line of a file.
constexpr char Fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Returns a row of the constant table, or null for an unknown key, which the import then passes
// over. Only letters fold, so "score" finds "Score".
const KeyInfo* FindKey(std::string_view key) {
  for (const KeyInfo& info : kKeys) {
    if (key.size() != info.key.size()) continue;
    std::size_t at = 0;
    while (at < key.size() && Fold(key[at]) == Fold(info.key[at])) ++at;
    if (at == key.size()) return &info;
  }
  return nullptr;
}

// Gathers the outcome of one file. It holds references to the database and the progress sink, so
// both must outlive it.
class Importer {
 public:
  Importer(Database& database, ProgressSink& progress, std::string name)
      : database_(database), log_(database.log()), progress_(progress), name_(std::move(name)) {}

  // Ends one section: the entry is either handed to the database or dropped, and both arguments
  // are cleared for the next. The caller must supply a new entry before calling again.
  void Commit(std::unique_ptr<SystemEntry>& pending, int& required) {
    progress_.WriteLine(pending->Name());
    // An entry that found no memory for itself or a text is not whole.
    const bool room =
        database_.platform().HeapTotalFree() > kImportReserveBytes && pending->accounted();
    // The cut comes before the reason is appended, so a long UID cannot push the reason off the
    // end.
    const std::string message =
        CutTo("Commit of " + pending->UID() + " rejected due to lack of ", 80);
    // Checked apart from memory, so an incomplete section counts as invalid even when there is no
    // room for it.
    if (required != kAllRequired) {
      Reject(result_.invalid, message + "required entries", LogLevel::kWarning);
    }
    if (!room) {
      // An incomplete section was counted just above; counting it as lost too would report it
      // twice.
      if (required == kAllRequired) Lose("no memory left", message + "available RAM");
      database_.SetPartiallyLoaded();
    } else if (required == kAllRequired) {
      // TryCommit empties `pending`, so the UID has to be copied first.
      const std::string uid = pending->UID();
      switch (database_.TryCommit(pending)) {
        case InsertResult::kInserted:
          ++result_.added;
          break;
        case InsertResult::kEqualExists:
          // Only noted, because TryCommit writes this message to the log itself.
          Note(uid + " rejected as a duplicate or redundant entry.");
          ++result_.duplicates;
          break;
        case InsertResult::kFull:
          // The import does not stop here: later sections are still tried, so the lost count
          // covers them as well.
          Lose("the database is full", uid + " rejected; the database is full (" +
                                           FormatDecimal(Systems::kMaxCount) + " systems).");
          break;
        case InsertResult::kNoMemory:
          Lose("no memory left", uid + " rejected; no memory left to grow the database.");
          break;
      }
    }
    pending.reset();
    required = 0;
  }

  // Stands in for the final Commit when reading breaks off. Entries committed earlier stay in the
  // database, and an earlier cause, such as lack of memory, is kept in the summary.
  void ReadFailed() {
    ++result_.read_errors;
    ++result_.lost;  // at least the entry being read
    if (cause_.empty()) cause_ = "a read error";
    Note("Reading " + name_ + " failed part-way.");
    database_.SetPartiallyLoaded(Database::ShortLoad::kReadFailed);
  }

  // The summary: one line, an error when entries are missing.
  ImportResult Finish() {
    const std::string counts = FormatDecimal(result_.added) + " added, " +
                               FormatDecimal(result_.duplicates) + " duplicates, " +
                               FormatDecimal(result_.invalid) + " invalid";
    if (result_.stopped_short()) {
      log_.Log(LogLevel::kError, "Import of " + name_ + " stopped short (" + cause_ +
                                     "): " + counts + ", " + FormatDecimal(result_.lost) +
                                     " lost; saving is refused so that the file keeps them.");
    } else {
      log_.Log(LogLevel::kInformation, "Imported " + name_ + ": " + counts + ".");
    }
    return result_;
  }

  ImportResult& result() { return result_; }

 private:
  // Keeps the first text only, so the reason given to the user is the one that came before the
  // others.
  void Note(std::string text) {
    if (result_.first_reason.empty()) result_.first_reason = std::move(text);
  }
  void Reject(int& count, const std::string& text, LogLevel level) {
    ++count;
    log_.Log(level, text);
    Note(text);
  }
  // Only the first loss is told on its own; the summary counts the rest.
  void Lose(std::string_view cause, const std::string& text) {
    // The old count is tested before it is raised: with three losses, the first is logged and the
    // count ends at 3.
    if (result_.lost++ == 0) log_.Log(LogLevel::kError, text);
    if (cause_.empty()) cause_ = cause;
    Note(text);
    database_.SetPartiallyLoaded();
  }

  Database& database_;
  LogSink& log_;
  ProgressSink& progress_;
  std::string name_;
  std::string cause_;
  ImportResult result_;
};

// Texts are handed out as they are; numbers are formatted into `scratch`.
std::string_view ValueOf(const SystemEntry& entry, Field field, std::string& scratch) {
  switch (field) {
    case Field::kMemTest:
      // The view points into `scratch` and holds until that string is next changed, so a value
      // must be used before the next call.
      return scratch = FormatDecimal(entry.usecMemTest);
    case Field::kOpcodes:
      return scratch = FormatDecimal(entry.usecOpcodes);
    case Field::kVidMem:
      return scratch = FormatDecimal(entry.usecVidMem);
    case Field::kMemEA:
      return scratch = FormatDecimal(entry.usecMemEA);
    case Field::k3DGames:
      return scratch = FormatDecimal(entry.usec3DGames);
    case Field::kScore:
      return scratch = FormatDecimal(entry.Score);
    case Field::kCpu:
      return entry.CPU();
    case Field::kCpuSpeed:
      // The unit is part of the value in this file; the CSV export writes the number alone.
      return scratch = FormatCpuSpeed(entry.CPUspeed) + " MHz";
    case Field::kBiosInfo:
      return entry.BIOSinfo();
    case Field::kBiosDate:
      return scratch = FormatDecimal(entry.BIOSdate);
    case Field::kBiosCrc16:
      return scratch = FormatHex(entry.BIOSCRC16, 4);
    case Field::kVideoSystem:
      return VideoSystemName(entry.VideoSystem);
    case Field::kVideoAdapter:
      return entry.VideoAdapter();
    case Field::kName:
      return entry.Name();
    case Field::kDescription:
      return entry.Description();
    case Field::kSubmitter:
      return entry.Submitter();
  }
  return {};
}

// The fields that can be left out, speed, date and video system, all have required bit 0, so the
// entry can still be committed when it is read back.
bool Written(const SystemEntry& entry, Field field) {
  switch (field) {
    case Field::kCpuSpeed:
      return entry.CPUspeed != 0;
    case Field::kBiosDate:
      return entry.BIOSdate != kDefaultBiosDate;
    // BIOSCRC16 is a required key: an entry saved without it would be dropped by the next
    // import, so it is written even when 0.
    case Field::kVideoSystem:
      return entry.VideoSystem >= 1 && entry.VideoSystem <= 5;
    default:
      return true;
  }
}

}  // namespace

// Sums up the files of a wildcard import. The reason comes from the earliest file that had one.
ImportResult& ImportResult::operator+=(const ImportResult& other) {
  files += other.files;
  not_found += other.not_found;
  unreadable += other.unreadable;
  added += other.added;
  duplicates += other.duplicates;
  invalid += other.invalid;
  lost += other.lost;
  read_errors += other.read_errors;
  if (first_reason.empty()) first_reason = other.first_reason;
  return *this;
}

ImportResult ImportDatabase(Database& database, std::string_view full_name) {
  const std::string name = CutTo(full_name, kMaxFileName);
  LogSink& log = database.log();
  ImportResult result;
  log.Log(LogLevel::kInformation, "Attempting import of " + name);
  auto file = IniFile::Open(database.platform(), name, IniFile::Mode::kRead);
  if (!file) {
    // A file that is there but cannot be opened must not be taken for a missing one, or a
    // later save would replace what it holds.
    const auto attributes = database.platform().FileAttributes(name);
    // Attributes that can be read prove that the name exists. A directory of that name holds no
    // entries to protect, so it is treated as not found.
    if (attributes && !(*attributes & kAttrDirectory)) {
      result.unreadable = 1;
      result.first_reason = name + " exists but could not be read.";
      database.SetPartiallyLoaded(Database::ShortLoad::kReadFailed);
      log.Log(LogLevel::kError, result.first_reason + " Saving is refused so that it is kept.");
    } else {
      // The partial-load mark is not set here, unlike for an unreadable file.
      result.not_found = 1;
      result.first_reason = "Couldn't open INI file: " + name;
      log.Log(LogLevel::kError, result.first_reason);
    }
    return result;
  }
  auto progress = database.OpenProgressWindow("Importing " + name);
  Importer importer(database, *progress, name);
  importer.result().files = 1;
  auto pending = database.NewDefaultEntry();
  int required = 0;
  if (const IniRecord* first = file->ReadNext()) {
    // The first record only names the first entry.
    pending->SetUID(first->Section);
    // Without this the loop would take the first header for a new one and commit the entry before
    // any key was read.
    file->ClearNewSection();
    while (const IniRecord* record = file->ReadNext()) {
      // Tested before the record's key is used, since that key may already belong to the new
      // section; applying it first would change the previous entry.
      if (file->NewSectionSeen()) {
        importer.Commit(pending, required);
        pending = database.NewDefaultEntry();
        pending->SetUID(record->Section);
        file->ClearNewSection();
        log.Log(LogLevel::kInformation, "Found new section header: " + record->Section);
      }
      if (!record->Key.empty()) {
        if (const KeyInfo* info = FindKey(record->Key)) {
          // Combined with OR, so the order of the keys does not matter and a repeated key does not
          // distort the total, as adding would.
          required |= ApplyKey(*info, record->Value, *pending, log);
        }
      }
    }
  }
  // What was read before a read error is whole line by line; the section it cut is not.
  if (file->read_failed()) {
    importer.ReadFailed();
  } else {
    // The last section has no header after it to trigger its commit. A file without any record
    // also arrives here, with `required` at 0, and counts as one invalid entry.
    importer.Commit(pending, required);
  }
  file->Close();
  return importer.Finish();
}

ImportResult ImportWildcard(Database& database, std::string_view text) {
  ImportResult result;
  if (text.empty()) return result;
  // Only an asterisk makes a pattern; other text is taken as the name of a single file.
  if (text.find('*') == std::string_view::npos) return ImportDatabase(database, text);
  const std::size_t slash = text.find_last_of("\\/");
  // The search yields bare names, so the directory is kept with its slash: DATA\*.INI and a match
  // A.INI give DATA\A.INI. Without a slash it stays empty.
  const std::string directory(slash == std::string_view::npos ? std::string_view{}
                                                              : text.substr(0, slash + 1));
  // Collect the matches first, so that importing cannot disturb the search.
  std::vector<std::string> names;
  Platform& platform = database.platform();
  for (auto found = platform.FindFirst(text, kAttrArchive); found; found = platform.FindNext()) {
    // The search may return more than plain files; directories, hidden files and system files are
    // passed over.
    if (found->attributes & (kAttrDirectory | kAttrHidden | kAttrSystem)) continue;
    names.push_back(directory + found->name);
  }
  for (const std::string& name : names) result += ImportDatabase(database, name);
  return result;
}

// Writes to a replacement file first, so a failure at any step before Commit leaves the old file
// in place. A null `unchanged_since` skips the check for other writers. The changed flag and the
// stored signature are not updated here; that is left to the caller after a true result.
bool SaveDatabase(Database& database, const Systems& collection, std::string_view full_name,
                  std::string* why, const FileSignature* unchanged_since) {
  const std::string name = CutTo(full_name, kMaxFileName);
  LogSink& log = database.log();
  Platform& platform = database.platform();
  auto progress = database.OpenProgressWindow("Saving to " + name);
  std::string reason;
  auto replacement = ReplacementFile::Create(platform, name, reason);
  if (!replacement) {
    log.Log(LogLevel::kError, name + " creation failed: " + reason);
    if (why) *why = reason;
    return false;
  }
  // The INI writer works on the replacement's handle, so the replacement must outlive it.
  auto file = IniFile::WriteOnto(platform, replacement->handle());
  if (!file) {
    log.Log(LogLevel::kError, name + " creation failed: no memory for a file buffer.");
    if (why) *why = "no memory is left for a file buffer.";
    return false;
  }
  file->WriteComment("This file contains fingerprinting information about various computers for");
  file->WriteComment("the VELOXTAR benchmark.  Hand-edit at your peril!  If you add new systems,");
  file->WriteComment("please consider sending this file to veloxtar@example.org.");
  std::string scratch;
  // Stops at the first failed write; Close then tells whether the whole text went out.
  for (int i = 0; i < collection.Count() && !file->write_failed(); ++i) {
    const SystemEntry& entry = collection.At(i);
    progress->WriteLine(entry.UID() + ":" + entry.Name());
    log.Log(LogLevel::kInformation,
            "Writing " + entry.UID() + ":" + entry.Name() + ":" + FormatDecimal(entry.Score));
    // The UID is saved only as the section name, which is where ImportDatabase takes it from.
    file->WriteSection(entry.UID());
    for (const KeyInfo& info : kKeys) {
      // The value may lie in `scratch`, which is used again for the next key, so it is written at
      // once.
      if (Written(entry, info.field)) file->WriteKey(info.key, ValueOf(entry, info.field, scratch));
    }
  }
  const bool written = file->Close();
  // The writer goes before the replacement is committed or given up, so nothing still writes
  // through the handle by then.
  file.reset();
  // Looked at again just before the replacement: another program may have saved meanwhile.
  if (written && unchanged_since && ReadFileSignature(platform, name) != *unchanged_since) {
    // Passing false gives up the new text, and the other program's file stays.
    replacement->Commit(false);
    const std::string changed = "another program changed " + name + " while it was being saved.";
    log.Log(LogLevel::kError, name + " was not replaced: " + changed);
    if (why) *why = changed;
    return false;
  }
  // A failed write is passed on as false, so it and a failed replacement end in the same message.
  if (!replacement->Commit(written)) {
    log.Log(LogLevel::kError, name + " could not be written (disk full or an I/O error); the " +
                                  "previous file was kept.");
    if (why) *why = kNotWrittenReason;
    return false;
  }
  return true;
}

}  // namespace vx::database
