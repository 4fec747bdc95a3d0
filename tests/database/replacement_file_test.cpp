/*
 * Checks the helper that writes new contents to a temporary beside the target and puts it in the
 * target's place on Commit. The tests go from the choice of the temporary's name, through saves
 * and exports that use the helper, to two writers at once and to failures at different stages.
 * Throughout, they look at the folder itself: what the target holds, which temporaries remain and
 * whether handles are still open. The rule behind them is that the target holds either its old
 * contents or complete new ones.
 */
#include "database/replacement_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "database/csv_export.h"
#include "database/database_file.h"
#include "fixture_files.h"

namespace vx::database {
namespace {

using vx::testing::HostFilesPlatform;
using vx::testing::RecordingLog;

// Names in the folder that look like a replacement's temporary.
int Temporaries(const HostFilesPlatform& platform) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(platform.folder())) {
    // Matches the first choice ".$$$" as well as the numbered ones such as ".$01".
    if (entry.path().extension().string().starts_with(".$")) ++count;
  }
  return count;
}

TEST(TemporaryNameFor, SitsBesideTheTargetAndNeverIsIt) {
  struct Case {
    const char* target;
    int attempt;
    const char* temporary;
  };
  // Attempt 0 gives ".$$$" and later ones give two digits. If the result would be the target
  // itself, the next number is taken: "odd.$07" at attempt 7 becomes "odd.$08". A dot in a
  // folder's name doesn't count as the start of an extension, so "dir.x/README" just gets one
  // added.
  for (const Case& c : std::initializer_list<Case>{{"database.ini", 0, "database.$$$"},
                                                   {"DATA\\DB.INI", 0, "DATA\\DB.$$$"},
                                                   {"dir.x/README", 0, "dir.x/README.$$$"},
                                                   {"db.ini", 1, "db.$01"},
                                                   {"db.ini", 42, "db.$42"},
                                                   {"odd.$$$", 0, "odd.$01"},
                                                   {"odd.$07", 7, "odd.$08"}}) {
    EXPECT_EQ(TemporaryNameFor(c.target, c.attempt), c.temporary) << c.target;
  }
}

// Save and Export share the signature that Case::write points to, so one test body can drive both.
bool Save(Database& database, const Systems& collection, std::string_view name) {
  return SaveDatabase(database, collection, name);
}
bool Export(Database& database, const Systems& collection, std::string_view name) {
  return ExportCsv(database, collection, name);
}

// A link left at the temporary's name must not make a save or an export write through it into
// another file: both go through the one helper.
TEST(ReplacementFile, NeverWritesThroughALinkAtTheTemporaryName) {
  struct Case {
    const char* target;
    bool (*write)(Database&, const Systems&, std::string_view);
    const char* written;
  };
  for (const Case& c : {Case{"db.ini", Save, "[UID0]"}, Case{"out.csv", Export, "UID,"}}) {
    HostFilesPlatform platform;
    platform.PutFile("victim.txt", "precious");
    // The link takes the name of attempt 0. Creating a temporary must fail on a name already in
    // use, links included, and move on to the next one.
    const std::string temporary = TemporaryNameFor(c.target);
    std::filesystem::create_symlink(platform.folder() / "victim.txt",
                                    platform.folder() / temporary);
    RecordingLog log;
    Database database(platform, log);
    // A default entry carries the UID "UID0", which gives the saved file the "[UID0]" header that
    // the first case looks for.
    auto entry = database.NewDefaultEntry();
    database.CommitEntry(entry);
    ASSERT_TRUE(c.write(database, database.systems(), c.target)) << c.target;
    EXPECT_EQ(platform.GetFile("victim.txt"), "precious") << c.target;
    EXPECT_NE(platform.GetFile(c.target).find(c.written), std::string::npos) << c.target;
    EXPECT_TRUE(std::filesystem::is_symlink(platform.folder() / temporary)) << "not ours to remove";
    // The next name must be free again, since a successful commit moves the temporary onto the
    // target.
    EXPECT_FALSE(platform.Exists(TemporaryNameFor(c.target, 1))) << c.target;
  }
}

