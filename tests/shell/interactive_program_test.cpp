/*
 * Plays whole runs of the interactive program from scripted keys and judges them by exit code,
 * screens, log and files on disk. The fixture normally stores a screen just before each key is
 * read, so the screen at index n is what the user saw when pressing key n, counted from 0. Key
 * scripts are exact: an unexpected box takes a key meant for a later step and the script runs dry,
 * which ran_dry reveals. After a submenu item the program is back at the main menu. The import
 * report, key translation and display effects are also called directly.
 */
#include "shell/interactive_program.h"

#include <gtest/gtest.h>

#include <optional>

#include "database/database_file.h"
#include "database/heap_charge.h"
#include "menu_fixture.h"
#include "shell/import_report.h"
#include "toolkit/colours.h"

namespace vx::shell {
namespace {

using test::DatabaseText;
using test::MenuFixture;
using toolkit::kKeyEnter;
using toolkit::kKeyEsc;

// Row 25 of a snapshot.
std::string HelpRow(const std::string& screen) { return screen.substr(24 * 81, 80); }
// Fills a help text up to the 80 columns that HelpRow cuts out. A snapshot row is 80 characters
// and a newline, so row 25 starts at 24 * 81 = 1944. The text must not be longer than 80
// characters: the subtraction is unsigned and would wrap to a huge length.
std::string Padded(std::string text) { return text + std::string(80 - text.size(), ' '); }

TEST(InteractiveProgram, BrowsesTheInformationScreensAndLeavesCleanly) {
  MenuFixture fixture;
  // I, S, M and A each open an item, and the key after each one closes it again. The last Esc
  // leaves the main menu.
  fixture.Keys({'I', 'x', 'S', kKeyEsc, 'M', 'x', 'A', 'O', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  // Nine keys give nine screens: even indexes show the menu, odd ones an open item. The assertion
  // stops the test here, since the indexes below would otherwise reach past the end.
  ASSERT_EQ(fixture.screens.size(), 9u);
  // The menu's own screen comes back after an item; nothing of the item stays.
  const std::string menu_screen = fixture.screens[0];
  // Only this return can equal the first screen exactly, because the highlight is still on the
  // first item. The later menu screens differ in highlight and help line.
  EXPECT_EQ(fixture.screens[2], menu_screen);
  for (const std::size_t i : {2u, 4u, 6u, 8u}) {
    for (const char* trace : {"Press any key", "User settings", "Debug message", "Memory free"}) {
      EXPECT_EQ(fixture.screens[i].find(trace), std::string::npos) << i << ": " << trace;
    }
  }
  // The highlight stays on the item that ran last, so the help line is that of About.
  EXPECT_EQ(HelpRow(fixture.screens[8]), Padded("About this program"));
  EXPECT_NE(menu_screen.find("The Kestrel PC Benchmark"), std::string::npos);
  EXPECT_NE(menu_screen.find("\xB0\xB0\xB0"), std::string::npos);
  EXPECT_EQ(HelpRow(menu_screen), Padded("A quick explanation of what you can use VELOXTAR for"));
  EXPECT_NE(fixture.screens[1].find("Press any key to dismiss"), std::string::npos);
  EXPECT_NE(fixture.screens[3].find("User settings are controlled via command-line switches."),
            std::string::npos);
  EXPECT_NE(fixture.screens[5].find("Debug message console."), std::string::npos);
  EXPECT_NE(fixture.screens[5].find("Attempting to import: database.ini"), std::string::npos);
  EXPECT_NE(fixture.screens[7].find("Memory free:"), std::string::npos);
  // There is no database file in this run, so the count of systems is left out.
  EXPECT_EQ(fixture.screens[7].find("Systems loaded"), std::string::npos);
  // The only message above information level: the missing database.
  EXPECT_EQ(fixture.LogFile(), "=ERROR=  Database file database.ini not found.\r\n");
  // The screen is left blank.
  EXPECT_EQ(test::ScreenText(fixture.platform), []() {
    std::string blank;
    for (int row = 0; row < 25; ++row) blank += std::string(80, ' ') + "\n";
    return blank;
  }());
}

TEST(InteractiveProgram, HelpLineFollowsTheHighlight) {
  MenuFixture fixture;
  // Screen 1 follows the first Down and screen 3 follows Enter, with the submenu open on its first
  // item. Up from there wraps round to the end of the submenu, which is screen 4. One Esc closes
  // the submenu and the other the main menu.
  fixture.Keys(
      {toolkit::kKeyDown, toolkit::kKeyDown, kKeyEnter, toolkit::kKeyUp, kKeyEsc, kKeyEsc});
  fixture.Run();
  ASSERT_GE(fixture.screens.size(), 5u);
  EXPECT_EQ(HelpRow(fixture.screens[1]),
            Padded("Benchmark your machine realtime, or compare two systems"));
  EXPECT_EQ(HelpRow(fixture.screens[3]),
            Padded("Takes a fingerprint of this system and adds it to the database"));
  EXPECT_EQ(HelpRow(fixture.screens[4]),
            Padded("Creates comma-separated file suitable for use with spreadsheets"));
}

// One refused menu item: how to reach it from the main menu, and the text that must appear both in
// the warning box and, after "Warning: ", in the log.
struct RefusalCase {
  std::vector<toolkit::Key> keys;  // the keys that choose the item
  std::string message;
};

class RefusedItems : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedItems, WarnOnAnEmptyDatabaseAndLogTheWarning) {
  MenuFixture fixture;
  for (const toolkit::Key key : GetParam().keys) fixture.keys.Push(key);
  // O closes the warning box and Esc leaves the main menu. No database file was put in place, so
  // the run starts with no entries.
  fixture.Keys({'O', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_TRUE(fixture.Shown("Warning:"));
  EXPECT_TRUE(fixture.Shown(GetParam().message));
  EXPECT_TRUE(fixture.Logged("Warning: " + GetParam().message)) << fixture.LogFile();
}

INSTANTIATE_TEST_SUITE_P(
    Items, RefusedItems,
    ::testing::Values(
        RefusalCase{{'B', 'R'}, "Need more than one database entry for this to be useful."},
        RefusalCase{{'B', 'C'}, "Need more than one database entry for this to be useful."},
        // The fixture runs without the benchmark engine.
        RefusalCase{{'D', 'A'}, "The benchmark code could not be loaded."},
        RefusalCase{{'D', 'N'}, "Cannot browse an empty database!  Add a system first?"},
        RefusalCase{{'D', 'P'}, "Cannot browse an empty database!  Add a system first?"},
        RefusalCase{{'D', 'S'}, "Cannot save an empty database.  Add a system first?"},
        RefusalCase{{'D', 'E'}, "Cannot export an empty database.  Add a system first?"}));

TEST(InteractiveProgram, LoadingAtStartIsNoChangeAndAboutCountsTheSystems) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10, 20}));
  fixture.Keys({'A', 'O', kKeyEsc});
  // A save offer after Esc would need a fourth key, so a script that does not run dry shows that
  // loading did not count as a change.
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry()) << "a save was offered for an unchanged database";
  // The text is cut off before the estimate, which depends on the free memory.
  EXPECT_TRUE(fixture.Shown(" Systems loaded: 2 (RAM holds ~"));
  EXPECT_EQ(fixture.LogFile(), "");
}

