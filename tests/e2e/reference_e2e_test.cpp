// profiles/reference.ini is what `vxfingerprint --database` writes from the shipped profiles,
// and the program's import takes every entry of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "database/database.h"
#include "database/database_file.h"
#include "program_run.h"
#include "support/host_files_platform.h"
#include "tmux_session.h"

namespace vx {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;

const std::filesystem::path kShipped =
    std::filesystem::path(VX_SOURCE_DIR) / "profiles" / "reference.ini";

ProgramResult RunTool(std::vector<std::string> arguments, const std::string& folder) {
  ProgramRun run;
  run.arguments = std::move(arguments);
  // Every shipped machine runs the five tests and the Score: about a minute under the
  // sanitizers.
  run.limit = std::chrono::seconds{240};
  return testing::RunProgram(VX_FINGERPRINT_TOOL, run, folder);
}

// The first line where the two texts differ, for the failure message.
std::string FirstDifference(const std::string& shipped, const std::string& generated) {
  std::istringstream a(shipped);
  std::istringstream b(generated);
  std::string line_a;
  std::string line_b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, line_a));
    const bool more_b = static_cast<bool>(std::getline(b, line_b));
    if (!more_a && !more_b) return "none";
    if (!more_a || !more_b || line_a != line_b) {
      return "line " + std::to_string(line) + ": shipped \"" + (more_a ? line_a : "(end)") +
             "\", generated \"" + (more_b ? line_b : "(end)") + "\"";
    }
  }
}

TEST(ReferenceDatabase, TheShippedFileIsWhatTheCodeGenerates) {
  testing::WorkFolder folder;
  const std::string generated = folder.path() + "/reference.ini";
  const ProgramResult result = RunTool({"--database", generated}, folder.path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string now = testing::ReadFile(generated);
  const std::string shipped = testing::ReadFile(kShipped);
  EXPECT_TRUE(now == shipped)
      << "profiles/reference.ini no longer matches what the code generates (first difference: "
      << FirstDifference(shipped, now)
      << "). If timings, Scores or fingerprint texts moved for a real reason, regenerate it "
         "with scripts/regenerate-reference and commit it with that change.";
}

TEST(ReferenceDatabase, EveryEntryImportsWithoutAComplaint) {
  testing::HostFilesPlatform platform;
  platform.PutFile("REF.INI", testing::ReadFile(kShipped));
  testing::RecordingLog log;
  database::Database database(platform, log);
  const database::ImportResult imported = database::ImportDatabase(database, "REF.INI");
  EXPECT_EQ(imported.files, 1);
  EXPECT_EQ(imported.added, database.systems().Count());
  EXPECT_FALSE(imported.stopped_short());
  for (const auto& line : log.lines) {
    EXPECT_EQ(line.level, LogLevel::kInformation) << line.text;
  }
  const std::string text = testing::ReadFile(kShipped);
  std::size_t sections = 0;
  for (std::size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) {
    ++sections;
  }
  // The built-in default and every shipped profile, each with its own UID.
  EXPECT_EQ(database.systems().Count(), static_cast<int>(sections));
  EXPECT_GE(sections, 11u);
  std::set<std::string> uids;
  for (int i = 0; i < database.systems().Count(); ++i) {
    const database::SystemEntry& entry = database.systems().At(i);
    EXPECT_TRUE(uids.insert(entry.UID()).second) << entry.UID();
    EXPECT_EQ(entry.Submitter(), "VELOXTAR virtual PC");
    EXPECT_EQ(entry.Description().rfind("Profile ", 0), 0u) << entry.Description();
    EXPECT_GT(entry.Score, 0) << entry.UID();
  }
}

#ifdef VX_VELOXTAR
// The entry for the built-in default describes the machine the program runs without a
// profile, so a first start finds its own machine among the matches.
TEST(ReferenceDatabase, TheDefaultEntryIsTheProgramsOwnDefaultMachine) {
  testing::WorkFolder folder;
  ProgramRun run;
  run.arguments = {"-i"};
  const ProgramResult measured = testing::RunProgram(VX_VELOXTAR, run, folder.path());
  ASSERT_EQ(measured.exit_code, 4) << measured.err;
  const auto timing = [&measured](std::string_view label) {
    const std::size_t at = measured.out.find(label);
    return at == std::string::npos ? -1 : std::atoi(measured.out.c_str() + at + label.size());
  };

  testing::HostFilesPlatform platform;
  platform.PutFile("REF.INI", testing::ReadFile(kShipped));
  testing::RecordingLog log;
  database::Database database(platform, log);
  database::ImportDatabase(database, "REF.INI");
  const database::SystemEntry* found = nullptr;
  for (int i = 0; i < database.systems().Count(); ++i) {
    const database::SystemEntry& entry = database.systems().At(i);
    if (entry.Description().rfind("Profile default ", 0) == 0) found = &entry;
  }
  ASSERT_NE(found, nullptr);
  // One measurement against another: each test starts in step with the DRAM refresh, so a
  // microsecond apart at most.
  const struct {
    std::string_view label;
    int stored;
  } timings[] = {{"Memory:", found->usecMemTest},
                 {"Effective addressing:", found->usecMemEA},
                 {"Opcode exercise:", found->usecOpcodes},
                 {"Vid adapter speed:", found->usecVidMem},
                 {"3DGame distribution:", found->usec3DGames}};
  for (const auto& [label, stored] : timings) {
    EXPECT_NEAR(timing(label), stored, 1) << label << "\n" << measured.out;
  }
  EXPECT_NE(found->BIOSinfo(), "unknown");
}
#endif

TEST(ReferenceDatabase, AFailedGenerationLeavesTheTargetAsItWas) {
  testing::WorkFolder folder;
  const std::string target = folder.path() + "/kept.ini";
  std::ofstream(target) << "old contents\n";
  // The same machine twice gives two entries the database holds as one.
  const ProgramResult twice = RunTool({"--database", target, "xt-mda", "xt-mda"}, folder.path());
  EXPECT_EQ(twice.exit_code, 1);
  EXPECT_NE(twice.err.find("xt-mda: its entry equals that of \"Profile xt-mda"), std::string::npos)
      << twice.err;
  const ProgramResult unknown = RunTool({"--database", target, "no-such-machine"}, folder.path());
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.err.find("no-such-machine"), std::string::npos) << unknown.err;
  EXPECT_EQ(testing::ReadFile(target), "old contents\n");
  // Nothing of the attempts is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator{}),
            1);
  const ProgramResult missing = RunTool({"--database"}, folder.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("--database needs a file name"), std::string::npos);
}