// Two programs saving into one folder each write their own temporary and each replace the
// target with their own data.
TEST(ReplacementFile, TwoWritersNeverShareATemporary) {
  HostFilesPlatform platform;
  std::string why;
  auto first = ReplacementFile::Create(platform, "db.ini", why);
  // Created while the first is still open, so it finds the first name taken and must pick another.
  auto second = ReplacementFile::Create(platform, "db.ini", why);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->temporary_name(), second->temporary_name());
  EXPECT_TRUE(first->Write("first"));
  EXPECT_TRUE(second->Write("second"));
  ASSERT_TRUE(first->Commit());
  EXPECT_EQ(platform.GetFile("db.ini"), "first");
  // The later commit wins: it replaces what the first one put there, without mixing the two.
  ASSERT_TRUE(second->Commit());
  EXPECT_EQ(platform.GetFile("db.ini"), "second");
  EXPECT_EQ(Temporaries(platform), 0);
}

TEST(ReplacementFile, EveryFailureLeavesTheTargetAndNoTemporary) {
  enum class Fault { kWrite, kReplace, kIncomplete, kAbandoned };
  for (const Fault fault :
       {Fault::kWrite, Fault::kReplace, Fault::kIncomplete, Fault::kAbandoned}) {
    HostFilesPlatform platform;
    platform.PutFile("db.ini", "old");
    std::string why;
    auto replacement = ReplacementFile::Create(platform, "db.ini", why);
    ASSERT_TRUE(replacement);
    // Faults are switched on after Create, so a temporary already exists and has to be cleaned up.
    if (fault == Fault::kWrite) platform.FailWritesAfter(2);
    if (fault == Fault::kReplace) platform.FailReplace(true);
    // The result is ignored on purpose: a failed write must still make Commit return false, even
    // if the caller didn't look.
    replacement->Write("new contents");
    if (fault == Fault::kAbandoned) {
      // Destruction without a Commit must close and delete the temporary.
      replacement.reset();
    } else {
      // Passing false tells Commit that the contents are incomplete. It must then refuse, although
      // the writing itself went well.
      EXPECT_FALSE(replacement->Commit(fault != Fault::kIncomplete));
    }
    EXPECT_EQ(platform.GetFile("db.ini"), "old");
    EXPECT_EQ(Temporaries(platform), 0);
    EXPECT_EQ(platform.files().open_count(), 0);
  }
}

TEST(ReplacementFile, RefusesWithTheReasonWhenNoTemporaryCanBeMade) {
  HostFilesPlatform platform;
  platform.PutFile("db.$$$", "busy");
  // Attempt 0 is taken above and the loop takes the remaining ones, so Create runs out of names.
  // The expected message ends at db.$99, so it relies on kAttempts being 100; change both
  // together.
  for (int i = 1; i < ReplacementFile::kAttempts; ++i) {
    platform.PutFile(TemporaryNameFor("db.ini", i), "busy");
  }
  std::filesystem::create_directory(platform.folder() / "dir.ini");
  struct Case {
    const char* target;
    const char* why;
  };
  // The reason names the folder part of the target up to and including its last separator or drive
  // colon, so "D:db.ini" reports "D:" and "D:\db.ini" reports "D:\".
  for (const Case& c : std::initializer_list<Case>{
           {"db.ini", "no file could be created beside db.ini (db.$$$ to db.$99 are all taken)."},
           {"dir.ini", "dir.ini is a folder, not a file."},
           {"nosuch\\db.ini", "the folder nosuch\\ does not exist."},
           {"D:\\db.ini", "the folder D:\\ does not exist."},
           {"D:db.ini", "the folder D: does not exist."},
           {"/etc/db.ini", "the folder /etc/ does not exist."},
       }) {
    std::string why;
    EXPECT_FALSE(ReplacementFile::Create(platform, c.target, why)) << c.target;
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
}  // namespace vx::database