TEST(InteractiveProgram, ImportsByWildcardAndSavesWhenAskedAtExit) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out1.ini", DatabaseText({20}));
  fixture.platform.PutFile("out2.ini", DatabaseText({30}));
  fixture.platform.PutFile("other.txt", DatabaseText({40}));
  fixture.Keys({'D', 'I'});
  // The pattern is typed in capitals while the files have small letters, so matching has to ignore
  // case. other.txt does not fit the pattern and its UID40 must stay out.
  fixture.Type("OUT*.INI");
  // Enter accepts the pattern, O closes the import's report, Esc leaves the menu, and Y answers
  // the save offer that the import has caused.
  fixture.Keys({kKeyEnter, 'O', kKeyEsc, 'Y'});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_TRUE(fixture.Shown("Enter the path+file to import.  Wildcards ok."));
  EXPECT_TRUE(fixture.Shown("Database has been changed; save it?"));
  const std::string saved = fixture.platform.GetFile("database.ini");
  EXPECT_NE(saved.find("[UID10]"), std::string::npos);
  EXPECT_NE(saved.find("[UID20]"), std::string::npos);
  EXPECT_NE(saved.find("[UID30]"), std::string::npos);
  EXPECT_EQ(saved.find("[UID40]"), std::string::npos);
}

