// vxfingerprint [PROFILE...]: boots each named machine profile (a name from profiles/ or a
// profile file; with none, every shipped profile) and prints what the fingerprint finds on it,
// one block of key=value lines per profile. Exits 1 when a profile is refused.
// vxfingerprint --database FILE [PROFILE...]: writes the entry Add this system commits on each
// machine (with none, the built-in default and every shipped profile) as a database file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/profile/profile.h"
#include "pc/profile/profile_loader.h"
#include "tools/fingerprint_report.h"
#include "tools/reference_database.h"

namespace {

std::filesystem::path ExecutableFolder(const char* argv0) {
  std::error_code code;
  auto self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) self = std::filesystem::absolute(argv0, code);
  return self.parent_path();
}

void PrintUsage() {
  std::fputs(
      "usage: vxfingerprint [PROFILE...]\n"
      "       vxfingerprint --database FILE [PROFILE...]\n"
      "Boots each machine profile (a name from profiles/ or a profile file; with none, every\n"
      "shipped profile) and prints what the fingerprint finds, one block per profile.\n"
      "With --database, writes the entry that Add this system commits on each machine (with\n"
      "no profile named, the built-in default and every shipped profile) as a database file.\n",
      stdout);
}

// Prints one profile's block; false (with the problem on standard error) when it is refused.
bool Report(const std::string& selection, std::span<const std::filesystem::path> folders) {
  const vx::pc::ProfileLocation location = vx::pc::LocateProfile(selection, folders);
  if (!location.path) {
    std::fprintf(stderr, "vxfingerprint: %s\n", location.error.c_str());
    return false;
  }
  const vx::pc::ProfileResult loaded = vx::pc::LoadProfileFile(*location.path);
  if (!loaded.profile) {
    std::fprintf(stderr, "vxfingerprint: profile refused: %s\n", loaded.error.Message().c_str());
    return false;
  }
  vx::pc::MachineOptions options;
  // A fixed power-on time: the same profile always gives the same block.
  options.power_on_time = vx::pc::PowerOnTime{12 * 3600, 1995, 6, 1};
  options.host_folder = std::filesystem::temp_directory_path();
  auto booted = vx::pc::Machine::Boot(*loaded.profile, options);
  if (!booted.machine) {
    std::fprintf(stderr, "vxfingerprint: %s does not boot: %s\n", selection.c_str(),
                 booted.error.c_str());
    return false;
  }
  std::string block = "[" + location.path->stem().string() + "]\n";
  for (const auto& [key, value] : vx::tools::FingerprintReport(*booted.machine)) {
    block += key + "=" + value + "\n";
  }
  block += "\n";
  std::fwrite(block.data(), 1, block.size(), stdout);
  return true;
}

// The reference database of the machines; 1 with the problem on standard error.
int WriteDatabase(const std::string& file, const std::vector<std::string>& selections,
                  std::span<const std::filesystem::path> folders) {
  std::vector<vx::tools::ReferenceMachine> machines;
  if (selections.empty()) machines.push_back({"default", vx::pc::DefaultProfile()});
  const std::vector<std::string> names =
      selections.empty() ? vx::pc::KnownProfileNames(folders) : selections;
  for (const std::string& selection : names) {
    const vx::pc::ProfileLocation location = vx::pc::LocateProfile(selection, folders);
    if (!location.path) {
      std::fprintf(stderr, "vxfingerprint: %s\n", location.error.c_str());
      return 1;
    }
    const vx::pc::ProfileResult loaded = vx::pc::LoadProfileFile(*location.path);
    if (!loaded.profile) {
      std::fprintf(stderr, "vxfingerprint: profile refused: %s\n", loaded.error.Message().c_str());
      return 1;
    }
    machines.push_back({location.path->stem().string(), *loaded.profile});
  }
  std::string error;
  if (!vx::tools::WriteReferenceDatabase(machines, file, error)) {
    std::fprintf(stderr, "vxfingerprint: %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto exe_folder = ExecutableFolder(argv[0]);
  const std::vector<std::filesystem::path> folders = {exe_folder / ".." / "profiles",
                                                      exe_folder / "profiles",
                                                      std::filesystem::current_path() / "profiles"};
  std::vector<std::string> selections;
  std::optional<std::string> database;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      PrintUsage();
      return 0;
    }
    if (argument == "--database") {
      if (i + 1 >= argc) {
        std::fputs("vxfingerprint: --database needs a file name\n", stderr);
        return 1;
      }
      database = argv[++i];
      continue;
    }
    selections.push_back(argument);
  }
  if (database) return WriteDatabase(*database, selections, folders);
  if (selections.empty()) selections = vx::pc::KnownProfileNames(folders);
  if (selections.empty()) {
    std::fputs("vxfingerprint: no machine profiles found\n", stderr);
    return 1;
  }
  bool all_good = true;
  for (const std::string& selection : selections) all_good = Report(selection, folders) && all_good;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vxfingerprint: standard output could not be written: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  return all_good ? 0 : 1;
}
