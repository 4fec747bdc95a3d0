// The DOS file services on the host: handles, open/read/write/close, delete, replace and
// find-first/find-next, all inside one host folder, which is the root of drive C:. DOS names
// map to host paths by turning "\" into "/" and, as DOS ignores case, by finding an existing
// name in any case; no name climbs out of the folder and nothing reaches a shell. The
// Platform file calls forward here one to one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vx::pc {

// True for a name DOS can hold: up to 8 characters, then optionally "." and up to 3.
bool FitsDosName(std::string_view name);

class HostFiles {
 public:
  // DOS gives a program 20 handles; the first five belong to the standard devices.
  static constexpr FileHandle kFirstHandle = 5;
  static constexpr FileHandle kHandleCount = 20;

  explicit HostFiles(std::filesystem::path folder = CurrentFolder());
  // The current folder, or "." when the host cannot say (it was removed).
  static std::filesystem::path CurrentFolder();
  ~HostFiles();
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;

  std::optional<FileHandle> OpenFile(std::string_view name, OpenMode mode);
  std::optional<std::size_t> ReadFile(FileHandle file, std::span<std::uint8_t> bytes);
  bool WriteFile(FileHandle file, std::span<const std::uint8_t> bytes);
  bool CloseFile(FileHandle file);
  // Moves a file's position as INT 21h AH=42h does; none for a bad handle or a position below
  // the start or beyond 4 GB.
  enum class SeekFrom : std::uint8_t { kStart, kCurrent, kEnd };
  std::optional<std::uint32_t> Seek(FileHandle file, std::int64_t distance, SeekFrom from);
  // Ends the file at its position (a write of no bytes).
  bool Truncate(FileHandle file);
  bool DeleteFile(std::string_view name);
  bool ReplaceFile(std::string_view source, std::string_view target);
  std::optional<std::uint8_t> FileAttributes(std::string_view name);
  std::optional<FoundFile> FindFirst(std::string_view pattern, std::uint8_t attributes);
  std::optional<FoundFile> FindNext();

  // The host path a DOS name stands for; none for names no DOS call could carry and for
  // other drives or paths above the root ("path not found").
  std::optional<std::filesystem::path> HostPath(std::string_view name) const;
  const std::filesystem::path& folder() const { return folder_; }
  int open_count() const;

 private:
  int* Slot(FileHandle file);
  static std::filesystem::path MatchCase(const std::filesystem::path& path);

  std::filesystem::path folder_;
  std::array<int, kHandleCount> descriptors_{};  // -1 when free
  std::vector<FoundFile> found_;
  std::size_t next_found_ = 0;
};

}  // namespace vx::pc