TEST(InteractiveProgram, DecliningTheSavePromptKeepsTheFile) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  fixture.Keys({'D', 'I'});
  fixture.Type("out.ini");
  // Same path as a saving exit, but N declines, so the file must keep its exact old text although
  // the import added an entry in memory.
  fixture.Keys({kKeyEnter, 'O', kKeyEsc, 'N'});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_EQ(fixture.platform.GetFile("database.ini"), DatabaseText({10}));
}

TEST(InteractiveProgram, SavingFromTheMenuClearsTheChangeSoLeavingAsksNothing) {
  MenuFixture fixture;
  // A database name other than the default shows that both loading and saving go by the settings.
  fixture.settings.SetDatabaseFileName("my.ini");
  fixture.platform.PutFile("my.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  fixture.Keys({'D', 'I'});
  fixture.Type("out.ini");
  // A successful save shows no box, so the Esc right after S already belongs to the main menu.
  // With the change cleared, that Esc ends the run.
  fixture.Keys({kKeyEnter, 'O', 'D', 'S', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry()) << "leaving asked to save again";
  EXPECT_FALSE(fixture.Shown("Database has been changed"));
  const std::string saved = fixture.platform.GetFile("my.ini");
  EXPECT_NE(saved.find("[UID20]"), std::string::npos);
  EXPECT_EQ(fixture.LogFile(), "");
}

TEST(InteractiveProgram, AFailedSaveKeepsTheOldFileAndLeavingStillOffersToSave) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  // Set before the run starts, so every save in it fails at the step that replaces the old file.
  fixture.platform.FailReplace(true);
  fixture.Keys({'D', 'I'});
  fixture.Type("out.ini");
  // The second O closes the error box. The failed save leaves the database marked as changed, so
  // Esc still brings the save offer, which N declines.
  fixture.Keys({kKeyEnter, 'O', 'D', 'S', 'O', kKeyEsc, 'N'});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_TRUE(fixture.Shown("Error!"));
  EXPECT_TRUE(fixture.Shown("Saving failed; database.ini was left as it was."));
  // The box says why, since the log is out of sight.
  EXPECT_TRUE(fixture.Shown("Reason: the disk is full or an I/O error occurred."));
  EXPECT_TRUE(fixture.Shown("Database has been changed; save it?"));
  EXPECT_EQ(fixture.platform.GetFile("database.ini"), DatabaseText({10}));
  EXPECT_TRUE(fixture.Logged(
      "=ERROR=  Saving failed; database.ini was left as it was. Reason: the disk is full or an I/O "
      "error occurred."));
}

TEST(InteractiveProgram, AFailedSaveAtExitAsksAgainUntilTheUserGivesUp) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  fixture.platform.FailReplace(true);
  fixture.Keys({'D', 'I'});
  fixture.Type("out.ini");
  // Y tries to save and fails, O closes the error box, and the offer comes back for N to decline.
  // Leaving after the first failure would have lost the changes without a word.
  fixture.Keys({kKeyEnter, 'O', kKeyEsc, 'Y', 'O', 'N'});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  // Not running dry only shows that there were enough keys. That none is left shows that the
  // second offer really took the N.
  EXPECT_EQ(fixture.keys.left(), 0u);
  EXPECT_EQ(fixture.platform.GetFile("database.ini"), DatabaseText({10}));
}

