// The one safe way a file is replaced: the new version is written to a temporary file created
// exclusively beside the target (never an existing file, never through a link) and moved over
// the target, with its permissions, only once every byte is on the disk. On any failure the
// target is untouched and the temporary is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vx::database {

// What the user is told when the temporary was written but could not replace the target.
inline constexpr std::string_view kNotWrittenReason = "the disk is full or an I/O error occurred.";

// The name beside `target` tried on the given attempt: "STEM.$$$" first, then "STEM.$01" to
// "STEM.$99"; the target's own name is never used.
std::string TemporaryNameFor(std::string_view target, int attempt = 0);

class ReplacementFile {
 public:
  static constexpr int kAttempts = 100;

  // None when no temporary could be created; `why` then tells the user the reason.
  static std::unique_ptr<ReplacementFile> Create(Platform& platform, std::string_view target,
                                                 std::string& why);
  // Not committed: the temporary is closed and removed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  FileHandle handle() const { return handle_; }
  const std::string& temporary_name() const { return temporary_; }

  // False once any write has failed; later writes are skipped.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(std::string_view text);
  bool write_failed() const { return write_failed_; }

  // Closes the temporary and, when `complete` and every write and the close went well, moves
  // it over the target. False when the target was left as it was.
  bool Commit(bool complete = true);

 private:
  ReplacementFile(Platform& platform, std::string target, std::string temporary, FileHandle handle)
      : platform_(platform),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        handle_(handle) {}
  void Discard();

  Platform& platform_;
  std::string target_;
  std::string temporary_;
  FileHandle handle_ = 0;
  bool open_ = true;
  bool done_ = false;
  bool write_failed_ = false;
};

}  // namespace vx::database
