// The database screens as a user meets them: realtime matching and the clock dial, compare,
// the browser with jumps, delete and the editor, Add this system, and the screens at 43 and 50
// rows; each through the real binary in a terminal of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "tmux_session.h"

namespace vx {
namespace {

using testing::TmuxSession;

constexpr std::string_view kMenuTitle = "The Kestrel PC Benchmark";
constexpr std::uint64_t kXtHz = 4772727;

// A database section; `timings` in the file's order MemoryTest, OpcodeTest, VidramTest,
// MemEATest, 3DGameTest.
std::string Section(const std::string& uid, const std::string& name, int score,
                    const std::vector<int>& timings, const std::string& description = "") {
  // The order must match the one in which ProfileOnce returns its timings, since values and keys
  // are paired by index alone. A shorter vector than five would be read past its end.
  static const char* const kKeys[] = {"MemoryTest", "OpcodeTest", "VidramTest", "MemEATest",
                                      "3DGameTest"};
  std::string text = "[" + uid + "]\r\n";
  for (std::size_t i = 0; i < 5; ++i)
    text += std::string(kKeys[i]) + "=" + std::to_string(timings[i]) + "\r\n";
  text += "Score=" + std::to_string(score) + "\r\nBIOSCRC16=1234\r\nMachine=" + name + "\r\n";
  if (!description.empty()) text += "Description=" + description + "\r\n";
  return text + "\r\n";
}

// The Score and the five timings that -i prints, in the file's order.
struct Profiled {
  int score = 0;
  std::vector<int> timings;
};

// Measures a machine through the real binary and returns the numbers in the order Section writes
// them, so a test can build a database entry that the same program should later match. An empty
// machine sets no variable; RunProgram has removed an inherited VELOXTAR_MACHINE, so the built-in
// default is measured.
Profiled ProfileOnce(const std::string& folder, const std::string& machine) {
  testing::ProgramRun run;
  run.arguments = {"-i"};
  if (!machine.empty()) run.environment["VELOXTAR_MACHINE"] = machine;
  const testing::ProgramResult result = testing::RunProgram(VX_VELOXTAR, run, folder);
  EXPECT_EQ(result.exit_code, 4) << result.err;
  std::map<std::string, int> values;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // Each label is padded to 22 columns and is kept with its blanks as the key; atoi then skips
    // blanks before the number and stops at whatever follows it.
    if (line.size() > 22) values[line.substr(0, 22)] = std::atoi(line.c_str() + 22);
  }
  // The keys must carry the same padding as the output. A label that is not found yields 0,
  // because operator[] inserts a missing key.
  return {values["Score:                "],
          {values["Memory:               "], values["Opcode exercise:      "],
           values["Vid adapter speed:    "], values["Effective addressing: "],
           values["3DGame distribution:  "]}};
}

// Like the menu tests' fixture, but Start returns whether the menu came and Leave can answer the
// save prompt. TallScreens builds on it, so a change here reaches the parameterized tests too.
class ScreensProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux cannot run a session here";
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterized tests have a slash in their names: FillTheCondensedScreen/43Rows becomes
    // FillTheCondensedScreen-43Rows, which can serve as one folder name.
    std::replace(name.begin(), name.end(), '/', '-');  // a folder and a socket name
    session_.emplace(name, std::filesystem::path(VX_E2E_WORK_DIR) / name);
  }
  bool Start(const std::string& arguments = "", const std::string& environment = "") {
    s().Start(VX_VELOXTAR, arguments, environment);
    if (s().WaitFor(std::string(kMenuTitle))) return true;
    ADD_FAILURE() << "the main menu did not show:\n" << s().Screen();
    return false;
  }
  TmuxSession& s() { return *session_; }
  void Press(const std::string& key, const std::string& shown) {
    s().Key(key);
    EXPECT_TRUE(s().WaitFor(shown)) << "after " << key << ":\n" << s().Screen();
  }
  // The pane's rows, from 1.
  std::string Row(int number) {
    // Asks for the screen anew on each call, so wait for the drawing to finish before comparing
    // several rows.
    std::istringstream lines(s().Screen());
    std::string line;
    for (int i = 0; i < number && std::getline(lines, line); ++i) {
    }
    return line;
  }
  // An empty answer means that no prompt is expected, so a test that leaves without one also shows
  // that nothing was changed. With "y" or "n" the prompt must appear first.
  void Leave(const std::string& answer = "") {
    s().Key("Escape");
    if (!answer.empty()) {
      EXPECT_TRUE(s().WaitFor("Database has been changed; save it?")) << s().Screen();
      s().Key(answer);
    }
    const auto status = s().WaitForExit();
    ASSERT_TRUE(status.has_value()) << s().Screen();
    EXPECT_EQ(*status, 0);
  }

  std::optional<TmuxSession> session_;
};

