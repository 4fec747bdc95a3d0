/*
 * Runs the HostFiles calls against a real temporary folder and checks both the returned values and
 * what is then on disk. The fixture gives a test its own folder and a HostFiles rooted there;
 * files are mostly planted and inspected through the host's file system, so that a mistake in
 * HostFiles cannot hide itself. Opening yields a small handle that stays taken until CloseFile,
 * and a search begun by FindFirst is carried on by FindNext on the same object. Refusals come back
 * as empty optionals or false, and several tests also check that a refused call left the disk
 * unchanged.
 */
#include "pc/dos/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/host_files_platform.h"

namespace vx::pc {
namespace {

// The span points into the caller's text without copying it, so the text must outlive the span.
// The length comes from the view, which leaves out a literal's closing zero.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class HostFilesTest : public ::testing::Test {
 protected:
  // Reads until a count of 0, which marks the end of the file, or an empty result, which marks a
  // failure. A failed read therefore returns the text gathered so far, and comparing that text is
  // what exposes it.
  std::string ReadAll(FileHandle handle) {
    std::string text;
    // Smaller than some of the contents on purpose of the loop: the 10 bytes of "one\r\ntwo\r\n"
    // need at least two reads, so the handle must keep its position between calls.
    std::uint8_t buffer[7];
    while (auto got = files.ReadFile(handle, buffer)) {
      if (*got == 0) break;
      text.append(reinterpret_cast<char*>(buffer), *got);
    }
    return text;
  }
  // Goes round HostFiles, so the name keeps exactly the case and characters given. The stream is a
  // temporary and closes at the end of the statement, so the bytes are in the file before the next
  // call looks. Any subfolder must already exist.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
  }

  // Must be declared before files: members are built in this order and files needs the path, and
  // they are destroyed in reverse, so files goes while the folder object still exists.
  testing::TemporaryFolder folder;
  HostFiles files{folder.path()};
};

TEST_F(HostFilesTest, RewriteAppendAndReadGoThroughSmallHandles) {
  auto handle = files.OpenFile("NEW.TXT", OpenMode::kRewrite);
  ASSERT_TRUE(handle);
  EXPECT_GE(*handle, HostFiles::kFirstHandle);
  EXPECT_TRUE(files.WriteFile(*handle, Bytes("one\r\n")));
  EXPECT_TRUE(files.CloseFile(*handle));

  handle = files.OpenFile("new.txt", OpenMode::kAppend);  // names ignore case, as in DOS
  ASSERT_TRUE(handle);
  EXPECT_TRUE(files.WriteFile(*handle, Bytes("two\r\n")));
  EXPECT_TRUE(files.CloseFile(*handle));

  handle = files.OpenFile("NEW.TXT", OpenMode::kRead);
  ASSERT_TRUE(handle);
  // Both lines come back, with CR and LF unchanged, so append started after the first 5 bytes and
  // nothing translated the line ends.
  EXPECT_EQ(ReadAll(*handle), "one\r\ntwo\r\n");
  EXPECT_FALSE(files.WriteFile(*handle, Bytes("x"))) << "a read-only handle cannot write";
  EXPECT_TRUE(files.CloseFile(*handle));
  EXPECT_FALSE(files.CloseFile(*handle)) << "a closed handle is gone";

  handle = files.OpenFile("NEW.TXT", OpenMode::kRewrite);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(files.CloseFile(*handle));
  // Nothing was written through this handle, so the drop from 10 bytes to 0 comes from opening
  // alone.
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "NEW.TXT"), 0u) << "rewrite truncates";
}

TEST_F(HostFilesTest, AppendCreatesAMissingFile) {
  auto handle = files.OpenFile("LOG.TXT", OpenMode::kAppend);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(files.CloseFile(*handle));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "LOG.TXT"));
}