TEST(InteractiveProgram, PartiallyLoadedRefusesToSaveAndOffersNothingAtExit) {
  MenuFixture fixture;
  // The collection's array takes 1040 bytes; then no more than 8000 are free.
  fixture.platform.SetHeap(9000);
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  // The first O closes the box shown at the start and the second the refusal to save. Nothing is
  // offered after Esc, as a save would replace the whole file with the part that was loaded.
  fixture.Keys({'O', 'D', 'S', 'O', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry()) << "a save was offered";
  EXPECT_TRUE(fixture.Shown("database.ini was only partly loaded; it will not be saved over."));
  EXPECT_TRUE(fixture.Shown("Database read-only; only partially loaded due to lack of RAM."));
  EXPECT_TRUE(fixture.Logged("=ERROR=  Commit of UID10 rejected due to lack of available RAM"));
}

// A file that could not be read whole is read-only too, and the refusal does not blame the
// memory.
TEST(InteractiveProgram, AReadFailureRefusesToSaveAndSaysWhy) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.FailReads(true);
  // The same keys as for a partial load: a box at the start, then the refusal. Only the stated
  // reason differs.
  fixture.Keys({'O', 'D', 'S', 'O', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry()) << "a save was offered";
  EXPECT_TRUE(fixture.Shown("Database read-only; it could not be read whole."));
  EXPECT_FALSE(fixture.Shown("due to lack of RAM"));
}

TEST(InteractiveProgram, ExportsToTheFileTheUserNames) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10, 20}));
  fixture.Keys({'D', 'E'});
  fixture.Type("table.csv");
  // Enter starts the export and the next key is already Esc for the main menu, since a successful
  // export shows no box.
  fixture.Keys({kKeyEnter, kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry()) << "exporting counted as a change";
  EXPECT_TRUE(fixture.Shown("Enter the path+file to export to a .CSV file."));
  const std::string csv = fixture.platform.GetFile("table.csv");
  // Searching backwards from position 0 can match only at the very start, so the header has to be
  // the first thing in the file.
  EXPECT_EQ(csv.rfind("UID,Name,Score,", 0), 0u);
  EXPECT_NE(csv.find("\r\nUID10,\"Machine 10\",10,"), std::string::npos);
  EXPECT_NE(csv.find("\r\nUID20,\"Machine 20\",20,"), std::string::npos);
}

TEST(InteractiveProgram, AFailedExportIsShownAndACancelledOneIsNot) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.Keys({'D', 'E'});
  fixture.Type("nowhere\\table.csv");
  // The first export fails and O closes its error box. In the second, Esc cancels at the file
  // name, and the last Esc leaves the menu.
  fixture.Keys({kKeyEnter, 'O', 'D', 'E', kKeyEsc, kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_TRUE(fixture.Shown("Export failed; nothing was written to nowhere\\table.csv."));
  EXPECT_TRUE(fixture.Shown("Reason: the folder nowhere\\ does not exist."));
  const std::string log = fixture.LogFile();
  EXPECT_NE(log.find("=ERROR=  Export failed; nothing was written to nowhere\\table.csv. Reason: "
                     "the folder nowhere\\ does not exist.\r\n"),
            std::string::npos)
      << log;
  // Looks for a second mention after the first one: the cancelled export must not have added a
  // line of its own.
  EXPECT_EQ(log.find("Export failed", log.find("Export failed") + 1), std::string::npos) << log;
}

TEST(InteractiveProgram, ImportsProgressWindowIsGoneWhenTheImportEnds) {
  MenuFixture fixture;
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  std::string before;
  std::string after;
  DispatchTable table = StandardDispatch();
  // Takes the place of the standard import item, so no file name is asked for and no report box
  // opens. The screen is read directly on both sides of the call, because snapshots are taken only
  // when a key is read.
  table.Add(12, [&](Session& session) {
    before = test::ScreenText(session.platform);
    database::ImportDatabase(session.database, "out.ini");
    after = test::ScreenText(session.platform);
  });
  fixture.dispatch = table;
  // The import counts as a change even with no database file at the start, so Esc leads to the
  // save offer and N declines it.
  fixture.Keys({'D', 'I', kKeyEsc, 'N'});
  fixture.Run();
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fixture.Shown("Database has been changed; save it?"));
}

