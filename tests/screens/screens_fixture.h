// The screens on the fake platform: a toolkit with scripted keys, a database with a recording
// log, entries made to order, and the display read back as text whenever a key is read.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "database/database.h"
#include "support/host_files_platform.h"
#include "toolkit/toolkit_fixture.h"

namespace vx::screens::test {

struct Timings {
  std::uint16_t mem_test = 100, mem_ea = 100, opcodes = 100, vid_mem = 100, games = 100;
};

struct ScreensFixture : toolkit::test::ToolkitFixture {
  explicit ScreensFixture(int rows = 25) : ToolkitFixture(rows), database(*platform, log) {
    toolkit.display().Fill(toolkit.display().bounds(), {' ', 0x07});
    keys.before_read = [this] { screens.push_back(Screen()); };
  }

  // Commits an entry as an import would (no change counted); the returned reference stays
  // valid while it is in the database.
  database::SystemEntry& Add(std::string_view name, std::int32_t score, Timings t = {},
                             std::uint16_t crc = 1) {
    auto entry = database.NewDefaultEntry();
    entry->SetUID("UID" + std::string(name));
    entry->SetName(name);
    entry->Score = score;
    entry->usecMemTest = t.mem_test;
    entry->usecMemEA = t.mem_ea;
    entry->usecOpcodes = t.opcodes;
    entry->usecVidMem = t.vid_mem;
    entry->usec3DGames = t.games;
    entry->BIOSCRC16 = crc;
    database::SystemEntry* kept = entry.get();
    EXPECT_TRUE(database.CommitEntry(entry)) << name;
    database.SetDatabaseChanged(false);
    return *kept;
  }

  std::string Screen() {
    std::string text;
    for (int row = 1; row <= toolkit.display().rows(); ++row) text += Text(row) + "\n";
    return text;
  }
  // The text of a row with the blanks at its end taken off.
  std::string Trimmed(int row, int column = 1, int length = -1) {
    std::string text = Text(row, column, length);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::string Names() {
    std::string names;
    for (int i = 0; i < database.systems().Count(); ++i) {
      names += (names.empty() ? "" : ",") + database.systems().At(i).Name();
    }
    return names;
  }
  void Keys(std::initializer_list<toolkit::Key> list) {
    for (const toolkit::Key key : list) keys.Push(key);
  }

  testing::RecordingLog log;
  database::Database database;
  std::vector<std::string> screens;
};

}  // namespace vx::screens::test