TEST_F(HostFilesTest, RefusesWhatIsNoFile) {
  std::filesystem::create_directory(folder.path() / "SUB");
  EXPECT_FALSE(files.OpenFile("MISSING.INI", OpenMode::kRead));
  EXPECT_FALSE(files.OpenFile("SUB", OpenMode::kRead)) << "a directory is no file";
  EXPECT_FALSE(files.OpenFile("SUB", OpenMode::kRewrite));
  EXPECT_FALSE(files.OpenFile("", OpenMode::kRewrite));
  // The explicit length keeps the zero byte inside the name. Built from the bare literal, the view
  // would end at "A", a valid name that kRewrite would create.
  EXPECT_FALSE(files.OpenFile(std::string_view("A\0B", 3), OpenMode::kRewrite));
  // Rewrite may create the file but not the folders leading to it.
  EXPECT_FALSE(files.OpenFile("NOSUCH\\DIR\\A.TXT", OpenMode::kRewrite));
  EXPECT_FALSE(files.DeleteFile("SUB"));
  EXPECT_FALSE(files.DeleteFile("MISSING.INI"));
  // The optional must be empty rather than hold 0, because a count of 0 means end of file to a
  // reader.
  EXPECT_FALSE(files.ReadFile(3, {}).has_value()) << "standard handles are not files here";
  // A refused open must give back any handle it took; otherwise failures would use up the small
  // table.
  EXPECT_EQ(files.open_count(), 0);
}

TEST_F(HostFilesTest, NamesInAnyCaseFindTheExistingFile) {
  std::filesystem::create_directory(folder.path() / "Sub");
  Put("Sub/Data.Ini", "d");
  auto handle = files.OpenFile("SUB\\DATA.INI", OpenMode::kRewrite);
  ASSERT_TRUE(handle);
  files.CloseFile(*handle);
  // The file held 1 byte. On a host that tells case apart, creating SUB/DATA.INI instead would
  // leave this one at 1.
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "Sub/Data.Ini"), 0u)
      << "rewriting in another case truncates the same file, no second one appears";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "Sub")) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 1);
}

TEST_F(HostFilesTest, BackslashesReachSubfolders) {
  std::filesystem::create_directory(folder.path() / "SUB");
  Put("SUB/IN.INI", "x");
  auto handle = files.OpenFile("SUB\\IN.INI", OpenMode::kRead);
  ASSERT_TRUE(handle);
  EXPECT_EQ(ReadAll(*handle), "x");
  files.CloseFile(*handle);
  EXPECT_TRUE(files.DeleteFile("SUB\\IN.INI"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "SUB/IN.INI"));
}

TEST_F(HostFilesTest, NamesAreNeverInterpretedByAShell) {
  // Characters a shell would act on are just part of the name.
  const std::string odd = "a;b $(x) `y` |z&.txt";
  // This name is far from 8.3, yet it opens: the DOS name limit applies to what a search lists,
  // not to what can be opened.
  auto handle = files.OpenFile(odd, OpenMode::kRewrite);
  ASSERT_TRUE(handle);
  files.CloseFile(*handle);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / odd));
}

TEST_F(HostFilesTest, AtMostFifteenFilesBesideTheStandardHandles) {
  Put("A.TXT", "a");
  // A set, so that a handle given out twice while still open would show up as too small a size
  // below.
  std::set<FileHandle> handles;
  for (int i = HostFiles::kFirstHandle; i < HostFiles::kHandleCount; ++i) {
    auto handle = files.OpenFile("A.TXT", OpenMode::kRead);
    ASSERT_TRUE(handle);
    EXPECT_LT(*handle, HostFiles::kHandleCount);
    handles.insert(*handle);
  }
  EXPECT_EQ(handles.size(), std::size_t(HostFiles::kHandleCount - HostFiles::kFirstHandle));
  EXPECT_FALSE(files.OpenFile("A.TXT", OpenMode::kRead)) << "too many open files";
  files.CloseFile(*handles.begin());
  // With the table full, the handle just closed is the one free entry, so the next open has to
  // return that number.
  EXPECT_EQ(files.OpenFile("A.TXT", OpenMode::kRead), *handles.begin())
      << "a freed handle is reused";
}

