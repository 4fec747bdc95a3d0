// Where the shipped profiles are looked for: beside the executable's folder, in it, and in the
// current folder, in that order.
#pragma once

#include <filesystem>
#include <vector>

namespace vx::pc {

std::vector<std::filesystem::path> ProfileFolders(const char* argv0);

// The same folders around another file of the build (a library finds them from its own file).
std::vector<std::filesystem::path> ProfileFoldersBeside(const std::filesystem::path& file);

}  // namespace vx::pc
