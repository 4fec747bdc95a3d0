// The fake platform with real files: the DOS file calls go to HostFiles in a fresh temporary
// folder that is removed afterwards. Writes can be made to fail after a number of bytes, as
// on a full disk, and reads to fail, as on a bad sector.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/sinks.h"
#include "fake_platform.h"
#include "pc/dos/host_files.h"

namespace vx::testing {

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class HostFilesPlatform : public FakePlatform {
 public:
  HostFilesPlatform() : files_(folder_.path()) {}

  pc::HostFiles& files() { return files_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // After `bytes` more bytes every write fails; a write that would pass the limit writes
  // what fits and fails.
  void FailWritesAfter(std::uint64_t bytes) { write_budget_ = bytes; }
  void FailReads(bool fail) { fail_reads_ = fail; }
  void FailReplace(bool fail) { fail_replace_ = fail; }

  // Helpers for the tests' own files.
  void PutFile(const std::string& name, const std::string& bytes) {
    std::ofstream(folder() / name, std::ios::binary) << bytes;
  }
  std::string GetFile(const std::string& name) const {
    std::ifstream in(folder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder() / name); }

  std::optional<FileHandle> OpenFile(std::string_view name, OpenMode mode) override {
    return files_.OpenFile(name, mode);
  }
  std::optional<std::size_t> ReadFile(FileHandle file, std::span<std::uint8_t> bytes) override {
    if (fail_reads_) return std::nullopt;
    return files_.ReadFile(file, bytes);
  }
  bool WriteFile(FileHandle file, std::span<const std::uint8_t> bytes) override {
    if (write_budget_) {
      if (bytes.size() > *write_budget_) {
        files_.WriteFile(file, bytes.first(std::size_t(*write_budget_)));
        write_budget_ = 0;
        return false;
      }
      *write_budget_ -= bytes.size();
    }
    return files_.WriteFile(file, bytes);
  }
  bool CloseFile(FileHandle file) override { return files_.CloseFile(file); }
  bool DeleteFile(std::string_view name) override { return files_.DeleteFile(name); }
  bool ReplaceFile(std::string_view source, std::string_view target) override {
    if (fail_replace_) return false;
    return files_.ReplaceFile(source, target);
  }
  std::optional<std::uint8_t> FileAttributes(std::string_view name) override {
    return files_.FileAttributes(name);
  }
  std::optional<FoundFile> FindFirst(std::string_view pattern, std::uint8_t attributes) override {
    return files_.FindFirst(pattern, attributes);
  }
  std::optional<FoundFile> FindNext() override { return files_.FindNext(); }

 private:
  TemporaryFolder folder_;
  pc::HostFiles files_;
  std::optional<std::uint64_t> write_budget_;
  bool fail_reads_ = false;
  bool fail_replace_ = false;
};

// Collects what is logged, for checking messages and levels.
class RecordingLog : public LogSink {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  void Log(LogLevel level, std::string_view text) override {
    lines.push_back({level, std::string(text)});
  }
  bool Contains(LogLevel level, std::string_view text) const {
    for (const auto& line : lines) {
      if (line.level == level && line.text == text) return true;
    }
    return false;
  }
  std::vector<Line> lines;
};

}  // namespace vx::testing