TEST_F(HostFilesTest, ReplaceMovesTheNewFileOverTheOld) {
  Put("DB.INI", "old");
  Put("DB.$$$", "new");
  EXPECT_TRUE(files.ReplaceFile("DB.$$$", "DB.INI"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "DB.$$$"));
  auto handle = files.OpenFile("DB.INI", OpenMode::kRead);
  ASSERT_TRUE(handle);
  EXPECT_EQ(ReadAll(*handle), "new");
  files.CloseFile(*handle);

  EXPECT_FALSE(files.ReplaceFile("GONE.$$$", "DB.INI")) << "a missing source changes nothing";
  Put("FIRST.$$$", "first");
  EXPECT_TRUE(files.ReplaceFile("FIRST.$$$", "FIRST.INI")) << "a missing target is created";
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "FIRST.INI"));
  std::filesystem::create_directory(folder.path() / "DIR");
  Put("X.$$$", "x");
  EXPECT_FALSE(files.ReplaceFile("X.$$$", "DIR")) << "a directory is never replaced";
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "DIR"));
}

// A file without write permission is what DOS calls read-only: it is neither rewritten, appended
// to nor replaced, whoever runs the program.
TEST_F(HostFilesTest, ReadOnlyFilesAreNeverOverwritten) {
  Put("DB.INI", "old");
  Put("DB.$$$", "new");
  // This replaces the whole mode and so removes every write bit. The refusals below must follow
  // from the mode itself, since a superuser's open for writing would succeed regardless.
  std::filesystem::permissions(folder.path() / "DB.INI", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
  EXPECT_FALSE(files.OpenFile("DB.INI", OpenMode::kRewrite));
  EXPECT_FALSE(files.OpenFile("db.ini", OpenMode::kAppend));
  EXPECT_FALSE(files.ReplaceFile("DB.$$$", "DB.INI"));
  auto handle = files.OpenFile("DB.INI", OpenMode::kRead);
  ASSERT_TRUE(handle) << "reading is still allowed";
  EXPECT_EQ(ReadAll(*handle), "old");
  files.CloseFile(*handle);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "DB.$$$"))
      << "the source stays for its owner";
  const auto found = files.FindFirst("DB.*", kAttrArchive);
  ASSERT_TRUE(found);
  // The expectations depend on the order of results: "DB.$$$" comes before "DB.INI" because "$" is
  // 24h and "I" is 49h.
  EXPECT_EQ(found->name, "DB.$$$");
  EXPECT_EQ(found->attributes & kAttrReadOnly, 0);
  const auto marked = files.FindNext();
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->name, "DB.INI");
  // The search asked for kAttrArchive alone, so a read-only file is listed without being asked for
  // and is merely marked.
  EXPECT_EQ(marked->attributes & kAttrReadOnly, kAttrReadOnly) << "find says so too";
}

TEST_F(HostFilesTest, FindReturnsOrdinaryFilesUnlessMoreIsAsked) {
  Put("ONE.INI", "1");
  Put("two.ini", "22");
  Put("THREE.TXT", "3");
  Put(".HIDDEN.INI", "h");
  std::filesystem::create_directory(folder.path() / "DIR.INI");
  // Collects a whole search. FindNext takes no pattern: the position lives in files, so it must
  // follow a FindFirst on the same object. The set makes the comparison independent of the order
  // of results.
  auto names = [&](std::string_view pattern, std::uint8_t attributes) {
    std::set<std::string> found;
    for (auto file = files.FindFirst(pattern, attributes); file; file = files.FindNext()) {
      found.insert(file->name);
    }
    return found;
  };
  EXPECT_EQ(names("*.INI", kAttrArchive), (std::set<std::string>{"ONE.INI", "two.ini"}));
  // The directory bit adds directories to the ordinary files; it does not restrict the search to
  // them.
  EXPECT_EQ(names("*.INI", kAttrArchive | kAttrDirectory),
            (std::set<std::string>{"DIR.INI", "ONE.INI", "two.ini"}));
  // A name DOS could not hold is never listed, not even when hidden files are asked for.
  EXPECT_EQ(names("*.INI", kAttrHidden), (std::set<std::string>{"ONE.INI", "two.ini"}));
  EXPECT_EQ(names("NONE.*", kAttrArchive), std::set<std::string>{});
  // A missing directory gives an empty result, just as a pattern that matches nothing does.
  EXPECT_EQ(names("MISSING\\*.*", kAttrArchive), std::set<std::string>{});

  // Attributes of 0 still find ordinary files. THREE.TXT fits "T*" but fails on the extension,
  // which leaves one match.
  const auto first = files.FindFirst("T*.INI", 0);
  ASSERT_TRUE(first);
  // The name is returned in the host's own case, although the pattern was in capitals.
  EXPECT_EQ(first->name, "two.ini");
  EXPECT_EQ(first->size, 2u);
  EXPECT_EQ(first->attributes & kAttrArchive, kAttrArchive);
  EXPECT_FALSE(files.FindNext());
}

