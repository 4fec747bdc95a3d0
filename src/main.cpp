// VELOXTAR's entry: chooses the machine (VELOXTAR_MACHINE names a profile or a profile file;
// without it the built-in default), boots it and reports what it booted.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "pc/profile/profile_names.h"

namespace {

std::filesystem::path ExecutableFolder(const char* argv0) {
  std::error_code code;
  auto self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) self = std::filesystem::absolute(argv0, code);
  return self.parent_path();
}

std::string Megahertz(std::uint64_t hz) {
  const std::uint64_t hundredths = (hz + 5000) / 10000;
  std::string text = vx::FormatDecimal(std::int64_t(hundredths / 100));
  const auto fraction = hundredths % 100;
  if (fraction != 0) {
    text += "." + std::string(fraction < 10 ? "0" : "") + vx::FormatDecimal(std::int64_t(fraction));
    if (text.back() == '0') text.pop_back();
  }
  return text + " MHz";
}

}  // namespace

int main(int, char** argv) {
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
  std::printf("Machine:   %s\n", profile.name.c_str());
  std::printf("Processor: %s at %s", std::string(machine.cpu().model().name).c_str(),
              Megahertz(profile.processor.clock_hz).c_str());
  if (profile.processor.coprocessor != vx::pc::Coprocessor::kNone) {
    std::printf(", coprocessor %s",
                std::string(vx::pc::NameOf(profile.processor.coprocessor)).c_str());
  }
  std::printf("\nMemory:    %u KB conventional", unsigned(profile.memory.conventional_kb));
  if (profile.memory.extended_kb > 0) {
    std::printf(", %u KB extended", unsigned(profile.memory.extended_kb));
  }
  std::printf("\n");
  for (std::size_t i = 0; i < profile.video.size(); ++i) {
    const auto& video = profile.video[i];
    std::printf("Video %zu:   %s, %u KB, %s display%s\n", i + 1,
                std::string(vx::pc::NameOf(video.adapter)).c_str(), unsigned(video.memory_kb),
                std::string(vx::pc::NameOf(video.display)).c_str(),
                machine.ActiveAdapter() == machine.adapters()[i].get() ? " (active)" : "");
  }
  std::string date(8, ' ');
  for (std::uint16_t i = 0; i < 8; ++i) {
    date[i] = char(machine.Read8({0xF000, std::uint16_t(0xFFF5 + i)}));
  }
  std::printf("BIOS date: %s, model byte %s\n", date.c_str(),
              vx::FormatHex(machine.Read8({0xF000, 0xFFFE}), 2).c_str());
  return 0;
}