TEST(InteractiveProgram, ReportsAHeapChargeHeldPastTheShutdown) {
  MenuFixture fixture;
  // Lives outside the session so that the charge is still held when the program counts its memory.
  // Declared after the fixture, it is destroyed before it, while the platform it points to still
  // exists.
  std::optional<database::HeapCharge> kept;
  DispatchTable table = StandardDispatch();
  table.Add(1, [&](Session& session) { kept.emplace(&session.platform, 64); });
  fixture.dispatch = table;
  fixture.Keys({'I', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_TRUE(fixture.Logged("Warning: Memory leak of 64 bytes at exit.")) << fixture.LogFile();
}

TEST(InteractiveProgram, ReportsNoLeakAfterEveryStandardItem) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10, 20, 30}));
  fixture.platform.PutFile("out.ini", DatabaseText({40}));
  // Each item is followed by the key that closes it, except the export and the save, which show no
  // box when they succeed. The save also clears the change made by the import, so the last Esc
  // ends the run without a question.
  fixture.Keys({'I', 'x', 'S', 'O', 'M', 'x', 'A', 'O', 'D', 'I'});
  fixture.Type("out.ini");
  fixture.Keys({kKeyEnter, 'O', 'D', 'E'});
  fixture.Type("x.csv");
  fixture.Keys({kKeyEnter, 'D', 'S', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  // An empty log rules out the warning about memory as well as any error from the items.
  EXPECT_EQ(fixture.LogFile(), "");
}

TEST(InteractiveProgram, EndOfInputLeavesEveryMenuAndDialog) {
  // After the host's input ends the BIOS answers every read with a null key.
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  // These are words as BIOS interrupt 0x16 returns them, with the scan code in the high byte and
  // the character in the low one. The file name follows with scan code 0, and its carriage return
  // acts as Enter.
  std::vector<std::uint16_t> typed = {0x2064 /* d */, 0x1769 /* i */};
  for (const char c : std::string("out.ini\r")) typed.push_back(std::uint8_t(c));
  std::size_t next = 0;
  int null_keys = 0;
  fixture.platform.OnInterrupt(0x16, [&](Registers& registers) {
    // Function 1 only asks whether a key is waiting and must not use one up. The zero flag means
    // that none is.
    if (registers.ah() == 0x01) {
      registers.zero = next >= typed.size();
      return;
    }
    if (next < typed.size()) {
      registers.ax = typed[next++];
    } else {
      registers.ax = 0;
      ++null_keys;
    }
  });
  // With no key source set, the program reads through interrupt 0x16, where a null key is turned
  // into Esc. Without that, the menus would go on reading null keys and never close.
  InteractiveOptions options;  // the machine's own keyboard
  const int code = RunInteractive(fixture.platform, fixture.console, fixture.settings,
                                  fixture.startup, nullptr, std::move(options));
  EXPECT_EQ(code, 0);
  // Esc closes the import's report, Esc leaves the main menu, Esc declines the save.
  EXPECT_EQ(null_keys, 3);
  EXPECT_EQ(fixture.platform.GetFile("database.ini"), DatabaseText({10}));
}

// Someone else's changes to the database file are never replaced without asking.
TEST(InteractiveProgram, SavingAsksFirstWhenTheFileChangedOnDisk) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  DispatchTable table = StandardDispatch();
  // Stands in for another program: it rewrites the file after the database was loaded, adding
  // UID99.
  table.Add(1, [&](Session&) { fixture.platform.PutFile("database.ini", DatabaseText({10, 99})); });
  fixture.dispatch = table;
  fixture.Keys({'D', 'I'});
  fixture.Type("out.ini");
  fixture.Keys({kKeyEnter, 'O', 'I', 'D', 'S', 'N', 'O', kKeyEsc, 'Y', 'Y'});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_TRUE(fixture.Shown("database.ini was changed since it was loaded; replace it?"));
  EXPECT_TRUE(fixture.Shown("Not saved; database.ini was left as it was."));
  // Declined from the menu, confirmed at the exit: only then is the other version replaced.
  const std::string saved = fixture.platform.GetFile("database.ini");
  EXPECT_NE(saved.find("[UID20]"), std::string::npos);
  EXPECT_EQ(saved.find("[UID99]"), std::string::npos);
}

