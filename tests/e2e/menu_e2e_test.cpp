// The interactive program through the real binary in a real terminal: menus and hot keys,
// the information screens, import by wildcard, save, the save prompt at exit, and the files
// left on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tmux_session.h"

namespace vx {
namespace {

using testing::TmuxSession;

constexpr std::string_view kMenuTitle = "The Kestrel PC Benchmark";
constexpr std::string_view kSavePrompt = "Database has been changed; save it?";

// The score doubles as UID and machine name, so Entry(10) gives [UID10], Score=10 and "Machine
// 10", and a test can tell entries apart by one number. Lines end in CR LF because one test
// compares the file left on disk with this text byte for byte.
std::string Entry(int score) {
  const std::string n = std::to_string(score);
  return "[UID" + n + "]\r\nMemoryTest=100\r\nOpcodeTest=200\r\nVidramTest=300\r\n" +
         "MemEATest=400\r\n3DGameTest=500\r\nScore=" + n +
         "\r\nBIOSCRC16=1234\r\nMachine=Machine " + n + "\r\n";
}

// Gives each test a terminal session and a folder named after it, so files left by one test do not
// reach another. The session is optional because the name is known only once the test runs, and
// s() may be used only after SetUp has filled it.
class MenuProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns from SetUp and keeps the test body from running, so the empty session_
    // is not dereferenced.
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux cannot run a session here";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    session_.emplace(name, std::filesystem::path(VX_E2E_WORK_DIR) / name);
  }

  // Starts the program and waits for its main menu; started() says whether it came.
  void Start(const std::string& arguments = "") {
    session_->Start(VX_VELOXTAR, arguments);
    // The failure is recorded without an assertion that leaves, since leaving this helper would
    // not end the test that called it. That is why callers check started() and return themselves.
    started_ = session_->WaitFor(std::string(kMenuTitle));
    if (started_) return;
    ADD_FAILURE() << "the main menu did not show:\n" << session_->Screen();
  }
  bool started() const { return started_; }
  TmuxSession& s() { return *session_; }
  // A key, then the text that shows it was taken.
  void Press(const std::string& key, const std::string& shown) {
    // The wait keeps the test in step with the program. Pick a text that is not on the screen
    // before the key, or the wait succeeds at once and proves nothing.
    s().Key(key);
    EXPECT_TRUE(s().WaitFor(shown)) << "after " << key << ":\n" << s().Screen();
  }
  // Expects the main menu with nothing unsaved: it sends a single Escape and does not answer a
  // save prompt. The assertion comes before *status because an empty optional must not be
  // dereferenced.
  void Leave() {
    s().Key("Escape");
    const auto status = s().WaitForExit();
    ASSERT_TRUE(status.has_value()) << s().Screen();
    EXPECT_EQ(*status, 0);
  }

  std::optional<TmuxSession> session_;
  bool started_ = false;
};

