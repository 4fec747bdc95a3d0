/*
 * Imports INI files into databases, saves them back and checks entries, result counts, log lines,
 * progress and simulated heap. The central rule is that a save must not destroy what an import
 * failed to take in: a load that stops short marks the database as partially loaded, while a
 * missing file does not. Saves go through a temporary file, so a failed one leaves the previous
 * file in place. Tests that need a clean state build their own platform, log and database, because
 * the partial mark is never cleared and log lines accumulate.
 */
#include "database/database_file.h"

#include "database/file_signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fixture_files.h"

namespace vx::database {
namespace {

using vx::testing::HostFilesPlatform;
using vx::testing::RecordingLog;

// Holds only a reference, so the vector has to outlive every window that is opened with it.
class Progress : public ProgressSink {
 public:
  explicit Progress(std::vector<std::string>& lines) : lines_(lines) {}
  void WriteLine(std::string_view text) override { lines_.emplace_back(text); }

 private:
  std::vector<std::string>& lines_;
};

class DatabaseFileTest : public ::testing::Test {
 protected:
  // Each window the database opens adds its title to one list, and all windows share the other
  // list for their lines. A test can therefore tell whether a window was opened at all, even when
  // nothing was written to it.
  DatabaseFileTest() {
    database.SetProgressWindows([this](std::string_view title) {
      titles.emplace_back(title);
      return std::make_unique<Progress>(progress);
    });
  }
  // The pointers lead to entries the database owns, so they stay usable after the returned map is
  // gone, for as long as the entry itself is kept. If two entries share a UID, the later one in
  // speed order wins.
  std::map<std::string, const SystemEntry*> ByUid() {
    std::map<std::string, const SystemEntry*> entries;
    for (int i = 0; i < database.systems().Count(); ++i) {
      entries[database.systems().At(i).UID()] = &database.systems().At(i);
    }
    return entries;
  }
  // Joins the UIDs in collection order, so one string comparison checks which entries were kept
  // and how they are sorted.
  std::string Uids() {
    std::string uids;
    for (int i = 0; i < database.systems().Count(); ++i) {
      uids += (i ? "," : "") + database.systems().At(i).UID();
    }
    return uids;
  }
  // True means that the file was read, not that anything was added: a file whose only entry is
  // rejected still counts as one file.
  bool Import(const std::string& fixture) {
    CopyFixture(platform, fixture);
    return ImportDatabase(database, fixture).files == 1;
  }