TEST(InteractiveProgram, AFileUnchangedSinceItsOwnSaveIsSavedWithoutAsking) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  fixture.platform.PutFile("more.ini", DatabaseText({30}));
  fixture.Keys({'D', 'I'});
  fixture.Type("out.ini");
  // The first save rewrites the file, so the program has to take its own version as the new one to
  // compare with. Otherwise the second save would see a foreign change and ask.
  fixture.Keys({kKeyEnter, 'O', 'D', 'S', 'D', 'I'});
  fixture.Type("more.ini");
  fixture.Keys({kKeyEnter, 'O', 'D', 'S', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_FALSE(fixture.Shown("was changed since it was loaded"));
  EXPECT_NE(fixture.platform.GetFile("database.ini").find("[UID30]"), std::string::npos);
}

// A stop request (Ctrl-C, a termination request) closes whatever is open and leads to the same
// save offer as leaving by the menu.
TEST(InteractiveProgram, AStopRequestLeadsToTheSaveOffer) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  fixture.Keys({'D', 'I'});
  fixture.Type("out.ini");
  fixture.Keys({kKeyEnter, 'O', 'D', 'Y'});
  bool requested = false;
  // Once the submenu is open, only the answer to the save offer is left.
  fixture.stop_requested = [&] {
    // The last D is read with Y still to come, so exactly one key is left once the submenu is
    // open. The request is made a single time; later calls return false and Y can answer the save
    // offer.
    if (requested || fixture.keys.left() != 1) return false;
    return requested = true;
  };
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_TRUE(requested);
  EXPECT_EQ(fixture.keys.left(), 0u);
  EXPECT_TRUE(fixture.Shown(std::string(kSavePrompt)));
  EXPECT_NE(fixture.platform.GetFile("database.ini").find("[UID20]"), std::string::npos);
}

TEST(InteractiveProgram, AStartWithRejectedEntriesSaysSavingWillNotKeepThem) {
  MenuFixture fixture;
  // Two entries are turned down: the second UID10 as a duplicate and BAD for its missing timings.
  // The box quotes the reason of the first one only.
  fixture.platform.PutFile("database.ini",
                           DatabaseText({10, 10}) + "[BAD]\r\nMachine=no timings\r\n");
  fixture.Keys({'O', kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry());
  EXPECT_TRUE(fixture.Shown("2 entries of database.ini were rejected; saving will not keep them."));
  EXPECT_TRUE(fixture.Shown("First: UID10 rejected as a duplicate or redundant entry."));
}

TEST(InteractiveProgram, AStartThatKeepsEveryEntryShowsNoBox) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10, 20}));
  fixture.Keys({kKeyEsc});
  EXPECT_EQ(fixture.Run(), 0);
  EXPECT_FALSE(fixture.keys.ran_dry()) << "a box took the key that leaves the menu";
}

TEST(ImportReport, TellsWhatTheImportDid) {
  struct Case {
    database::ImportResult result;
    bool at_startup;
    MessageKind kind;
    std::string first_line;
  };
  // The results build on each other: the rejected and the short load keep the 3 added entries, so
  // each case shows which fact decides the wording and the kind of message.
  database::ImportResult added;
  added.files = 1;
  added.added = 3;
  database::ImportResult rejected = added;
  rejected.duplicates = 1;
  rejected.invalid = 2;
  rejected.first_reason = "Commit of X rejected due to lack of required entries";
  database::ImportResult missing;
  missing.not_found = 1;
  database::ImportResult short_load = added;
  short_load.lost = 7;
  const Case cases[] = {
      {added, false, MessageKind::kInformation,
       "3 entries added; 0 rejected as duplicates, 0 as invalid."},
      {rejected, false, MessageKind::kWarning,
       "3 entries added; 1 rejected as duplicates, 2 as invalid."},
      {missing, false, MessageKind::kError, "Couldn't open INI file: in.ini"},
      {database::ImportResult{}, false, MessageKind::kWarning, "No file matches in.ini."},
      // The file that can no longer be saved is the database, not the one imported.
      {short_load, false, MessageKind::kError,
       "in.ini was only partly loaded; database.ini is read-only from now on."},
      {short_load, true, MessageKind::kError,
       "in.ini was only partly loaded; it will not be saved over."},
      {rejected, true, MessageKind::kWarning,
       "3 entries of in.ini were rejected; saving will not keep them."},
  };
  // At the start the imported file is the database itself, so both names are the same. There the
  // counts are joined: 1 duplicate and 2 invalid make "3 entries".
  for (const Case& c : cases) {
    const auto report =
        DescribeImport(c.result, "in.ini", c.at_startup ? "in.ini" : "database.ini", c.at_startup);
    // Ends the test when there is no report, before the lines below dereference it.
    ASSERT_TRUE(report) << c.first_line;
    EXPECT_EQ(report->kind, c.kind) << c.first_line;
    EXPECT_EQ(report->lines.front(), c.first_line);
  }
  // The same result is reported after an import from the menu, but at the start it would only hold
  // up the user.
  EXPECT_FALSE(DescribeImport(added, "in.ini", "in.ini", true)) << "a whole load needs no box";
  EXPECT_EQ(DescribeImport(rejected, "in.ini", "database.ini", false)->lines.back(),
            "First: Commit of X rejected due to lack of required entries");
}