TEST_F(HostFilesTest, FindSearchesTheDirectoryPartWithEitherSeparator) {
  std::filesystem::create_directories(folder.path() / "A/B");
  Put("A/B/X.INI", "x");
  for (const char* pattern : {"A\\B\\*.INI", "A/B/*.ini", "A\\B/*.*"}) {
    const auto found = files.FindFirst(pattern, kAttrArchive);
    ASSERT_TRUE(found) << pattern;
    // The result carries the bare name, so a caller who wants to open the file must put the
    // pattern's directory part back in front.
    EXPECT_EQ(found->name, "X.INI");
  }
}

TEST(DosNameTest, OnlyEightDotThreeNamesFit) {
  struct Case {
    const char* name;
    bool fits;
  };
  // The cases sit on the limits of eight and three: LONGNAME9 has nine characters and INIX four.
  // An empty name before the dot, an empty extension after it, a second dot, a space and a plus
  // sign are refused too.
  for (const Case& c : std::initializer_list<Case>{{"DATABASE.INI", true},
                                                   {"a", true},
                                                   {"DB.$$$", true},
                                                   {"README", true},
                                                   {"database.ini.bak", false},
                                                   {"LONGNAME9.INI", false},
                                                   {"DB.INIX", false},
                                                   {".profile", false},
                                                   {"DB.", false},
                                                   {"my file.ini", false},
                                                   {"A+B.INI", false}}) {
    EXPECT_EQ(FitsDosName(c.name), c.fits) << c.name;
  }
}

TEST_F(HostFilesTest, FindSkipsNamesThatDoNotFitDos) {
  Put("SHORT.INI", "1");
  Put("a-much-longer-name.ini", "2");
  Put("two.dots.ini", "3");
  // By its last dot "two.dots.ini" has the extension INI and would match the pattern, so it is the
  // 8.3 check that drops it.
  const auto found = files.FindFirst("*.INI", kAttrArchive);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "SHORT.INI");
  EXPECT_FALSE(files.FindNext());
}

// The working folder is drive C:'s root: every spelling of a name inside it reaches it, and
// nothing reaches above it.
TEST_F(HostFilesTest, NamesStayInsideTheWorkingFolder) {
  std::filesystem::create_directory(folder.path() / "SUB");
  Put("DB.INI", "root");
  Put("SUB/X.INI", "sub");
  struct Case {
    const char* name;
    const char* contents;  // null: path not found
  };
  // "SUB\\..\\..\\DB.INI" returns to the root with the first ".." and would leave it with the
  // second, so it is refused. Were the surplus ".." dropped instead, the root's DB.INI would open
  // and read "root". "/etc/passwd" is looked up below the working folder, where no such file
  // exists.
  for (const Case& c : std::initializer_list<Case>{{"DB.INI", "root"},
                                                   {"\\DB.INI", "root"},
                                                   {"C:\\DB.INI", "root"},
                                                   {"c:db.ini", "root"},
                                                   {"/DB.INI", "root"},
                                                   {"SUB\\..\\DB.INI", "root"},
                                                   {".\\SUB\\.\\X.INI", "sub"},
                                                   {"..\\DB.INI", nullptr},
                                                   {"SUB\\..\\..\\DB.INI", nullptr},
                                                   {"D:\\DB.INI", nullptr},
                                                   {"A:DB.INI", nullptr},
                                                   {"/etc/passwd", nullptr}}) {
    const auto handle = files.OpenFile(c.name, OpenMode::kRead);
    if (c.contents == nullptr) {
      EXPECT_FALSE(handle) << c.name;
      // Asking for attributes must apply the same path rules as opening, or it would reveal
      // whether a file outside the folder exists.
      EXPECT_FALSE(files.FileAttributes(c.name)) << c.name;
      continue;
    }
    ASSERT_TRUE(handle) << c.name;
    EXPECT_EQ(ReadAll(*handle), c.contents) << c.name;
    files.CloseFile(*handle);
  }
  const std::string outside = folder.path().parent_path().string() + "/vx-outside.txt";
  // Rewrite creates missing files, so a refusal by value is not enough; the disk is checked as
  // well.
  EXPECT_FALSE(files.OpenFile("..\\vx-outside.txt", OpenMode::kRewrite));
  EXPECT_FALSE(std::filesystem::exists(outside)) << "nothing is created above the root";
}