TEST_F(MenuProgram, BrowsesEveryMenuAndInformationScreen) {
  Start();
  if (!started()) return;
  EXPECT_TRUE(s().WaitFor("A quick explanation of what you can use VELOXTAR for"));
  Press("i", "Press any key to dismiss");
  EXPECT_TRUE(s().WaitFor("Introduction to VELOXTAR"));
  s().Key("x");
  EXPECT_TRUE(s().WaitForNo("Press any key to dismiss")) << s().Screen();
  Press("s", "Controlling VELOXTAR Behavior");
  EXPECT_TRUE(s().WaitFor("User settings are controlled via command-line switches."));
  EXPECT_TRUE(s().WaitFor("-k       Disable video \"special effects\" on color systems"));
  s().Key("Escape");
  EXPECT_TRUE(s().WaitForNo("User settings")) << s().Screen();
  Press("m", "Debug message console.");
  EXPECT_TRUE(s().WaitFor("Attempting to import: database.ini"));
  s().Key("x");
  EXPECT_TRUE(s().WaitForNo("Debug message console.")) << s().Screen();
  Press("a", "About this program");
  EXPECT_TRUE(s().WaitFor("Memory free:"));
  // With no database loaded the box has no count line; the import tests look for "Systems loaded:
  // 2" in the same box.
  EXPECT_EQ(s().Screen().find("Systems loaded"), std::string::npos);
  s().Key("o");
  EXPECT_TRUE(s().WaitForNo("Memory free:")) << s().Screen();
  // The submenus, their help lines and an item that needs more of a database.
  Press("b", "Realtime benchmarking");
  EXPECT_TRUE(s().WaitFor("Continuously benchmarks your system and compares it to the database"));
  Press("c", "Need more than one database entry for this to be useful.");
  s().Key("Enter");
  EXPECT_TRUE(s().WaitForNo("Need more than one")) << s().Screen();
  Press("d", "Browse by Speed");
  s().Key("Down");
  EXPECT_TRUE(s().WaitFor("System browser; can view, edit, and delete systems from the database"));
  s().Key("Escape");
  EXPECT_TRUE(s().WaitForNo("Browse by Speed")) << s().Screen();
  Leave();
  // The whole log is compared, so a further message from any of the screens visited above would
  // fail here.
  EXPECT_EQ(s().File("veloxtar.log"),
            "=ERROR=  Database file database.ini not found.\r\n"
            "Warning: Need more than one database entry for this to be useful.\r\n");
  EXPECT_FALSE(std::filesystem::exists(s().folder() / "database.ini"));
}

TEST_F(MenuProgram, EmptyDatabaseRefusesSaveAndExport) {
  Start();
  if (!started()) return;
  // The submenu must be showing before its own hot key is sent, as the same letter means something
  // else in the main menu: there "s" opens the settings screen.
  Press("d", "Save database");
  Press("s", "Cannot save an empty database.  Add a system first?");
  s().Key("o");
  EXPECT_TRUE(s().WaitForNo("Cannot save")) << s().Screen();
  Press("d", "Export to .CSV");
  Press("e", "Cannot export an empty database.  Add a system first?");
  s().Key("o");
  EXPECT_TRUE(s().WaitForNo("Cannot export")) << s().Screen();
  Leave();
  const std::string log = s().File("veloxtar.log");
  // Searched for rather than compared whole, because the log holds other lines too, among them the
  // second warning checked below.
  EXPECT_NE(log.find("Warning: Cannot save an empty database.  Add a system first?\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Warning: Cannot export an empty database.  Add a system first?\r\n"),
            std::string::npos)
      << log;
}

