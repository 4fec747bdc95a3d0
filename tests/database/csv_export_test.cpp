/*
 * Exports small databases to CSV and compares the result byte for byte, from the header and the
 * quoting of single lines to the order of the entries. The fixture joins a database to a platform
 * that keeps real files and a log that records messages, so a failed export can be checked by its
 * message, by what is left on disk and by the number of open files.
 */
#include "database/csv_export.h"

#include <gtest/gtest.h>

#include "support/host_files_platform.h"

namespace vx::database {
namespace {

using vx::testing::HostFilesPlatform;
using vx::testing::RecordingLog;

class CsvExportTest : public ::testing::Test {
 protected:
  // The reference is taken before the commit because the database then owns the object, and
  // callers go on filling it in. The score has to differ between calls: an entry refused as a
  // duplicate is destroyed, and the reference would dangle.
  SystemEntry& Add(std::int32_t score) {
    auto entry = database.NewDefaultEntry();
    entry->Score = score;
    SystemEntry& kept = *entry;
    database.CommitEntry(entry);
    return kept;
  }
  HostFilesPlatform platform;
  RecordingLog log;
  Database database{platform, log};
};

TEST_F(CsvExportTest, WritesTheHeaderAndOneLinePerEntry) {
  SystemEntry& entry = Add(812);
  entry.SetUID("UID1EE4");
  entry.SetName("IBM PC/XT, 5160");
  entry.usecMemTest = 1;
  entry.usecOpcodes = 2;
  entry.usecVidMem = 3;
  entry.usecMemEA = 4;
  entry.usec3DGames = 5;
  entry.SetCPU("Intel 8088");
  entry.CPUspeed = 4.77;
  // Quotes inside a text are written as they stand, neither doubled nor escaped, and the expected
  // line below depends on that.
  entry.SetBIOSinfo("(C) \"IBM\" 1986");
  entry.BIOSdate = 19860509;
  entry.BIOSCRC16 = 0x1EE4;
  entry.VideoSystem = 2;
  entry.SetVideoAdapter("IBM CGA");
  entry.SetSubmitter("me");
  ASSERT_TRUE(ExportCsv(database, database.systems(), "out.csv"));
  EXPECT_EQ(platform.GetFile("out.csv"),
            "UID,Name,Score,usecMemTest,usecOpcodes,usecVidMem,usecMemEA,usec3DGames,CPU,MHz,"
            "BIOS Info,BIOS Date,BIOS CRC16,Video Subsystem,Video Adapter,Description,Submitter\r\n"
            "UID1EE4,\"IBM PC/XT, 5160\",812,1,2,3,4,5,Intel 8088,4.77,\"(C) \"IBM\" 1986\","
            "19860509,1EE4,CGA,\"IBM CGA\",\" \",\"me\"\r\n");
  EXPECT_FALSE(platform.Exists("out.$$$"));
}

struct LineCase {
  const char* what;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*set)(SystemEntry&);
  const char* line;
};

TEST(CsvLine, FollowsTheColumnRules) {
  const LineCase cases[] = {
      {"defaults", [](SystemEntry&) {},
       "UID0,\" \",0,0,0,0,0,0, ,,\" \",19810812,0000,,\" \",\" \",\" \""},
      {"a comma in CPU adds a column", [](SystemEntry& e) { e.SetCPU("386,DX"); },
       "UID0,\" \",0,0,0,0,0,0,386,DX,,\" \",19810812,0000,,\" \",\" \",\" \""},
      {"video system names", [](SystemEntry& e) { e.VideoSystem = 5; },
       "UID0,\" \",0,0,0,0,0,0, ,,\" \",19810812,0000,VGA,\" \",\" \",\" \""},
      {"negative Score, whole MHz",
       [](SystemEntry& e) {
         e.Score = -3;
         e.CPUspeed = 8;
       },
       "UID0,\" \",-3,0,0,0,0,0, ,8,\" \",19810812,0000,,\" \",\" \",\" \""},
  };
  // A new entry for each case keeps one case's changes out of the next, so a line differs from the
  // defaults only where its own setter touched it.
  for (const auto& c : cases) {
    SystemEntry entry(nullptr);
    c.set(entry);
    EXPECT_EQ(CsvLine(entry), c.line) << c.what;
  }
}

// A piece holds at most 255 characters. The first spends 6 on the UID, comma and opening quote,
// leaving room for 249 of the 255 n's, so the columns from Score to the video system are lost. The
// description's piece is a comma, a quote and 253 d's, without its closing quote.
TEST(CsvLine, CutsEachPieceAt255) {
  SystemEntry entry(nullptr);
  entry.SetName(std::string(255, 'n'));
  entry.SetDescription(std::string(255, 'd'));
  const std::string line = CsvLine(entry);
  const std::string first = "UID0,\"" + std::string(255, 'n') + "\",0,0";
  EXPECT_EQ(line.substr(0, 255), first.substr(0, 255));
  EXPECT_EQ(line.substr(255), ",\" \"," + ("\"" + std::string(255, 'd')).substr(0, 254) + ",\" \"");
}

TEST_F(CsvExportTest, AFileThatCannotBeWrittenLeavesNothingBehind) {
  Add(1);
  platform.PutFile("out.csv", "previous");
  EXPECT_FALSE(ExportCsv(database, database.systems(), "no\\such\\dir\\out.csv"));
  EXPECT_TRUE(log.Contains(LogLevel::kError,
                           "no\\such\\dir\\out.csv creation failed: the folder no\\such\\dir\\ "
                           "does not exist."));

  // The header alone is longer than 10 characters, so writing fails before any entry is complete.
  // The earlier content must survive and the temporary file must be gone.
  platform.FailWritesAfter(10);
  EXPECT_FALSE(ExportCsv(database, database.systems(), "out.csv"));
  EXPECT_TRUE(log.Contains(LogLevel::kError,
                           "out.csv could not be written (disk full or an I/O error); nothing was "
                           "exported."));
  EXPECT_EQ(platform.GetFile("out.csv"), "previous");
  EXPECT_FALSE(platform.Exists("out.$$$"));

  EXPECT_FALSE(ExportCsv(database, database.systems(), ""));
  EXPECT_TRUE(log.Contains(LogLevel::kWarning, "Export cancelled: no file name was given."));
  EXPECT_EQ(platform.files().open_count(), 0);
}

TEST_F(CsvExportTest, ListsEntriesInSpeedOrderWithProgress) {
  // Committed out of order on purpose: the scores 10, 20 and 30 decide the order of both the
  // progress lines and the file.
  Add(30).SetName("third");
  Add(10).SetName("first");
  Add(20).SetName("second");
  std::vector<std::string> titles;
  std::vector<std::string> lines;
  struct Sink : ProgressSink {
    explicit Sink(std::vector<std::string>& to) : to_(to) {}
    void WriteLine(std::string_view text) override { to_.emplace_back(text); }
    std::vector<std::string>& to_;
  };
  database.SetProgressWindows([&](std::string_view title) {
    titles.emplace_back(title);
    return std::make_unique<Sink>(lines);
  });
  ASSERT_TRUE(ExportCsv(database, database.systems(), "all.csv"));
  EXPECT_EQ(titles, std::vector<std::string>{"Exporting to all.csv"});
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
  const std::string file = platform.GetFile("all.csv");
  EXPECT_LT(file.find("\"first\""), file.find("\"second\""));
  EXPECT_LT(file.find("\"second\""), file.find("\"third\""));
}

}  // namespace
}  // namespace vx::database