TEST_F(HostFilesTest, CreateNewRefusesAnythingAlreadyThere) {
  Put("TAKEN.$$$", "someone's");
  Put("OTHER.TXT", "unrelated");
  std::filesystem::create_symlink(folder.path() / "OTHER.TXT", folder.path() / "LINK.$$$");
  // The link's target does not exist. A check that follows links would call this name free, and
  // creating through it would make NOWHERE.
  std::filesystem::create_symlink(folder.path() / "NOWHERE", folder.path() / "DANGLE.$$$");
  for (const char* name : {"TAKEN.$$$", "taken.$$$", "LINK.$$$", "DANGLE.$$$"}) {
    EXPECT_FALSE(files.OpenFile(name, OpenMode::kCreateNew)) << name;
  }
  // "unrelated" is 9 bytes; a truncation through LINK.$$$ would leave 0.
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "OTHER.TXT"), 9u) << "a link is not used";
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "NOWHERE"));
  const auto handle = files.OpenFile("FRESH.$$$", OpenMode::kCreateNew);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(files.WriteFile(*handle, Bytes("mine")));
  EXPECT_TRUE(files.CloseFile(*handle));
}

TEST_F(HostFilesTest, ReplaceKeepsPermissionsAndFollowsATargetLink) {
  Put("DB.INI", "old");
  std::filesystem::permissions(folder.path() / "DB.INI", std::filesystem::perms(0640));
  Put("DB.$$$", "new");
  // The source's mode differs from the target's, so a plain rename, which would bring 0600 along,
  // fails the check for 0640.
  std::filesystem::permissions(folder.path() / "DB.$$$", std::filesystem::perms(0600));
  ASSERT_TRUE(files.ReplaceFile("DB.$$$", "DB.INI"));
  struct stat info {};
  ASSERT_EQ(::stat((folder.path() / "DB.INI").c_str(), &info), 0);
  // The mask keeps the permission and set-ID bits and drops the file type that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  std::filesystem::create_directory(folder.path() / "REAL");
  Put("REAL/DATA.INI", "old");
  std::filesystem::create_symlink(folder.path() / "REAL/DATA.INI", folder.path() / "LINKED.INI");
  Put("LINKED.$$$", "new");
  // Renaming onto the link's own name would replace the link with a file and leave REAL/DATA.INI
  // holding "old", so the link has to be resolved first.
  ASSERT_TRUE(files.ReplaceFile("LINKED.$$$", "LINKED.INI"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "LINKED.INI")) << "the link stays";
  std::ifstream in(folder.path() / "REAL/DATA.INI");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

TEST_F(HostFilesTest, AttributesTellMissingFromPresent) {
  Put("DB.INI", "x");
  std::filesystem::create_directory(folder.path() / "DIR");
  // Compared whole rather than masked: a writable plain file has the archive bit and no other.
  EXPECT_EQ(files.FileAttributes("db.ini"), kAttrArchive);
  EXPECT_EQ(files.FileAttributes("DIR"), kAttrDirectory);
  EXPECT_FALSE(files.FileAttributes("NONE.INI"));
}

}  // namespace
}  // namespace vx::pc
