/*
 * Replaces a file by writing a temporary beside it and moving that over the target. Create checks
 * the target and its folder, then claims a temporary name; Write fills the file; Commit closes and
 * moves it. Discard, reached from a failed Commit or from the destructor, deletes the temporary.
 * open_ keeps the handle from being closed twice, and done_ keeps the destructor from discarding
 * after the outcome is settled.
 */
#include "database/replacement_file.h"

#include "base/numbers.h"
#include "base/text.h"

namespace vx::database {

std::string TemporaryNameFor(std::string_view target, int attempt) {
  const std::size_t slash = target.find_last_of("\\/");
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = target.rfind('.');
  // A dot counts only after the last slash: "DATA\GAMES.INI" gives the stem "DATA\GAMES", while
  // "DATA.OLD\GAMES" stays whole.
  const std::string stem(dot == std::string_view::npos || dot < start ? target
                                                                      : target.substr(0, dot));
  const auto candidate = [&stem](int number) {
    if (number == 0) return stem + ".$$$";
    return stem + ".$" + (number < 10 ? "0" : "") + FormatDecimal(number);
  };
  std::string temporary = candidate(attempt);
  // A target that is itself named like a temporary keeps its name for the next candidate.
  if (EqualsIgnoringAsciiCase(temporary, target)) temporary = candidate(attempt + 1);
  return temporary;
}

namespace {

// The folder part of a DOS name, drive included ("DATA\\", "D:", "/etc/"); empty for a name in
// the current folder.
std::string_view FolderOf(std::string_view target) {
  const std::size_t slash = target.find_last_of("\\/");
  if (slash != std::string_view::npos) return target.substr(0, slash + 1);
  return target.size() >= 2 && target[1] == ':' ? target.substr(0, 2) : std::string_view{};
}

}  // namespace

std::unique_ptr<ReplacementFile> ReplacementFile::Create(Platform& platform,
                                                         std::string_view target,
                                                         std::string& why) {
  if (const auto attributes = platform.FileAttributes(target)) {
    if (*attributes & kAttrDirectory) {
      why = std::string(target) + " is a folder, not a file.";
      return nullptr;
    }
    if (*attributes & kAttrReadOnly) {
      why = std::string(target) + " is read-only.";
      return nullptr;
    }
  }
  const std::string_view folder = FolderOf(target);
  if (!folder.empty()) {
    const auto attributes = platform.FileAttributes(folder);
    // Checked ahead of the attempts so that the user hears of the missing folder rather than of a
    // file that could not be created.
    if (!attributes || !(*attributes & kAttrDirectory)) {
      why = "the folder " + std::string(folder) + " does not exist.";
      return nullptr;
    }
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temporary = TemporaryNameFor(target, attempt);
    if (EqualsIgnoringAsciiCase(temporary, target)) continue;
    // When the open fails but the name exists, the loop goes on to the next number; when nothing
    // has that name, further numbers would not help.
    if (const auto handle = platform.OpenFile(temporary, OpenMode::kCreateNew)) {
      return std::unique_ptr<ReplacementFile>(
          new ReplacementFile(platform, std::string(target), std::move(temporary), *handle));
    }
    // Nothing holds the name, so the folder itself refuses a new file.
    if (!platform.FileAttributes(temporary)) {
      why = "no file could be created beside " + std::string(target) +
            " (the folder is read-only or full).";
      return nullptr;
    }
  }
  why = "no file could be created beside " + std::string(target) + " (" + TemporaryNameFor(target) +
        " to " + TemporaryNameFor(target, kAttempts - 1) + " are all taken).";
  return nullptr;
}

ReplacementFile::~ReplacementFile() {
  if (!done_) Discard();
}

bool ReplacementFile::Write(std::span<const std::uint8_t> bytes) {
  if (write_failed_ || !open_) return false;
  if (!platform_.WriteFile(handle_, bytes)) write_failed_ = true;
  return !write_failed_;
}

bool ReplacementFile::Write(std::string_view text) {
  return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ReplacementFile::Discard() {
  // Closed before the delete, since some systems refuse to delete an open file.
  if (open_) platform_.CloseFile(handle_);
  open_ = false;
  platform_.DeleteFile(temporary_);
  done_ = true;
}

bool ReplacementFile::Commit(bool complete) {
  if (done_) return false;
  // The close comes before the move because it can still report a failure, and then the target
  // must stay as it was.
  const bool closed = platform_.CloseFile(handle_);
  open_ = false;
  // ReplaceFile stands last in the condition, so it runs only when the caller, the close and all
  // writes report success.
  if (!complete || !closed || write_failed_ || !platform_.ReplaceFile(temporary_, target_)) {
    Discard();
    return false;
  }
  // The temporary has become the target, so the destructor has nothing left to remove; a second
  // Commit returns false.
  done_ = true;
  return true;
}

}  // namespace vx::database
