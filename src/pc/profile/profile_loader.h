// Reading machine profiles: INI text ([section], key=value, ";" comments) over the built-in
// default. The whole file is checked before anything is used, so a profile is either loaded
// completely or refused with the file, the line and the key that are wrong.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/profile/profile.h"

namespace vx::pc {

struct ProfileError {
  std::string file;  // empty when no file was found to blame
  int line = 0;      // 0: the file as a whole
  std::string key;   // empty: the line as a whole
  std::string reason;
  // "<file>, line <n>, key <key>: <reason>" (just the reason without a file).
  std::string Message() const;
};

struct ProfileResult {
  std::optional<MachineProfile> profile;
  ProfileError error;        // meaningful when there is no profile
  bool read_failed = false;  // the host could not read the file, as opposed to refusing it
};

inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;
inline constexpr std::size_t kMaxNameLength = 64;

// `file_name` only labels the messages.
ProfileResult ParseProfile(std::string_view text, std::string_view file_name);
ProfileResult LoadProfileFile(const std::filesystem::path& path);

// The reference database of profiled machines ships beside the profiles as <name>.ini.
inline constexpr std::string_view kReferenceDatabaseStem = "reference";

// The profiles named <name>.ini in the folders, sorted, without duplicates; the reference
// database is not one of them.
std::vector<std::string> KnownProfileNames(std::span<const std::filesystem::path> folders);

struct ProfileLocation {
  std::optional<std::filesystem::path> path;
  std::string error;  // when there is no path: what was wrong, with the known names
};

// A profile by name (looked up as <name>.ini in the folders, in order) or by file path (a
// text holding a "/" or ending in ".ini").
ProfileLocation LocateProfile(std::string_view name_or_path,
                              std::span<const std::filesystem::path> folders);

// Loads the profile that `VELOXTAR_MACHINE` names (`selection`), or the default when it is
// empty or unset.
ProfileResult SelectProfile(std::optional<std::string_view> selection,
                            std::span<const std::filesystem::path> folders);

}  // namespace vx::pc
