// Where the shipped profiles are looked for: beside the executable's folder, in it, and in the
// current folder, in that order.
#pragma once

#include <filesystem>
#include <vector>

namespace vx::pc {

std::vector<std::filesystem::path> ProfileFolders(const char* argv0);

}  // namespace vx::pc
