// VELOXTAR's entry: chooses the machine (VELOXTAR_MACHINE names a profile or a profile file;
// without it the built-in default), boots it, wraps the user's terminal around it and hands it
// to the program's start-up.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/machine_screen.h"
#include "pc/profile/profile_folders.h"
#include "pc/profile/profile_loader.h"
#include "pc/profile/profile_names.h"
#include "pc/terminal/host_terminal.h"
#include "pc/terminal/stop_signals.h"
#include "shell/exit_code.h"
#include "shell/host_echo.h"
#include "shell/interactive_program.h"
#include "shell/startup.h"

namespace {

// How long the keyboard waits for the host when the PC finds no key, so that a program polling
// the keyboard does not spin the host's processor.
constexpr int kKeyWaitMs = 1;

constexpr std::uint16_t kEscKey = 0x011B;

int Code(vx::ExitCode code) { return static_cast<int>(code); }

int Run(int argc, char** argv) {
  const std::vector<std::filesystem::path> folders = vx::pc::ProfileFolders(argv[0]);
  const char* selection = std::getenv("VELOXTAR_MACHINE");
  const vx::pc::ProfileResult loaded = vx::pc::SelectProfile(
      selection ? std::optional<std::string_view>(selection) : std::nullopt, folders);
  if (!loaded.profile) {
    std::fprintf(stderr, "veloxtar: machine profile %s: %s\n",
                 loaded.read_failed ? "unreadable" : "refused", loaded.error.Message().c_str());
    return loaded.read_failed ? Code(vx::ExitCode::kHostFile) : Code(vx::ExitCode::kFatal);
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
  vx::pc::MachineScreen screen(machine);
  vx::pc::MachineKeys keys(machine);
  std::unique_ptr<vx::pc::HostTerminal> terminal = vx::pc::OpenKeyboardOnly(keys);
  // Ctrl-C and termination requests only count; a key wakes whatever waits for one, and the
  // interactive program then leaves as by its menu, with the save offer.
  vx::pc::StopSignals stop_signals;
  vx::pc::StopWatch wake_watch;
  vx::pc::StopWatch leave_watch;
  machine.keyboard().SetRefill([&](vx::pc::Keyboard&) {
    terminal->Pump(kKeyWaitMs);
    if (wake_watch.Take()) keys.PushKey(kEscKey);
  });
  std::string told;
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
    vx::shell::InteractiveOptions options;
    options.stop_requested = [&leave_watch] { return leave_watch.Take(); };
    options.tell_host = [&told](std::string_view text) { told = text; };
    const int code =
        vx::shell::RunInteractive(platform, console, settings, startup, bench, options);
    terminal.reset();
    terminal = vx::pc::OpenKeyboardOnly(keys);
    return code;
  };
  int code = vx::RunProgram(machine, vx::CommandLine::FromArguments(argc, argv), modes, &echo);
  echo.Flush();
  std::cout.flush();
  machine.keyboard().SetRefill({});
  terminal.reset();
  // The full screen is gone by now, so the reason is seen where the program was started.
  if (!told.empty()) std::fprintf(stderr, "veloxtar: %s\n", told.c_str());
  if (!std::cout) {
    std::fprintf(stderr, "veloxtar: standard output could not be written: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    code = Code(vx::ExitCode::kHostFile);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Host failures end up here rather than in std::terminate, so the terminal is restored by
  // the objects' destructors and the user learns why.
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "veloxtar: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "veloxtar: an unexpected error ended the program\n");
  }
  return Code(vx::ExitCode::kHostFile);
}
