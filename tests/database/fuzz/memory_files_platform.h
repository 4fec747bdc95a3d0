// The fake platform with files held in memory, so that fuzzing never touches the disk.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "support/fake_platform.h"

namespace vx::testing {

// Contents and handles live in two maps: files keeps the bytes by name and outlasts the handles,
// while open_ ties a handle to a name, a read position and a direction. The fuzzers fill and read
// files directly, without a handle. Names are plain map keys, so they match byte for byte, case
// included.
class MemoryFilesPlatform : public FakePlatform {
 public:
  std::map<std::string, std::string> files;

  std::optional<FileHandle> OpenFile(std::string_view name, OpenMode mode) override {
    const std::string key(name);
    auto found = files.find(key);
    if (mode == OpenMode::kRead && found == files.end()) return std::nullopt;
    if (mode == OpenMode::kCreateNew && found != files.end()) return std::nullopt;
    // kRewrite empties an existing file. The other modes that reach this line with no file create
    // an empty one, and an existing file otherwise keeps its bytes, so writes land after them.
    if (mode == OpenMode::kRewrite || found == files.end()) files[key].clear();
    const FileHandle handle = next_handle_++;
    open_[handle] = {key, 0, mode != OpenMode::kRead};
    return handle;
  }
  std::optional<std::size_t> ReadFile(FileHandle file, std::span<std::uint8_t> bytes) override {
    auto found = open_.find(file);
    if (found == open_.end() || found->second.writing) return std::nullopt;
    const std::string& data = files[found->second.name];
    // A 10-byte file read through a 4-byte span gives 4, 4, 2 and then 0; that 0 means the end,
    // while nullopt means a bad handle. The subtraction is unsigned and needs position to stay
    // within the size, so a file must not shrink while it is being read.
    const std::size_t count = std::min(bytes.size(), data.size() - found->second.position);
    std::copy_n(data.begin() + std::ptrdiff_t(found->second.position), count, bytes.begin());
    found->second.position += count;
    return count;
  }
  bool WriteFile(FileHandle file, std::span<const std::uint8_t> bytes) override {
    auto found = open_.find(file);
    if (found == open_.end() || !found->second.writing) return false;
    files[found->second.name].append(bytes.begin(), bytes.end());
    return true;
  }
  bool CloseFile(FileHandle file) override { return open_.erase(file) == 1; }
  bool DeleteFile(std::string_view name) override { return files.erase(std::string(name)) == 1; }
  bool ReplaceFile(std::string_view source, std::string_view target) override {
    auto found = files.find(std::string(source));
    if (found == files.end()) return false;
    files[std::string(target)] = std::move(found->second);
    files.erase(std::string(source));
    return true;
  }
  std::optional<std::uint8_t> FileAttributes(std::string_view name) override {
    if (!files.contains(std::string(name))) return std::nullopt;
    return kAttrArchive;
  }

 private:
  struct Open {
    std::string name;
    std::size_t position = 0;
    bool writing = false;
  };
  std::map<FileHandle, Open> open_;
  FileHandle next_handle_ = 5;
};

}  // namespace vx::testing