TEST_F(MenuProgram, ImportsByWildcardAndSavesAtThePrompt) {
  s().PutFile("OUT1.INI", Entry(10));
  s().PutFile("OUT2.INI", Entry(20));
  // Holds a valid entry under a name the pattern does not match, so a wildcard that took too much
  // would show up as a third system and as [UID30] in the saved file.
  s().PutFile("NOTES.TXT", Entry(30));
  Start();
  if (!started()) return;
  Press("d", "Import results");
  Press("i", "Enter the path+file to import.  Wildcards ok.");
  // Lower case on purpose: the files are OUT1.INI and OUT2.INI, so the match must ignore case.
  s().Type("out*.ini");
  s().Key("Enter");
  EXPECT_TRUE(s().WaitForNo("Wildcards ok.")) << s().Screen();
  // The import says what it did.
  EXPECT_TRUE(s().WaitFor("2 entries added; 0 rejected as duplicates, 0 as invalid."))
      << s().Screen();
  s().Key("o");
  EXPECT_TRUE(s().WaitForNo("entries added")) << s().Screen();
  Press("a", "Systems loaded: 2 (RAM holds ~");
  s().Key("Escape");
  EXPECT_TRUE(s().WaitForNo("Systems loaded")) << s().Screen();
  // The first Escape closed the information box; this one leaves the main menu and, as the import
  // changed the database, brings up the prompt.
  s().Key("Escape");
  EXPECT_TRUE(s().WaitFor(std::string(kSavePrompt))) << s().Screen();
  s().Key("y");
  const auto status = s().WaitForExit();
  ASSERT_TRUE(status.has_value()) << s().Screen();
  EXPECT_EQ(*status, 0);
  const std::string saved = s().File("database.ini");
  // rfind with position 0 looks at the start of the text alone, so this checks that the file
  // begins with the comment.
  EXPECT_EQ(saved.rfind(";This file contains fingerprinting information", 0), 0u) << saved;
  EXPECT_NE(saved.find("[UID10]\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[UID20]\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("[UID30]"), std::string::npos) << saved;
  EXPECT_EQ(s().File("veloxtar.log"), "=ERROR=  Database file database.ini not found.\r\n");
}

TEST_F(MenuProgram, ImportsEveryMatchInAnotherFolder) {
  std::filesystem::create_directories(s().folder() / "incoming");
  s().PutFile("incoming/A.INI", Entry(10));
  s().PutFile("incoming/B.INI", Entry(20));
  // Matches *.ini but lies in the working folder, so it must stay out when the pattern names
  // another folder.
  s().PutFile("C.INI", Entry(30));
  Start();
  if (!started()) return;
  Press("d", "Import results");
  Press("i", "Wildcards ok.");
  // Typed as incoming\*.ini; the doubled backslash is C++ escaping. The program takes the DOS
  // separator although the test made the folder with the host's own path functions.
  s().Type("incoming\\*.ini");
  s().Key("Enter");
  EXPECT_TRUE(s().WaitForNo("Wildcards ok.")) << s().Screen();
  s().Key("o");
  EXPECT_TRUE(s().WaitForNo("entries added")) << s().Screen();
  Press("m", "Debug message console.");
  EXPECT_TRUE(s().WaitFor("Attempting import of incoming\\A.INI")) << s().Screen();
  EXPECT_TRUE(s().WaitFor("Attempting import of incoming\\B.INI")) << s().Screen();
  // Checked after both expected lines have appeared, so the import has already been listed when
  // the absence is tested.
  EXPECT_EQ(s().Screen().find("C.INI"), std::string::npos);
  s().Key("x");
  EXPECT_TRUE(s().WaitForNo("Debug message console.")) << s().Screen();
  Press("a", "Systems loaded: 2 (RAM holds ~");
  s().Key("Escape");
  EXPECT_TRUE(s().WaitForNo("Systems loaded")) << s().Screen();
  s().Key("Escape");
  EXPECT_TRUE(s().WaitFor(std::string(kSavePrompt))) << s().Screen();
  s().Key("n");
  const auto status = s().WaitForExit();
  ASSERT_TRUE(status.has_value()) << s().Screen();
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(std::filesystem::exists(s().folder() / "database.ini"));
}

TEST_F(MenuProgram, SavingFromTheMenuLeavesWithoutAPromptAndExportWritesTheTable) {
  s().PutFile("mine.ini", Entry(10));
  s().PutFile("out.ini", Entry(20));
  // The file named on the command line takes the place of database.ini, so the save from the menu
  // must go to mine.ini.
  Start("mine.ini");
  if (!started()) return;
  Press("d", "Import results");
  Press("i", "Wildcards ok.");
  s().Type("out.ini");
  s().Key("Enter");
  EXPECT_TRUE(s().WaitForNo("Wildcards ok.")) << s().Screen();
  s().Key("o");
  // One entry gives the singular "entry added", where the wildcard imports above wait for "entries
  // added".
  EXPECT_TRUE(s().WaitForNo("entry added")) << s().Screen();
  Press("d", "Save database");
  s().Key("s");
  Press("d", "Export to .CSV");
  Press("e", "Enter the path+file to export to a .CSV file.");
  s().Type("table.csv");
  s().Key("Enter");
  EXPECT_TRUE(s().WaitForNo(".CSV file.")) << s().Screen();
  Leave();
  // Leave already depends on there being no prompt, since it sends just one Escape before waiting
  // for the exit.
  EXPECT_EQ(s().Screen().find(std::string(kSavePrompt)), std::string::npos);
  const std::string saved = s().File("mine.ini");
  EXPECT_NE(saved.find("[UID10]\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[UID20]\r\n"), std::string::npos) << saved;
  const std::string csv = s().File("table.csv");
  EXPECT_EQ(csv.rfind("UID,Name,Score,usecMemTest,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\r\nUID20,\"Machine 20\",20,"), std::string::npos) << csv;
  // mine.ini exists at the start, so even the usual message about a database that was not found is
  // absent.
  EXPECT_EQ(s().File("veloxtar.log"), "");
}

TEST_F(MenuProgram, DecliningThePromptKeepsTheOldFile) {
  s().PutFile("database.ini", Entry(10));
  s().PutFile("out.ini", Entry(20));
  Start("-k");
  if (!started()) return;
  Press("d", "Import results");
  Press("i", "Wildcards ok.");
  s().Type("out.ini");
  s().Key("Enter");
  EXPECT_TRUE(s().WaitForNo("Wildcards ok.")) << s().Screen();
  s().Key("o");
  EXPECT_TRUE(s().WaitForNo("entry added")) << s().Screen();
  s().Key("Escape");
  EXPECT_TRUE(s().WaitFor(std::string(kSavePrompt))) << s().Screen();
  s().Key("n");
  const auto status = s().WaitForExit();
  ASSERT_TRUE(status.has_value()) << s().Screen();
  EXPECT_EQ(*status, 0);
  // Compared with the very text put there, so rewriting the old entry in another layout would fail
  // as well as saving the new one.
  EXPECT_EQ(s().File("database.ini"), Entry(10));
}

// Output sent to a file while the user types at the terminal: the screen still comes to the
// terminal, so no key acts on a screen nobody sees, and the file gets only the banner.
TEST_F(MenuProgram, OutputToAFileStillShowsTheScreenOnTheTerminal) {
  // Calls the session directly because the redirection travels in the arguments. In the test body
  // an assertion may end the test, so started() is not needed.
  s().Start(VX_VELOXTAR, "> out.txt");
  ASSERT_TRUE(s().WaitFor(std::string(kMenuTitle))) << s().Screen();
  Leave();
  EXPECT_EQ(s().File("out.txt"),
            "VELOXTAR | 16-bit real-mode x86 Benchmarking Suite | Version 0.38h\n");
}

// Without a terminal the piped bytes are the keys and their end counts as Esc: the program
// can never wait for ever.
TEST(MenuProgramPiped, EndOfInputLeavesTheProgram) {
  const std::filesystem::path folder = std::filesystem::path(VX_E2E_WORK_DIR) / "Piped";
  std::error_code ignored;
  // Leftovers of an earlier run must go first: an old database.ini would change what the program
  // loads and fail the last check.
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // command runs; binary mode keeps the CR LF pairs as they are.
  std::ofstream(folder / "out.ini", std::ios::binary) << Entry(20);
  // Import out.ini, then the input ends: Esc closes the import's report, Esc leaves the menu
  // and Esc declines the save.
  const std::string command = "cd " + testing::Quoted(folder.string()) +
                              " && printf 'diout.ini\\r' | timeout 120 env -u VELOXTAR_MACHINE " +
                              testing::Quoted(VX_VELOXTAR) + " > screen.txt 2>&1; echo $?";
  // The program's output goes to screen.txt, so the shell prints nothing but the exit status. For
  // a pipeline that is the status of its last command, here timeout, which passes on the program's
  // own and gives 124 when the limit strikes. The keys are d and i for the import, the file name
  // and a carriage return.
  const std::string status = testing::RunShell(command);
  EXPECT_EQ(status, "0\n") << testing::ReadFile(folder / "screen.txt");
  EXPECT_EQ(testing::ReadFile(folder / "veloxtar.log"),
            "=ERROR=  Database file database.ini not found.\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "database.ini"));
}

}  // namespace
}  // namespace vx
