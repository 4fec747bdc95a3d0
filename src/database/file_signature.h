// What a file held when the program last read or wrote it, so that a save can tell whether
// someone else changed it since.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace vx::database {

struct FileSignature {
  bool present = false;
  bool readable = false;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;  // FNV-1a over every byte

  friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

// Reads the whole file once; a missing file has a signature too (absent).
FileSignature ReadFileSignature(Platform& platform, std::string_view name);

}  // namespace vx::database