// The finished file replaces the target as the program's own save replaces a database: a link
// keeps leading to the file it names, the permissions stay, and what is not a plain writable
// file is left alone.
TEST(ReferenceDatabase, TheTargetIsReplacedOnlyWhenItIsAWritableFile) {
  testing::WorkFolder folder;
  const std::filesystem::path base(folder.path());
  std::ofstream(base / "kept.ini") << "old contents\n";
  std::filesystem::permissions(base / "kept.ini", std::filesystem::perms(0640));
  std::filesystem::create_symlink("kept.ini", base / "link.ini");
  std::ofstream(base / "locked.ini") << "locked\n";
  std::filesystem::permissions(base / "locked.ini", std::filesystem::perms(0444));
  std::filesystem::create_directory(base / "folder.ini");
  ASSERT_EQ(mkfifo((base / "pipe.ini").c_str(), 0644), 0);

  const ProgramResult through_link =
      RunTool({"--database", (base / "link.ini").string(), "xt-mda"}, folder.path());
  EXPECT_EQ(through_link.exit_code, 0) << through_link.err;
  EXPECT_TRUE(std::filesystem::is_symlink(base / "link.ini"));
  EXPECT_NE(testing::ReadFile((base / "kept.ini").string()).find("[UID"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(base / "kept.ini").permissions(), std::filesystem::perms(0640));

  for (const char* refused : {"locked.ini", "folder.ini", "pipe.ini"}) {
    const ProgramResult result =
        RunTool({"--database", (base / refused).string(), "xt-mda"}, folder.path());
    EXPECT_EQ(result.exit_code, 1) << refused;
    EXPECT_NE(result.err.find(refused), std::string::npos) << result.err;
  }
  EXPECT_EQ(testing::ReadFile((base / "locked.ini").string()), "locked\n");
  EXPECT_TRUE(std::filesystem::is_directory(base / "folder.ini"));
  EXPECT_TRUE(std::filesystem::is_fifo(base / "pipe.ini"));
  // No scratch folder is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator{}),
            5);
}

}  // namespace
}  // namespace vx