  HostFilesPlatform platform;
  RecordingLog log;
  // Declared after the platform and the log because it is built from them. Members are destroyed
  // in reverse order, so the platform is still there when the database returns its heap.
  Database database{platform, log};
  std::vector<std::string> titles;
  std::vector<std::string> progress;
};

TEST_F(DatabaseFileTest, ImportsEveryFieldOfAFullSection) {
  ASSERT_TRUE(Import("import_two_systems.ini"));
  EXPECT_EQ(Uids(), "UIDB,UIDA") << "speed order, not file order";
  const SystemEntry& a = *ByUid()["UIDA"];
  EXPECT_EQ(a.usecMemTest, 100);
  EXPECT_EQ(a.usecOpcodes, 200);
  EXPECT_EQ(a.usecVidMem, 300);
  EXPECT_EQ(a.usecMemEA, 400);
  EXPECT_EQ(a.usec3DGames, 500);
  EXPECT_EQ(a.Score, 50);
  EXPECT_EQ(a.BIOSCRC16, 0x1EE4);
  EXPECT_EQ(a.Name(), "XT");
  EXPECT_EQ(a.CPU(), "Intel 8088");
  EXPECT_DOUBLE_EQ(a.CPUspeed, 4.77);
  EXPECT_EQ(a.BIOSinfo(), "(C) IBM");
  EXPECT_EQ(a.BIOSdate, 19860509);
  EXPECT_EQ(a.VideoSystem, 2);
  EXPECT_EQ(a.VideoAdapter(), "IBM CGA");
  EXPECT_EQ(a.Description(), "desk");
  EXPECT_EQ(a.Submitter(), "me");
  EXPECT_EQ(ByUid()["UIDB"]->BIOSCRC16, 0x0ABC);
  EXPECT_TRUE(database.DatabaseChanged());
  EXPECT_EQ(titles, std::vector<std::string>{"Importing import_two_systems.ini"});
  // Progress follows the file, where XT comes first, while the collection above lists UIDB ahead
  // of UIDA because it is sorted by speed.
  EXPECT_EQ(progress, (std::vector<std::string>{"XT", "PC"}));
  EXPECT_TRUE(log.Contains(LogLevel::kInformation, "Attempting import of import_two_systems.ini"));
  EXPECT_TRUE(log.Contains(LogLevel::kInformation, "Found new section header: UIDB"));
  EXPECT_EQ(platform.files().open_count(), 0);
}

struct ImportCase {
  const char* fixture;
  const char* uids;  // what ends up in Systems, in speed order
  // Has to list every line above information level, repeats included, because the number of such
  // lines is compared with the size of this list.
  std::vector<std::pair<LogLevel, std::string>> logged;
};

TEST_F(DatabaseFileTest, RejectsWhatTheRulesReject) {
  const ImportCase cases[] = {
      {"import_empty.ini",
       "",
       {{LogLevel::kWarning, "Commit of UID0 rejected due to lack of required entries"}}},
      {"import_lowercase_keys.ini", "low", {}},
      {"import_blank_before_equals.ini",
       "",
       {{LogLevel::kWarning, "Commit of blank rejected due to lack of required entries"}}},
      {"import_timing_limits.ini",
       "T9999,TFIXED,TTEXT,TWRAP",
       {{LogLevel::kError, "usecMemTest: invalid value"},
        {LogLevel::kError, "usecMemTest: invalid value"},
        {LogLevel::kError, "usecMemTest: invalid value"},
        {LogLevel::kWarning, "Commit of T10000 rejected due to lack of required entries"},
        {LogLevel::kWarning, "Commit of TNEG rejected due to lack of required entries"}}},
      {"import_duplicates.ini",
       "FIRST",
       {{LogLevel::kWarning, "SECOND rejected as a duplicate or redundant entry."}}},
      {"import_key_before_section.ini",
       "AFTER",
       {{LogLevel::kWarning, "Commit of   rejected due to lack of required entries"}}},
      {"import_lf_ctrl_z.ini", "LF", {}},
      {"import_no_final_line_end.ini", "LAST", {}},
      {"import_unknown_keys.ini", "UNK", {}},
  };
  // Separate files, log and database for each case keep the entries and the message counts from
  // adding up across cases.
  for (const auto& c : cases) {
    HostFilesPlatform files;
    RecordingLog messages;
    Database fresh(files, messages);
    CopyFixture(files, c.fixture);
    EXPECT_EQ(ImportDatabase(fresh, c.fixture).files, 1);
    std::string uids;
    for (int i = 0; i < fresh.systems().Count(); ++i) {
      uids += (i ? "," : "") + fresh.systems().At(i).UID();
    }
    EXPECT_EQ(uids, c.uids) << c.fixture;
    for (const auto& [level, text] : c.logged) {
      EXPECT_TRUE(messages.Contains(level, text)) << c.fixture << ": " << text;
    }
    // Counts errors as well as warnings. Contains cannot tell one matching line from three, so
    // this total is what notices a missing repeat of the invalid timing message, or a message
    // nobody expected.
    int warnings = 0;
    for (const auto& line : messages.lines) warnings += line.level != LogLevel::kInformation;
    EXPECT_EQ(warnings, int(c.logged.size())) << c.fixture;
  }
}

// One fixture imported into a database of its own.
struct Loaded {
  // The map is filled once, after the import, and points into the database held by the same
  // object. Entries committed later would not show up in it.
  explicit Loaded(const std::string& fixture) {
    CopyFixture(platform, fixture);
    ImportDatabase(database, fixture);
    for (int i = 0; i < database.systems().Count(); ++i) {
      entries[database.systems().At(i).UID()] = &database.systems().At(i);
    }
  }
  // An unknown UID is reported as a failure and answered with a default entry, so the caller's
  // field check can still run instead of following a null pointer. Using find rather than the
  // map's own operator[] avoids inserting an empty pointer for that UID.
  const SystemEntry& operator[](const std::string& uid) {
    static const SystemEntry kMissing(nullptr);
    auto found = entries.find(uid);
    EXPECT_NE(found, entries.end()) << uid;
    return found == entries.end() ? kMissing : *found->second;
  }
  HostFilesPlatform platform;
  RecordingLog log;
  Database database{platform, log};
  std::map<std::string, const SystemEntry*> entries;
};

TEST(DatabaseFileImport, ConvertsValuesAsTheFileFormatSays) {
  // A timing is cut to 16 bits before its range is checked: 65536 becomes 0, which is accepted,
  // while 9999 is the highest value that passes as it is.
  Loaded timings("import_timing_limits.ini");
  EXPECT_EQ(timings["T9999"].usecMemTest, 9999);
  EXPECT_EQ(timings["TFIXED"].usecMemTest, 5) << "a later valid line counts";
  EXPECT_EQ(timings["TTEXT"].usecMemTest, 0) << "not a number reads as 0, a valid timing";
  EXPECT_EQ(timings["TWRAP"].usecMemTest, 0) << "65536 keeps its low 16 bits";

  Loaded crc("import_crc_forms.ini");
  EXPECT_EQ(crc["LOWER"].BIOSCRC16, 0xFFFF);
  EXPECT_EQ(crc["UPPER"].BIOSCRC16, 0x1EE4);
  EXPECT_EQ(crc["DOLLAR"].BIOSCRC16, 0x1EE4);
  EXPECT_EQ(crc["SUFFIX"].BIOSCRC16, 0x1EE4);
  EXPECT_EQ(crc["SUFFIXLOW"].BIOSCRC16, 0x1EE4);
  EXPECT_EQ(crc["EMPTY"].BIOSCRC16, 0);
  EXPECT_EQ(crc["WIDE"].BIOSCRC16, 0x2345);

  Loaded speed("import_cpuspeed.ini");
  EXPECT_DOUBLE_EQ(speed["MHZ"].CPUspeed, 4.77);
  EXPECT_DOUBLE_EQ(speed["PLAIN"].CPUspeed, 4.77);
  EXPECT_DOUBLE_EQ(speed["WORD"].CPUspeed, 0);
  EXPECT_DOUBLE_EQ(speed["EXP"].CPUspeed, 25);

  Loaded video("import_video_system.ini");
  EXPECT_EQ(video["V1"].VideoSystem, 5);
  EXPECT_EQ(video["V2"].VideoSystem, 0) << "no match leaves the field as it was";
  EXPECT_EQ(video["V3"].VideoSystem, 4);

  Loaded twice("import_last_value_wins.ini");
  EXPECT_EQ(twice["TWICE"].Name(), "New");
  EXPECT_EQ(twice["TWICE"].Score, 8);

  Loaded no_date("import_no_bios_date.ini");
  // Without a date in the file the entry keeps the default it was created with, the same value the
  // CSV export shows for an untouched entry.
  EXPECT_EQ(no_date["NODATE"].BIOSdate, 19810812);

  Loaded long_texts("import_long_texts.ini");
  // The limit applies to the whole line: "Machine=" takes 8 of the 255 bytes, which leaves 247 for
  // the name.
  EXPECT_EQ(long_texts[std::string(32, 'L')].Name(), std::string(255 - 8, 'N'))
      << "cut with its 255-byte line";
}

TEST_F(DatabaseFileTest, MissingOrUnreadableFilesAreReported) {
  EXPECT_EQ(ImportDatabase(database, "missing.ini").not_found, 1);
  EXPECT_TRUE(log.Contains(LogLevel::kError, "Couldn't open INI file: missing.ini"));
  // A directory with a matching name is treated as a file that is not there, unlike the pipe in
  // the next test.
  std::filesystem::create_directory(platform.folder() / "folder.ini");
  EXPECT_EQ(ImportDatabase(database, "folder.ini").not_found, 1);
  EXPECT_TRUE(log.Contains(LogLevel::kError, "Couldn't open INI file: folder.ini"));
  EXPECT_TRUE(titles.empty()) << "no progress window for a file that did not open";
  EXPECT_FALSE(database.PartiallyLoaded()) << "a missing file loses nothing";
  EXPECT_EQ(platform.files().open_count(), 0);

  // The name has 200 characters, and the message is expected with 128 of them.
  const std::string long_name(200, 'n');
  ImportDatabase(database, long_name);
  EXPECT_TRUE(log.Contains(LogLevel::kError, "Couldn't open INI file: " + std::string(128, 'n')));
}

// A file that is there but cannot be opened, or whose reading fails part-way, is not a missing
// file: saving over it would lose what it holds.
TEST_F(DatabaseFileTest, AFileThatCannotBeReadMakesTheDatabaseReadOnly) {
  // A named pipe exists but is no ordinary file, so it must count as unreadable and not as
  // missing. A plain blocking open of a pipe without a writer would wait forever, so this also
  // requires the import not to wait for one.
  ASSERT_EQ(::mkfifo((platform.folder() / "pipe.ini").c_str(), 0644), 0);
  const ImportResult unreadable = ImportDatabase(database, "pipe.ini");
  EXPECT_EQ(unreadable.unreadable, 1);
  EXPECT_TRUE(unreadable.stopped_short());
  EXPECT_TRUE(database.PartiallyLoaded());
  EXPECT_TRUE(log.Contains(LogLevel::kError,
                           "pipe.ini exists but could not be read. Saving is refused so that it "
                           "is kept."));

  // The pipe has already marked the fixture's database as partially loaded, and that mark is never
  // cleared, so the read failure needs a new database to show that it sets the mark itself.
  HostFilesPlatform files;
  RecordingLog messages;
  Database fresh(files, messages);
  CopyFixture(files, "import_two_systems.ini");
  // Here the file is found and opened but reading it fails, which is counted under read_errors
  // instead of unreadable.
  files.FailReads(true);
  const ImportResult failed = ImportDatabase(fresh, "import_two_systems.ini");
  EXPECT_EQ(failed.read_errors, 1);
  EXPECT_EQ(fresh.systems().Count(), 0);
  EXPECT_TRUE(fresh.PartiallyLoaded()) << "the rest of the file is not lost by a save";
  EXPECT_EQ(files.files().open_count(), 0);
  int errors = 0;
  for (const auto& line : messages.lines) errors += line.level == LogLevel::kError;
  EXPECT_EQ(errors, 1) << "one summary line";
}

TEST_F(DatabaseFileTest, LittleMemoryLoadsOnlyPartOfTheDatabase) {
  // Each entry costs 120 bytes and the file buffer 18432; with the buffer taken only a few
  // entries fit above the 8000-byte reserve.
  std::string file;
  for (int i = 0; i < 40; ++i) {
    file += "[M" + std::to_string(i) +
            "]\r\nMemoryTest=1\r\nOpcodeTest=1\r\nVidramTest=1\r\n"
            "MemEATest=1\r\n3DGameTest=1\r\nScore=" +
            std::to_string(i) + "\r\nBIOSCRC16=1\r\nMachine=m\r\n";
  }
  platform.PutFile("big.ini", file);
  // The sum is 18432 + 8000 + 1040 + 1200 + 60 = 28732 bytes: the file buffer, the reserve, the
  // pointer array for 256 entries, ten entries and half an entry. The last 60 bytes are too few
  // for an eleventh entry, so M0 to M9 are kept and the other 30 are lost.
  const std::uint32_t start = 18432 + 8000 + (4 * 256 + 16) + 10 * 120 + 60;
  platform.SetHeap(start);
  {
    // The inner scope destroys this database before the last check, which expects the heap to be
    // back at its starting size.
    Database small(platform, log);
    const ImportResult result = ImportDatabase(small, "big.ini");
    EXPECT_TRUE(small.PartiallyLoaded());
    EXPECT_EQ(small.systems().Count(), 10);
    EXPECT_EQ(result.added, 10);
    EXPECT_EQ(result.lost, 30);
    EXPECT_TRUE(
        log.Contains(LogLevel::kError, "Commit of M10 rejected due to lack of available RAM"));
    EXPECT_FALSE(
        log.Contains(LogLevel::kError, "Commit of M39 rejected due to lack of available RAM"))
        << "the later losses are counted, not told one by one";
    EXPECT_TRUE(log.Contains(LogLevel::kError,
                             "Import of big.ini stopped short (no memory left): 10 added, 0 "
                             "duplicates, 0 invalid, 30 lost; saving is refused so that the "
                             "file keeps them."));
    // The file buffer is only borrowed: after the import, nothing but the pointer array and the
    // ten entries may still be charged.
    EXPECT_EQ(platform.HeapTotalFree(), start - CollectionFootprint(small.systems()))
        << "buffer and rejected entries are returned; the kept entries are accounted";
    EXPECT_EQ(ImportDatabase(small, "missing.ini").not_found, 1);
    EXPECT_TRUE(small.PartiallyLoaded()) << "never cleared";
  }
  EXPECT_EQ(platform.HeapTotalFree(), start) << "nothing leaks";
}

// Each entry gets its own Score, so none is refused as a duplicate and every section must end up
// either added or lost. The longer names make the texts need memory too.
std::string ManyEntries(int count) {
  std::string file;
  for (int i = 0; i < count; ++i) {
    file += "[M" + std::to_string(i) +
            "]\r\nMemoryTest=1\r\nOpcodeTest=1\r\nVidramTest=1\r\nMemEATest=1\r\n"
            "3DGameTest=1\r\nScore=" +
            std::to_string(i) + "\r\nBIOSCRC16=1\r\nMachine=a machine of " + std::to_string(i) +
            "\r\n";
  }
  return file;
}

// A heap that refuses every allocation after a number of them, however much is free: an entry,
// a text or the collection's growth can each be the one that finds no memory.
class RefusingHeap : public HostFilesPlatform {
 public:
  void AllowAllocations(int count) { allowed_ = count; }
  bool HeapAllocate(std::uint32_t bytes) override {
    // With a count of 2 the first two requests see 2 and 1 and pass, and the third sees 0 and is
    // refused. The count goes on falling below zero, so later requests are refused as well, until
    // a new count is set.
    if (allowed_-- <= 0) return false;
    return HostFilesPlatform::HeapAllocate(bytes);
  }

