/*
 * Lists the folders to search for profiles, around the running executable or a given file, without
 * checking that they exist.
 */
#include "pc/profile/profile_folders.h"

namespace vx::pc {

std::vector<std::filesystem::path> ProfileFolders(const char* argv0) {
  std::error_code code;
  auto self = std::filesystem::read_symlink("/proc/self/exe", code);
  // Falls back to argv0, resolved against the current folder, when the /proc link cannot be read.
  if (code) self = std::filesystem::absolute(argv0, code);
  return ProfileFoldersBeside(self);
}

std::vector<std::filesystem::path> ProfileFoldersBeside(const std::filesystem::path& file) {
  std::error_code code;
  const std::filesystem::path folder = file.parent_path();
  std::filesystem::path current = std::filesystem::current_path(code);
  if (code) current = ".";
  return {folder / ".." / "profiles", folder / "profiles", current / "profiles"};
}

}  // namespace vx::pc