// Each step of the dial multiplies the clock by 1.1, so six steps take 4772727 Hz to about 8455177
// Hz, shown as 8.46 MHz. Both clocks are measured first and stored as entries; the match must then
// move from one to the other as the keys turn the dial.
TEST_F(ScreensProgram, TheRealtimeMatchFollowsTheClockDial) {
  // The default XT as it is and dialled six steps up, profiled by -i for the database.
  const auto dialled_hz = static_cast<std::uint64_t>(std::llround(kXtHz * std::pow(1.1, 6)));
  s().PutFile("dialled.ini", "[machine]\nname=Dialled XT\n\n[processor]\nclock=" +
                                 std::to_string(dialled_hz) + "\n");
  const std::string folder = s().folder().string();
  const Profiled plain = ProfileOnce(folder, "");
  const Profiled dialled = ProfileOnce(folder, folder + "/dialled.ini");
  // If both scores were equal, the database could not show that the dial changed anything, so the
  // test stops here.
  ASSERT_LT(plain.score, dialled.score);
  s().PutFile("database.ini", Section("UIDPLAIN", "Plain XT", plain.score, plain.timings,
                                      "Match at the profile's clock") +
                                  Section("UIDDIALLED", "Dialled XT", dialled.score,
                                          dialled.timings, "Match six steps up"));
  if (!Start()) return;
  EXPECT_NE(s().Title().find("at 4.77 MHz"), std::string::npos) << s().Title();
  s().Key("b");
  Press("r", "Match at the profile's clock");
  EXPECT_NE(s().Screen().find("most closely matches the following entry"), std::string::npos);
  // As many steps as the exponent used for dialled_hz; the two must change together.
  for (int i = 0; i < 6; ++i) s().Key("C-F12");
  EXPECT_TRUE(s().WaitFor("Match six steps up")) << s().Screen();
  char shown[32];
  std::snprintf(shown, sizeof shown, "at %.2f MHz", static_cast<double>(dialled_hz) / 1e6);
  EXPECT_NE(s().Title().find(shown), std::string::npos) << s().Title();
  // The second pair, for terminals that keep Ctrl-F11 and Ctrl-F12 to themselves.
  for (int i = 0; i < 6; ++i) s().Key("M--");
  EXPECT_TRUE(s().WaitFor("Match at the profile's clock")) << s().Screen();
  EXPECT_NE(s().Title().find("at 4.77 MHz"), std::string::npos) << s().Title();
  // Keys other than Esc do nothing; Esc goes back to the menu.
  s().Key("x");
  // The text was already there, so the wait alone would pass at once; the Escape below confirms
  // the screen had not been left, since at the main menu it would end the program.
  EXPECT_TRUE(s().WaitFor("Match at the profile's clock"));
  Press("Escape", std::string(kMenuTitle));
  Leave();
}

// The menu tests cover the refusal with no entries; a single entry is the largest count that must
// still be refused.
TEST_F(ScreensProgram, RealtimeAndCompareWantTwoEntries) {
  s().PutFile("database.ini", Section("UIDONE", "Only one", 10, {1, 2, 3, 4, 5}));
  if (!Start()) return;
  s().Key("b");
  Press("r", "Need more than one database entry for this to be useful.");
  s().Key("o");
  EXPECT_TRUE(s().WaitForNo("Need more than one")) << s().Screen();
  s().Key("b");
  Press("c", "Need more than one database entry for this to be useful.");
  s().Key("o");
  EXPECT_TRUE(s().WaitForNo("Need more than one")) << s().Screen();
  Leave();
}