TEST(InteractiveKeys, TurnTheNullKeyIntoEsc) {
  testing::FakePlatform platform;
  // In order: the letter a, Up with a character byte of 0, Up with 0xE0 as the extended keyboard
  // sends it, the null key, and Esc itself.
  std::vector<std::uint16_t> words = {0x1E61, 0x4800, 0x48E0, 0x0000, 0x011B};
  std::size_t next = 0;
  // Hands out a word on every call, whatever function is asked for, so each Read has to make
  // exactly one call. A sixth call would index past the five words.
  platform.OnInterrupt(0x16, [&](Registers& registers) { registers.ax = words[next++]; });
  InteractiveKeys keys(platform);
  EXPECT_EQ(keys.Read(), 'a');
  EXPECT_EQ(keys.Read(), toolkit::kKeyUp);
  EXPECT_EQ(keys.Read(), toolkit::kKeyUp);
  EXPECT_EQ(keys.Read(), kKeyEsc);
  EXPECT_EQ(keys.Read(), kKeyEsc);
}

// What one display class must get: a write to the mode port, a BIOS video call, and brighter
// window colours. The first two are separate ways to the same end, so no class gets both.
struct EffectsCase {
  const char* video_class;
  bool port_written;
  bool blink_call;
  bool brightened;
};

class SpecialEffects : public ::testing::TestWithParam<EffectsCase> {};

TEST_P(SpecialEffects, DependOnTheDisplayClass) {
  testing::FakePlatform platform;
  std::optional<Registers> call;
  platform.OnInterrupt(0x10, [&](Registers& registers) { call = registers; });
  VideoConfig video;
  video.primary_class = GetParam().video_class;
  toolkit::ColourScheme scheme = toolkit::ColourScheme::Colour();
  // The scheme is changed in place, so the colours from before are needed for comparison.
  const toolkit::ColourScheme before = scheme;
  ApplySpecialEffects(platform, video, scheme);
  const auto& writes = platform.port_writes();
  EXPECT_EQ(!writes.empty(), GetParam().port_written);
  if (GetParam().port_written) {
    ASSERT_EQ(writes.size(), 1u);
    // On a CGA, port 0x3D8 is the mode control register. 0x09 keeps 80-column text and the picture
    // on and leaves the blink bit clear.
    EXPECT_EQ(writes[0], (std::pair<std::uint16_t, std::uint8_t>{0x3D8, 0x09}));
  }
  EXPECT_EQ(call.has_value(), GetParam().blink_call);
  if (call) {
    // BIOS function 0x1003 with 0 in BL switches the high attribute bit from blinking to bright
    // backgrounds.
    EXPECT_EQ(call->ax, 0x1003);
    EXPECT_EQ(call->bl(), 0x00);
  }
  using toolkit::Role;
  for (const Role role : {Role::kFrame, Role::kTitle, Role::kEmphasis, Role::kBody}) {
    // 0x88 sets the bright bit of both background and foreground: 0x17 becomes 0x9F. Without the
    // port write or the BIOS call, the high bit would make the text blink.
    const std::uint8_t expected = GetParam().brightened ? before[role] | 0x88 : before[role];
    EXPECT_EQ(scheme[role], expected) << int(role);
  }
  EXPECT_EQ(scheme[Role::kMenuBody], before[Role::kMenuBody]);
}

INSTANTIATE_TEST_SUITE_P(Classes, SpecialEffects,
                         ::testing::Values(EffectsCase{"MDA", false, false, false},
                                           EffectsCase{"CGA", true, false, true},
                                           EffectsCase{"EGA", false, true, true},
                                           EffectsCase{"VGA", false, true, true}));

