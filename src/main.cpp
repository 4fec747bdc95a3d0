// VELOXTAR's entry: chooses the machine (VELOXTAR_MACHINE names a profile or a profile file;
// without it the built-in default), boots it, wraps the user's terminal around it and hands it
// to the program's start-up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "pc/profile/profile_names.h"
#include "pc/terminal/host_terminal.h"
#include "shell/host_echo.h"
#include "shell/interactive_program.h"
#include "shell/startup.h"

namespace {

std::filesystem::path ExecutableFolder(const char* argv0) {
  std::error_code code;
  auto self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) self = std::filesystem::absolute(argv0, code);
  return self.parent_path();
}

// The active adapter's screen as the terminal reads it.
class MachineScreen : public vx::pc::ScreenSource {
 public:
  explicit MachineScreen(vx::pc::Machine& machine) : machine_(machine) {}

  vx::pc::ScreenMode mode() override {
    return State().kind == vx::pc::ScreenKind::kCga640x200 ? vx::pc::ScreenMode::kCgaGraphics
                                                           : vx::pc::ScreenMode::kText;
  }
  int columns() override { return State().columns; }
  int rows() override { return State().rows; }
  void ReadText(std::span<vx::pc::TextCell> cells) override {
    const vx::pc::ScreenState state = State();
    const std::span<const std::uint8_t> memory = machine_.VideoMemory();
    if (memory.empty()) return;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::size_t at = (state.page_start + i * 2) % memory.size();
      cells[i] = {memory[at], memory[(at + 1) % memory.size()]};
    }
  }
  int pixel_width() override { return 640; }
  int pixel_height() override { return 200; }
  void ReadPixels(std::span<std::uint8_t> rows) override {
    const std::span<const std::uint8_t> memory = machine_.VideoMemory();
    constexpr std::size_t kRowBytes = 80;
    for (std::size_t y = 0; y < 200 && (y + 1) * kRowBytes <= rows.size(); ++y) {
      const std::size_t from = (y & 1) * 0x2000 + (y >> 1) * kRowBytes;
      for (std::size_t x = 0; x < kRowBytes; ++x) {
        rows[y * kRowBytes + x] = from + x < memory.size() ? memory[from + x] : 0;
      }
    }
  }
  vx::pc::CursorState cursor() override {
    const vx::pc::ScreenState state = State();
    return {state.cursor.visible && state.cursor_on_screen, state.cursor_column, state.cursor_row};
  }
  bool blink_enabled() override { return State().blink; }
  bool monochrome() override { return State().monochrome; }
  // Grows when what is shown differs from the last look: a hash over the state and the bytes.
  std::uint64_t change_counter() override {
    const vx::pc::ScreenState state = State();
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    mix(std::uint64_t(state.kind) << 40 | std::uint64_t(state.columns) << 24 | state.rows);
    mix(state.page_start);
    mix(std::uint64_t(state.cursor_row) << 16 | state.cursor_column);
    mix(std::uint64_t(state.cursor.visible) | std::uint64_t(state.cursor_on_screen) << 1 |
        std::uint64_t(state.blink) << 2);
    const std::span<const std::uint8_t> memory = machine_.VideoMemory();
    const std::size_t shown = state.kind == vx::pc::ScreenKind::kText
                                  ? std::size_t(state.columns) * state.rows * 2 + state.page_start
                                  : 0x4000;
    for (std::size_t i = 0; i < shown && i < memory.size(); ++i) mix(memory[i]);
    if (hash != last_hash_) {
      last_hash_ = hash;
      ++counter_;
    }
    return counter_;
  }

 private:
  vx::pc::ScreenState State() {
    vx::pc::VideoAdapter* adapter = machine_.ActiveAdapter();
    return adapter ? adapter->State() : vx::pc::ScreenState{};
  }

  vx::pc::Machine& machine_;
  std::uint64_t last_hash_ = 0;
  std::uint64_t counter_ = 0;
};

// Host keys into the machine's keyboard.
class MachineKeys : public vx::pc::KeySink {
 public:
  explicit MachineKeys(vx::pc::Machine& machine) : machine_(machine) {}
  bool PushKey(std::uint16_t key) override { return machine_.keyboard().Push({key}); }
  void EndOfInput() override { machine_.keyboard().EndInput(); }

 private:
  vx::pc::Machine& machine_;
};

// How long the keyboard waits for the host when the PC finds no key, so that a program polling
// the keyboard does not spin the host's processor.
constexpr int kKeyWaitMs = 1;

}  // namespace

int main(int argc, char** argv) {
  const auto exe_folder = ExecutableFolder(argv[0]);
  const std::vector<std::filesystem::path> folders = {exe_folder / ".." / "profiles",
                                                      exe_folder / "profiles",
                                                      std::filesystem::current_path() / "profiles"};
  const char* selection = std::getenv("VELOXTAR_MACHINE");
  const vx::pc::ProfileResult loaded = vx::pc::SelectProfile(
      selection ? std::optional<std::string_view>(selection) : std::nullopt, folders);
  if (!loaded.profile) {
    std::fprintf(stderr, "veloxtar: machine profile refused: %s\n", loaded.error.Message().c_str());
    return 1;
  }
  const vx::pc::MachineProfile& profile = *loaded.profile;
  auto booted = vx::pc::Machine::Boot(profile);
  if (!booted.machine) {
    std::fprintf(stderr, "veloxtar: the machine \"%s\" does not boot: %s\n", profile.name.c_str(),
                 booted.error.c_str());
    return 1;
  }
  vx::pc::Machine& machine = *booted.machine;

  // Until the interactive program takes the screen, the console's text goes to standard
  // output and the terminal only gives keys.
  MachineScreen screen(machine);
  MachineKeys keys(machine);
  std::unique_ptr<vx::pc::HostTerminal> terminal = vx::pc::OpenKeyboardOnly(keys);
  machine.keyboard().SetRefill([&terminal](vx::pc::Keyboard&) { terminal->Pump(kKeyWaitMs); });
  vx::HostEcho echo(std::cout);

  vx::RunModes modes = vx::RunModes::Default();
  // The starfield's pixels need the full terminal; its texts go to standard output again.
  modes.starfield_graphics = [&](bool shown) {
    echo.Flush();
    // The PC's mode set cleared its screen; the host's text starts on a fresh line.
    if (!shown) std::cout << '\n';
    terminal.reset();
    terminal = shown ? vx::pc::OpenHostTerminal(screen, keys) : vx::pc::OpenKeyboardOnly(keys);
  };
  modes.interactive = [&](vx::Platform& platform, vx::TextSink& console,
                          const vx::Settings& settings, const vx::StartupState& startup,
                          vx::bench::Bench* bench) {
    echo.Flush();
    terminal.reset();
    terminal = vx::pc::OpenHostTerminal(screen, keys);
    const int code = vx::shell::RunInteractive(platform, console, settings, startup, bench);
    terminal.reset();
    return code;
  };
  const int code =
      vx::RunProgram(machine, vx::CommandLine::FromArguments(argc, argv), modes, &echo);
  echo.Flush();
  machine.keyboard().SetRefill({});
  return code;
}
