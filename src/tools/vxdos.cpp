// vxdos [PROFILE] FILE.COM [ARGS...]: runs a DOS .COM program on a profile's machine (the
// profile named, else the one VELOXTAR_MACHINE names, else the built-in default), with the DOS
// services the virtual PC offers and the current folder as drive C:. What the program writes to
// the console appears on the PC's screen and on standard output; its exit code is vxdos's.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "pc/machine.h"
#include "pc/profile/profile_folders.h"
#include "pc/profile/profile_loader.h"
#include "shell/host_echo.h"
#include "shell/text_console.h"

namespace {

// vxdos's own failures, apart from any code a DOS program returns.
constexpr int kUsageFailure = 125;
constexpr int kProgramFailure = 126;
constexpr std::size_t kMaxTail = 126;
constexpr std::size_t kMaxReadBytes = 0x10000;

bool IsComName(std::string_view name) {
  return name.size() > 4 && vx::EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".COM");
}

// A .COM program is smaller than its 64 KB segment: reading stops there, so that a larger file
// (or an endless one such as /dev/zero) is told as too large. None when it cannot be read, a
// folder included.
std::optional<std::vector<std::uint8_t>> ReadProgram(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(kMaxReadBytes);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(descriptor);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += std::size_t(got);
  }
  ::close(descriptor);
  bytes.resize(filled);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> profile_name;
  if (!args.empty() && !IsComName(args.front())) {
    profile_name = args.front();
    args.erase(args.begin());
  }
  if (args.empty() || !IsComName(args.front())) {
    std::fprintf(stderr, "usage: vxdos [PROFILE] FILE.COM [ARGS...]\n");
    return kUsageFailure;
  }
  const std::string program_path = args.front();
  std::string tail;
  for (std::size_t i = 1; i < args.size(); ++i) tail += " " + args[i];
  if (tail.size() > kMaxTail) {
    std::fprintf(stderr, "vxdos: the arguments are longer than DOS's %zu characters\n", kMaxTail);
    return kUsageFailure;
  }

  const auto folders = vx::pc::ProfileFolders(argv[0]);
  vx::pc::ProfileResult loaded;
  if (profile_name) {
    // Named here, so the message is about this argument, not about VELOXTAR_MACHINE.
    const vx::pc::ProfileLocation location = vx::pc::LocateProfile(*profile_name, folders);
    if (location.path) {
      loaded = vx::pc::LoadProfileFile(*location.path);
    } else {
      loaded.error = {"", 0, "", location.error};
    }
  } else {
    const char* selection = std::getenv("VELOXTAR_MACHINE");
    loaded = vx::pc::SelectProfile(
        selection ? std::optional<std::string_view>(selection) : std::nullopt, folders);
  }
  if (!loaded.profile) {
    std::fprintf(stderr, "vxdos: machine profile refused: %s\n", loaded.error.Message().c_str());
    return kUsageFailure;
  }
  const auto image = ReadProgram(program_path);
  if (!image) {
    std::fprintf(stderr, "vxdos: %s cannot be read\n", program_path.c_str());
    return kUsageFailure;
  }
  auto booted = vx::pc::Machine::Boot(*loaded.profile);
  if (!booted.machine) {
    std::fprintf(stderr, "vxdos: the machine does not boot: %s\n", booted.error.c_str());
    return kUsageFailure;
  }
  vx::pc::Machine& machine = *booted.machine;
  // DOS writes its console to the PC's screen, as the BIOS's teletype would, and vxdos echoes it.
  vx::HostEcho echo(std::cout);
  vx::TextConsole console(machine, &echo);
  machine.dos().SetConsole(&console);
  const auto entry = machine.dos().LoadComProgram(*image, tail);
  if (!entry) {
    std::fprintf(stderr, "vxdos: %s is too large for a .COM program\n", program_path.c_str());
    return kUsageFailure;
  }
  vx::Registers registers;
  registers.ax = registers.ds = registers.es = machine.dos().psp_segment();
  const vx::RunOutcome outcome = machine.RunRoutine(*entry, registers);
  echo.Flush();
  machine.dos().SetConsole(nullptr);
  std::cout.flush();
  if (!std::cout) {
    std::fprintf(stderr, "vxdos: standard output could not be written: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return kUsageFailure;
  }
  switch (outcome) {
    case vx::RunOutcome::kReturned:
      return machine.dos().exit_code().value_or(0);
    case vx::RunOutcome::kHaltedForever:
      std::fprintf(stderr, "vxdos: the program halted with interrupts disabled\n");
      break;
    case vx::RunOutcome::kFault:
      std::fprintf(stderr,
                   "vxdos: the program met a divide error or an instruction this processor "
                   "cannot execute\n");
      break;
    case vx::RunOutcome::kCycleLimit:
      break;
  }
  return kProgramFailure;
}
