// The interactive program on the fake platform with real files in a temporary folder, a
// scripted keyboard, and snapshots of the screen taken whenever the program waits for a key.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recording_sink.h"
#include "shell/interactive_program.h"
#include "support/host_files_platform.h"
#include "toolkit/display.h"
#include "toolkit/keys.h"

namespace vx::shell::test {

inline void SetTextMode(testing::FakePlatform& platform, std::uint8_t mode, int columns, int rows) {
  auto& memory = platform.memory();
  memory[0x449] = mode;
  memory[0x44A] = static_cast<std::uint8_t>(columns);
  memory[0x44B] = static_cast<std::uint8_t>(columns >> 8);
  memory[0x484] = static_cast<std::uint8_t>(rows - 1);
}

// The whole display as text, one line per row.
inline std::string ScreenText(Platform& platform) {
  toolkit::Display display(platform);
  std::string text;
  for (int row = 1; row <= display.rows(); ++row) {
    for (int column = 1; column <= display.columns(); ++column) {
      text.push_back(static_cast<char>(display.At(column, row).character));
    }
    text.push_back('\n');
  }
  return text;
}

class SnapshotKeys : public toolkit::ScriptedKeySource {
 public:
  std::function<void()> before_read;
  toolkit::Key Read() override {
    if (before_read) before_read();
    return ScriptedKeySource::Read();
  }
};

struct MenuFixture {
  MenuFixture() {
    SetTextMode(platform, 3, 80, 25);
    startup.video_config.primary_class = "VGA";
    keys.before_read = [this] { screens.push_back(ScreenText(platform)); };
  }

  void Keys(std::initializer_list<toolkit::Key> list) {
    for (const toolkit::Key key : list) keys.Push(key);
  }
  void Type(std::string_view text) { keys.Type(text); }

  int Run() {
    InteractiveOptions options;
    options.keys = &keys;
    options.dispatch = dispatch;
    options.stop_requested = stop_requested;
    return RunInteractive(platform, console, settings, startup, nullptr, std::move(options));
  }

  // True when some screen the user was shown holds the text.
  bool Shown(std::string_view text) const {
    for (const std::string& screen : screens) {
      if (screen.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string LogFile() const { return platform.GetFile("veloxtar.log"); }
  bool Logged(std::string_view line) const {
    return LogFile().find(std::string(line) + "\r\n") != std::string::npos;
  }

  testing::HostFilesPlatform platform;
  SnapshotKeys keys;
  testing::RecordingSink console;
  Settings settings;
  StartupState startup;
  std::optional<DispatchTable> dispatch;
  std::function<bool()> stop_requested;
  std::vector<std::string> screens;
};

// A database file with entries whose Scores are the given numbers.
inline std::string DatabaseText(std::initializer_list<int> scores) {
  std::string text;
  for (const int score : scores) {
    const std::string n = std::to_string(score);
    text += "[UID" + n +
            "]\r\nMemoryTest=100\r\nOpcodeTest=200\r\nVidramTest=300\r\n"
            "MemEATest=400\r\n3DGameTest=500\r\nScore=" +
            n +
            "\r\nBIOSCRC16=1234\r\n"
            "Machine=Machine " +
            n + "\r\n\r\n";
  }
  return text;
}

}  // namespace vx::shell::test