TEST(InteractiveProgram, SpecialEffectsOnlyWithoutTheSwitch) {
  for (const bool disabled : {false, true}) {
    MenuFixture fixture;
    fixture.startup.video_config.primary_class = "CGA";
    fixture.settings.special_effects_disabled = disabled;
    std::uint8_t frame_while_shown = 0;
    fixture.Keys({'S', kKeyEsc, kKeyEsc});
    // Replaces the fixture's own hook, so no screens are stored in this test. Two keys left means
    // that S has been read and Setup is open, waiting for the first Esc.
    fixture.keys.before_read = [&] {
      if (frame_while_shown == 0 && fixture.keys.left() == 2) {
        // The Setup box's top left corner, in the window frame's colour.
        toolkit::Display display(fixture.platform);
        // The search goes row by row from the top and keeps the first corner found. The break
        // leaves only the inner loop; the nonzero colour then ends the outer one.
        for (int row = 1; row <= 25 && frame_while_shown == 0; ++row) {
          for (int column = 1; column <= 80; ++column) {
            if (display.At(column, row).character == 0xC9) {
              frame_while_shown = display.At(column, row).attribute;
              break;
            }
          }
        }
      }
    };
    fixture.Run();
    const bool written = !fixture.platform.port_writes().empty();
    EXPECT_EQ(written, !disabled);
    const std::uint8_t plain = toolkit::ColourScheme::Colour()[toolkit::Role::kFrame];
    EXPECT_EQ(frame_while_shown, disabled ? plain : std::uint8_t(plain | 0x88));
  }
}

TEST(InteractiveProgram, EndsWithTheIoErrorWhenTheLogFileCannotBeMade) {
  MenuFixture fixture;
  // A folder with the log's name makes it impossible to create the file.
  std::filesystem::create_directory(fixture.platform.folder() / "veloxtar.log");
  fixture.Keys({kKeyEsc});
  EXPECT_EQ(fixture.Run(), kIoErrorAccessDenied);
  EXPECT_EQ(fixture.keys.left(), 1u) << "the menu ran without a log";
  EXPECT_NE(fixture.console.text().find("veloxtar.log"), std::string::npos);
}

TEST(InteractiveProgram, EndsAtOnceWhenALogLineCannotBeWritten) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  // The log file is made; the first line that goes to it (the refused item) fails.
  fixture.platform.FailWritesAfter(0);
  // One entry is too few for the comparison, so R is refused with a warning. B, R and O are read
  // and the run then ends, leaving Esc and Y unread.
  fixture.Keys({'B', 'R', 'O', kKeyEsc, 'Y'});
  EXPECT_EQ(fixture.Run(), kIoErrorDiskWrite);
  EXPECT_EQ(fixture.keys.left(), 2u) << "the program went on";
  EXPECT_NE(fixture.console.text().find("Run-time error 101"), std::string::npos)
      << fixture.console.text();
}

TEST(InteractiveProgram, AFatalMessageEndsWithoutSavePromptOrShutdown) {
  MenuFixture fixture;
  fixture.platform.PutFile("database.ini", DatabaseText({10}));
  fixture.platform.PutFile("out.ini", DatabaseText({20}));
  DispatchTable table = StandardDispatch();
  table.Add(1, [](Session& session) {
    // The import changes the database first, so an ordinary exit would have offered to save.
    database::ImportDatabase(session.database, "out.ini");
    session.log.Log(LogLevel::kFatal, "the sky fell");
  });
  fixture.dispatch = table;
  fixture.Keys({'I', kKeyEsc, 'Y'});
  EXPECT_EQ(fixture.Run(), kFatalExitCode);
  // Esc and Y are still unread: the fatal message ends the run from inside the item, without
  // returning to the menu.
  EXPECT_EQ(fixture.keys.left(), 2u);
  EXPECT_EQ(
      fixture.console.text(),
      "FATAL ERROR: the sky fell\r\nIt might be prudent to check veloxtar.log for clues.\r\n");
  EXPECT_EQ(fixture.platform.GetFile("database.ini"), DatabaseText({10}));
  EXPECT_EQ(fixture.LogFile(), "=FATAL=  the sky fell\r\n");
}

}  // namespace
}  // namespace vx::shell