 private:
  // Starts at zero, so every request is refused until AllowAllocations is called.
  int allowed_ = 0;
};

TEST(DatabaseFileLosses, EveryShortLoadMakesTheDatabaseReadOnly) {
  constexpr int kEntries = 300;
  for (const int allowed : {0, 1, 2, 5, 40, 257, 300, 600, 900, 100000}) {
    RefusingHeap platform;
    platform.SetHeap(16 << 20);
    platform.PutFile("db.ini", ManyEntries(kEntries));
    RecordingLog log;
    Database database(platform, log);
    // Set only after the database exists, so that the number counts the allocations of the import
    // and not those of the constructor.
    platform.AllowAllocations(allowed);
    const ImportResult result = ImportDatabase(database, "db.ini");
    const bool all = database.systems().Count() == kEntries;
    // The comparison works both ways: a load that lost anything must block saving, and a complete
    // one must leave the database writable.
    EXPECT_EQ(database.PartiallyLoaded(), !all) << allowed;
    EXPECT_EQ(result.stopped_short(), !all) << allowed;
    // With very few allocations the file may not be counted as imported at all, and then there is
    // no sum to check.
    if (result.files == 1) {
      EXPECT_EQ(result.added + result.lost, kEntries) << allowed;
    }
    int errors = 0;
    for (const auto& line : log.lines) errors += line.level == LogLevel::kError;
    EXPECT_LE(errors, 2) << allowed << ": the first loss and the summary, never one per entry";
  }
}

TEST(DatabaseFileLosses, AFullDatabaseKeepsTheRestOfTheFileSafe) {
  HostFilesPlatform platform;
  // The heap is far larger than 16385 entries need, so the limit on the number of entries ends the
  // import and the message names that reason, not memory.
  platform.SetHeap(64 << 20);
  platform.PutFile("db.ini", ManyEntries(Systems::kMaxCount + 5));
  RecordingLog log;
  Database database(platform, log);
  const ImportResult result = ImportDatabase(database, "db.ini");
  EXPECT_EQ(database.systems().Count(), Systems::kMaxCount);
  EXPECT_EQ(result.lost, 5);
  EXPECT_TRUE(database.PartiallyLoaded());
  EXPECT_TRUE(log.Contains(LogLevel::kError,
                           "Import of db.ini stopped short (the database is full): 16380 added, "
                           "0 duplicates, 0 invalid, 5 lost; saving is refused so that the file "
                           "keeps them."));
}

TEST_F(DatabaseFileTest, WildcardImportsMatchingOrdinaryFiles) {
  // The directory sub.ini matches the pattern and must be skipped. The files below add an
  // upper-case extension, which matches, another extension, which does not, and a name with a
  // leading dot, which is left out.
  std::filesystem::create_directories(platform.folder() / "in" / "sub.ini");
  CopyFixture(platform, "import_duplicates.ini", "in/one.ini");
  CopyFixture(platform, "import_lowercase_keys.ini", "in/TWO.INI");
  CopyFixture(platform, "import_cpuspeed.ini", "in/three.txt");
  CopyFixture(platform, "import_no_bios_date.ini", "in/.hidden.ini");
  ImportWildcard(database, "in\\*.ini");
  EXPECT_EQ(Uids(), "low,FIRST");
  EXPECT_TRUE(log.Contains(LogLevel::kInformation, "Attempting import of in\\TWO.INI"));
  EXPECT_TRUE(log.Contains(LogLevel::kInformation, "Attempting import of in\\one.ini"));

  HostFilesPlatform files;
  RecordingLog messages;
  Database here(files, messages);
  CopyFixture(files, "import_no_bios_date.ini", "a.ini");
  ImportWildcard(here, "*.INI");
  EXPECT_EQ(here.systems().Count(), 1) << "without a directory part: the current folder";
  ImportWildcard(here, "nothing*.ini");
  ImportWildcard(here, "");
  // Both lines come from the first import, which announced the file and its one section. The two
  // calls just above added nothing.
  EXPECT_EQ(messages.lines.size(), 2u) << "no match and no text log nothing";
  ImportWildcard(here, "?.ini");
  EXPECT_TRUE(messages.Contains(LogLevel::kError, "Couldn't open INI file: ?.ini"))
      << "a question mark alone makes no pattern";
  // Without an asterisk the text is taken as a plain file name. The same file is already loaded,
  // so its entry comes back as a duplicate.
  ImportWildcard(here, "a.ini");
  EXPECT_TRUE(
      messages.Contains(LogLevel::kWarning, "NODATE rejected as a duplicate or redundant entry."));
}

// Varies the fields with i so that a dozen entries mix set values with defaults: entry 0 has a
// negative Score, no CPU and no speed, while entry 1 has all three set the other way. Scores are 7
// apart, so no two entries collide, and the memory timings stay at or below 9999, the highest that
// an import accepts.
std::unique_ptr<SystemEntry> FullEntry(Database& database, int i) {
  auto entry = database.NewDefaultEntry();
  entry->SetUID("UID" + std::to_string(i));
  entry->usecMemTest = std::uint16_t(100 + i);
  entry->usecMemEA = std::uint16_t(9999 - i);
  entry->usecOpcodes = 3;
  entry->usecVidMem = 0;
  entry->usec3DGames = 4;
  entry->Score = i * 7 - 20;
  entry->SetName("Machine " + std::to_string(i));
  entry->SetCPU(i % 2 ? "Intel 80286" : "");
  entry->CPUspeed = i % 3 ? 4.77 * i : 0;
  entry->VideoSystem = std::uint8_t(i % 6);
  entry->SetVideoAdapter("Adapter, \"quoted\"");
  entry->SetBIOSinfo(i % 2 ? "(C) Copyright \x82\xb0 BIOS" : "");
  entry->BIOSdate = i % 2 ? 19900101 + i : 19810812;
  entry->BIOSCRC16 = std::uint16_t(i % 4 ? 0x0A0B * i : 0);
  // "Description=" is 12 characters, so 243 more fill a 255-byte line exactly. One character more
  // would not survive being read back.
  entry->SetDescription(i == 3 ? std::string(243, 'd') : "desc");
  entry->SetSubmitter("");
  return entry;
}

// The speed is compared with a tolerance because it goes through decimal text on its way to the
// file and back. The other fields must match exactly.
bool SameEntry(const SystemEntry& a, const SystemEntry& b) {
  return a.UID() == b.UID() && a.usecMemTest == b.usecMemTest && a.usecMemEA == b.usecMemEA &&
         a.usecOpcodes == b.usecOpcodes && a.usecVidMem == b.usecVidMem &&
         a.usec3DGames == b.usec3DGames && a.Score == b.Score && a.Name() == b.Name() &&
         a.CPU() == b.CPU() && std::abs(a.CPUspeed - b.CPUspeed) < 1e-9 &&
         a.VideoSystem == b.VideoSystem && a.VideoAdapter() == b.VideoAdapter() &&
         a.BIOSinfo() == b.BIOSinfo() && a.BIOSdate == b.BIOSdate && a.BIOSCRC16 == b.BIOSCRC16 &&
         a.Description() == b.Description() && a.Submitter() == b.Submitter();
}

TEST_F(DatabaseFileTest, SaveWritesTheFormatAndReimportsEveryEntry) {
  for (int i = 0; i < 12; ++i) {
    auto entry = FullEntry(database, i);
    ASSERT_TRUE(database.CommitEntry(entry));
  }
  ASSERT_TRUE(SaveDatabase(database, database.systems(), "db.ini"));
  EXPECT_FALSE(platform.Exists("db.$$$"));
  EXPECT_EQ(titles.back(), "Saving to db.ini");
  EXPECT_EQ(progress.back(),
            database.systems().At(11).UID() + ":" + database.systems().At(11).Name());

  // The reread database has its own platform, so it knows nothing but the bytes of the saved file,
  // and the loop below sees only messages from this import.
  HostFilesPlatform files;
  RecordingLog messages;
  Database reread(files, messages);
  files.PutFile("db.ini", platform.GetFile("db.ini"));
  ASSERT_EQ(ImportDatabase(reread, "db.ini").files, 1);
  for (const auto& line : messages.lines) {
    if (line.level != LogLevel::kInformation) ADD_FAILURE() << line.text;
  }
  // Fatal on purpose, since the loop below indexes both collections by the count of the first.
  ASSERT_EQ(reread.systems().Count(), database.systems().Count());
  for (int i = 0; i < database.systems().Count(); ++i) {
    EXPECT_TRUE(SameEntry(reread.systems().At(i), database.systems().At(i))) << i;
  }
  // Saving again gives the very same bytes.
  ASSERT_TRUE(SaveDatabase(reread, reread.systems(), "again.ini"));
  EXPECT_EQ(files.GetFile("again.ini"), platform.GetFile("db.ini"));
}

// The fields are set in another order than the file lists them, which shows that the writer fixes
// the key order. A zero speed, a zero video system and the default BIOS date get no line, while
// empty texts are written as a single space. The entry with Score -6 comes before the one with
// 100.
TEST_F(DatabaseFileTest, SaveWritesKeysInOrderAndSkipsDefaults) {
  auto entry = database.NewDefaultEntry();
  entry->SetUID("UID1EE4A1B2C");
  entry->usecMemTest = 1;
  entry->usecMemEA = 2;
  entry->usecOpcodes = 3;
  entry->usecVidMem = 4;
  entry->usec3DGames = 5;
  entry->Score = -6;
  entry->CPUspeed = 8;
  entry->BIOSCRC16 = 0xA;
  entry->VideoSystem = 5;
  entry->SetName("PC");
  database.CommitEntry(entry);
  auto plain = database.NewDefaultEntry();
  plain->Score = 100;
  database.CommitEntry(plain);
  ASSERT_TRUE(SaveDatabase(database, database.systems(), "db.ini"));
  const std::string expected =
      ";This file contains fingerprinting information about various computers for\r\n"
      ";the VELOXTAR benchmark.  Hand-edit at your peril!  If you add new systems,\r\n"
      ";please consider sending this file to veloxtar@example.org.\r\n"
      "\r\n[UID1EE4A1B2C]\r\nMemoryTest=1\r\nOpcodeTest=3\r\nVidramTest=4\r\nMemEATest=2\r\n"
      "3DGameTest=5\r\nScore=-6\r\nCPU= \r\nCPUspeed=8 MHz\r\nBIOSinfo= \r\nBIOSCRC16=000A\r\n"
      "VideoSystem=VGA\r\nVideoAdapter= \r\nMachine=PC\r\nDescription= \r\nSubmitter= \r\n"
      "\r\n[UID0]\r\nMemoryTest=0\r\nOpcodeTest=0\r\nVidramTest=0\r\nMemEATest=0\r\n"
      "3DGameTest=0\r\nScore=100\r\nCPU= \r\nBIOSinfo= \r\nBIOSCRC16=0000\r\n"
      "VideoAdapter= \r\nMachine= \r\n"
      "Description= \r\nSubmitter= \r\n"
      "\r\n";
  EXPECT_EQ(platform.GetFile("db.ini"), expected);
  EXPECT_TRUE(log.Contains(LogLevel::kInformation, "Writing UID1EE4A1B2C:PC:-6"));
}

TEST_F(DatabaseFileTest, AFailedSaveKeepsTheOldFile) {
  for (int i = 0; i < 200; ++i) {
    auto entry = FullEntry(database, i);
    database.CommitEntry(entry);
  }
  const std::string old = "[OLD]\r\nkept=yes\r\n";
  // The limits stop the save at once, early in the file, at the size of the file buffer and beyond
  // it. Two hundred entries make a file longer than the largest limit, so each of these saves has
  // to fail.
  for (const std::uint64_t budget : {0ull, 100ull, 18432ull, 30000ull}) {
    platform.PutFile("db.ini", old);
    platform.FailWritesAfter(budget);
    EXPECT_FALSE(SaveDatabase(database, database.systems(), "db.ini")) << budget;
    EXPECT_EQ(platform.GetFile("db.ini"), old) << budget;
    EXPECT_FALSE(platform.Exists("db.$$$")) << "the partial file is removed";
    EXPECT_TRUE(log.Contains(LogLevel::kError,
                             "db.ini could not be written (disk full or an I/O error); the "
                             "previous file was kept."));
    EXPECT_EQ(platform.files().open_count(), 0);
  }
  // Lifts the write limit so that the next failure can come only from the final replacement, after
  // the new file was written in full.
  platform.FailWritesAfter(UINT64_MAX);
  platform.FailReplace(true);
  EXPECT_FALSE(SaveDatabase(database, database.systems(), "db.ini"));
  EXPECT_EQ(platform.GetFile("db.ini"), old);
  platform.FailReplace(false);
  // The same database saves normally once the faults are gone, so the failed attempts cost it
  // nothing.
  EXPECT_TRUE(SaveDatabase(database, database.systems(), "db.ini"));
  EXPECT_NE(platform.GetFile("db.ini"), old);
}

TEST_F(DatabaseFileTest, ASaveThatCannotCreateItsFileSaysSo) {
  auto entry = FullEntry(database, 1);
  database.CommitEntry(entry);
  EXPECT_FALSE(SaveDatabase(database, database.systems(), "no\\such\\folder\\db.ini"));
  EXPECT_TRUE(log.Contains(LogLevel::kError,
                           "no\\such\\folder\\db.ini creation failed: the folder "
                           "no\\such\\folder\\ does not exist."));
  // A save opens its window before it finds that the file cannot be created, unlike an import,
  // which opens none for a file it cannot open.
  EXPECT_EQ(titles.back(), "Saving to no\\such\\folder\\db.ini");
}

// Another program's save that lands between the question and the replacement is kept: the file
// is looked at again just before it is replaced.
TEST_F(DatabaseFileTest, AFileChangedSinceItWasLookedAtIsNotReplaced) {
  auto entry = FullEntry(database, 1);
  database.CommitEntry(entry);
  platform.PutFile("db.ini", "[MINE]\r\n");
  // The signature stands for the file as the user was asked about it. The write that follows makes
  // it stale, so the save must refuse and give its reason through why.
  const FileSignature seen = ReadFileSignature(platform, "db.ini");
  platform.PutFile("db.ini", "[THEIRS]\r\n");
  std::string why;
  EXPECT_FALSE(SaveDatabase(database, database.systems(), "db.ini", &why, &seen));
  EXPECT_EQ(platform.GetFile("db.ini"), "[THEIRS]\r\n");
  EXPECT_FALSE(platform.Exists("db.$$$"));
  EXPECT_EQ(why, "another program changed db.ini while it was being saved.");
  // A signature taken after the other program's write matches the file again, and the same save
  // goes through.
  const FileSignature now = ReadFileSignature(platform, "db.ini");
  EXPECT_TRUE(SaveDatabase(database, database.systems(), "db.ini", &why, &now));
  EXPECT_NE(platform.GetFile("db.ini").find("[UID"), std::string::npos);
}

TEST_F(DatabaseFileTest, AReadOnlyFileIsNotReplaced) {
  auto entry = FullEntry(database, 1);
  database.CommitEntry(entry);
  const std::string old = "[OLD]\r\nkept=yes\r\n";
  platform.PutFile("db.ini", old);
  // Leaves only the owner's read permission. On POSIX systems, renaming over a file needs write
  // access to its folder and not to the file, so the save has to look at the file itself to
  // respect this.
  std::filesystem::permissions(platform.folder() / "db.ini", std::filesystem::perms::owner_read);
  EXPECT_FALSE(SaveDatabase(database, database.systems(), "db.ini"));
  EXPECT_EQ(platform.GetFile("db.ini"), old);
  EXPECT_FALSE(platform.Exists("db.$$$"));
  EXPECT_TRUE(log.Contains(LogLevel::kError, "db.ini creation failed: db.ini is read-only."));
}

}  // namespace
}  // namespace vx::database
