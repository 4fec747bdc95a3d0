// Fixture files of the database tests, copied into a test's temporary folder.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "support/host_files_platform.h"

namespace vx::database {

inline std::string FixtureBytes(const std::string& name) {
  std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/database/fixtures/" + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void CopyFixture(vx::testing::HostFilesPlatform& platform, const std::string& name,
                        const std::string& as = {}) {
  platform.PutFile(as.empty() ? name : as, FixtureBytes(name));
}

}  // namespace vx::database