// Both lists start on Alpha, hence "Same". Moving the second list to Beta gives 1.50x, the ratio
// of the scores 1500 and 1000 and also of the memory timings 300 and 200.
TEST_F(ScreensProgram, CompareShowsTheVerdictBetweenTheHalves) {
  s().PutFile("database.ini", Section("UIDA", "Alpha", 1000, {300, 100, 100, 100, 100}) +
                                  Section("UIDB", "Beta", 1500, {200, 100, 100, 100, 100}));
  if (!Start()) return;
  s().Key("b");
  Press("c", "  Same  ");
  EXPECT_NE(s().Screen().find("Use TAB to switch between system lists."), std::string::npos);
  s().Key("Tab");
  Press("Down", " 1.50x Faster ");
  s().Key("Tab");
  // Tab went back to the first list, and End moves it to Beta, its last entry, so both halves show
  // the same system again.
  s().Key("End");
  EXPECT_TRUE(s().WaitFor("  Same  ")) << s().Screen();
  Press("Escape", std::string(kMenuTitle));
  Leave();
}

TEST_F(ScreensProgram, TheBrowserJumpsDeletesAndEdits) {
  // Neither the file nor the scores put Maple first, so seeing it first shows that the list is
  // sorted by name.
  s().PutFile("database.ini", Section("UIDMOUSE", "Mouse", 10, {1, 2, 3, 4, 5}, "About Mouse") +
                                  Section("UIDMAPLE", "Maple", 20, {1, 2, 3, 4, 5}, "About Maple") +
                                  Section("UIDZEBRA", "Zebra", 30, {1, 2, 3, 4, 5}, "About Zebra"));
  if (!Start()) return;
  s().Key("d");
  Press("n", "About Maple");
  EXPECT_NE(s().Screen().find("DEL to delete"), std::string::npos);
  Press("z", "About Zebra");
  // From Zebra the jump wraps round to the first name with this letter; pressing it again moves on
  // to the next one, Mouse.
  Press("m", "About Maple");
  Press("m", "About Mouse");
  // Delete asks first; No keeps the entry.
  Press("DC", "Delete Mouse from the database?");
  s().Key("n");
  EXPECT_TRUE(s().WaitFor("About Mouse")) << s().Screen();
  // DC is tmux's name for the Delete key.
  Press("DC", "Delete Mouse from the database?");
  s().Key("y");
  // Satisfied only when the question and the entry's own row and details are gone, as each of them
  // contains the name.
  EXPECT_TRUE(s().WaitForNo("Mouse")) << s().Screen();
  EXPECT_TRUE(s().WaitFor("About Zebra")) << s().Screen();
  // Enter opens the editor; Esc there returns to the browser.
  Press("Enter", "Editing System UIDZEBRA");
  s().Key("Escape");
  EXPECT_TRUE(s().WaitForNo("Editing System")) << s().Screen();
  Press("Enter", "Editing System UIDZEBRA");
  // Moves to the end of the name so that the typed text is appended to "Zebra" instead of going in
  // at another place.
  s().Key("End");
  s().Type(" II");
  s().Key("M-o");
  EXPECT_TRUE(s().WaitFor("Zebra II")) << s().Screen();
  Press("Escape", std::string(kMenuTitle));
  Leave("y");
  const std::string saved = s().File("database.ini");
  // The search is case-sensitive: it covers the name and the description "About Mouse", but would
  // not find the UID, which is in capitals.
  EXPECT_EQ(saved.find("Mouse"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Machine=Zebra II\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Machine=Maple\r\n"), std::string::npos) << saved;
}

TEST_F(ScreensProgram, AddThisSystemOpensTheEditorAndKeepsTheEntry) {
  if (!Start()) return;
  s().Key("d");
  // Just the start of the UID is given, as the program makes it up for the measured system. There
  // is no database file, so this becomes the first entry.
  Press("a", "Editing System UID");
  EXPECT_NE(s().Screen().find("PC/XT"), std::string::npos) << s().Screen();
  s().Key("End");
  s().Type(" on my desk");
  s().Key("M-o");
  EXPECT_TRUE(s().WaitForNo("Editing System")) << s().Screen();
  s().Key("d");
  Press("n", "PC/XT on my desk");
  EXPECT_NE(s().Screen().find("Video Adapter: CGA"), std::string::npos) << s().Screen();
  Press("Escape", std::string(kMenuTitle));
  Leave("y");
  const std::string saved = s().File("database.ini");
  EXPECT_NE(saved.find("Machine=PC/XT on my desk\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("VideoSystem=CGA\r\n"), std::string::npos) << saved;
}

TEST_F(ScreensProgram, CancellingTheEditorOfANewSystemLeavesNothingToSave) {
  s().PutFile("database.ini", Section("UIDONE", "Only one", 10, {1, 2, 3, 4, 5}));
  if (!Start()) return;
  s().Key("d");
  Press("a", "Editing System UID");
  // Alt-C cancels, where Alt-O in the tests above accepts the entry.
  s().Key("M-c");
  EXPECT_TRUE(s().WaitForNo("Editing System")) << s().Screen();
  // Nothing changed, so leaving asks nothing.
  Leave();
  EXPECT_EQ(s().File("database.ini"), Section("UIDONE", "Only one", 10, {1, 2, 3, 4, 5}));
}

struct TallCase {
  const char* profile;
  int rows;
};

class TallScreens : public ScreensProgram, public ::testing::WithParamInterface<TallCase> {};

TEST_P(TallScreens, FillTheCondensedScreen) {
  const TallCase& c = GetParam();
  std::string entries;
  // Forty names are more than the longest list here can show, 33 at 50 rows and 26 at 43, so the
  // list is filled down to its last row.
  for (int i = 1; i <= 40; ++i) {
    entries += Section("UID" + std::to_string(i), "System " + std::to_string(i), i * 10,
                       {100, 100, 100, 100, 100});
  }
  s().PutFile("database.ini", entries);
  // Set before the start so that the program finds the pane at its full height.
  s().SetRows(c.rows);
  if (!Start("-c", std::string("VELOXTAR_MACHINE=") + c.profile)) return;
  // The hint comes before the first drawing; the panels' titles show the drawing is there.
  s().Key("d");
  Press("n", "System Details:");
  EXPECT_EQ(Row(c.rows).rfind("Browse using movement keys", 0), 0u) << s().Screen();
  // The list runs from row 1 to R - 16: R - 17 names.
  EXPECT_NE(Row(c.rows - 17).find("System"), std::string::npos) << s().Screen();
  // This character is the lower left corner of a double frame, so the panel must end directly
  // above the hint on the last row.
  EXPECT_NE(Row(c.rows - 1).find("\u255A"), std::string::npos) << s().Screen();
  Press("Escape", std::string(kMenuTitle));
  s().Key("b");
  Press("c", "  Same  ");
  EXPECT_EQ(Row(c.rows).rfind("Use TAB to switch", 0), 0u) << s().Screen();
  // Integer division: row 21 of 43 and row 25 of 50.
  EXPECT_NE(Row(c.rows / 2).find("Same"), std::string::npos) << s().Screen();
  Press("Escape", std::string(kMenuTitle));
  s().Key("b");
  Press("r", "Matched system detail:");
  EXPECT_EQ(Row(c.rows).rfind("Adjust your machine or emulator", 0), 0u) << s().Screen();
  // The lower panel keeps its height and moves with the screen: its title is on row 28 of 43 and
  // row 35 of 50.
  EXPECT_NE(Row(c.rows - 15).find("Matched system detail:"), std::string::npos) << s().Screen();
  Press("Escape", std::string(kMenuTitle));
  Leave();
}

// The row count becomes part of the test's name and so of its folder, so a further case needs a
// row count of its own or another naming rule.
INSTANTIATE_TEST_SUITE_P(Condensed, TallScreens,
                         ::testing::Values(TallCase{"pc-at", 43}, TallCase{"386dx-33", 50}),
                         [](const auto& test_case) {
                           return std::to_string(test_case.param.rows) + "Rows";
                         });

}  // namespace
}  // namespace vx
