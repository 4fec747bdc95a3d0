#include "pc/dos/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/text.h"
#include "pc/dos/dos_wildcard.h"

namespace vx::pc {

namespace {

// DOS's read-only attribute: a file nobody may write. Judged by the permission bits rather than
// by access(), which lets a privileged user write anything.
bool ReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::filesystem::path HostFiles::CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : folder;
}

HostFiles::HostFiles(std::filesystem::path folder) : folder_(std::move(folder)) {
  descriptors_.fill(-1);
}

HostFiles::~HostFiles() {
  for (int& descriptor : descriptors_) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
  }
}

std::optional<std::filesystem::path> HostFiles::HostPath(std::string_view name) const {
  // A DOS name is an ASCIIZ string: an empty one or one with a NUL inside names nothing.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::filesystem::path host(path);
  return MatchCase(host.is_absolute() ? host : folder_ / host);
}

std::filesystem::path HostFiles::MatchCase(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return path;
  // DOS names ignore case: each part that is missing as typed is looked up among the names
  // its folder holds. Parts with no such name are kept as typed (a file about to be created).
  std::filesystem::path resolved;
  for (const auto& part : path) {
    const std::filesystem::path exact = resolved / part;
    if (resolved.empty() || std::filesystem::exists(exact, error)) {
      resolved = exact;
      continue;
    }
    std::filesystem::path found = exact;
    const std::string wanted = part.string();
    // Stepped with an error code: a folder that fails part-way must not throw.
    for (std::filesystem::directory_iterator entry(resolved, error), end; !error && entry != end;
         entry.increment(error)) {
      if (EqualsIgnoringAsciiCase(entry->path().filename().string(), wanted)) {
        found = entry->path();
        break;
      }
    }
    resolved = found;
  }
  return resolved;
}

int* HostFiles::Slot(FileHandle file) {
  if (file < kFirstHandle || file >= kHandleCount) return nullptr;
  int& descriptor = descriptors_[file];
  return descriptor >= 0 ? &descriptor : nullptr;
}

int HostFiles::open_count() const {
  return int(std::count_if(descriptors_.begin(), descriptors_.end(),
                           [](int descriptor) { return descriptor >= 0; }));
}

std::optional<FileHandle> HostFiles::OpenFile(std::string_view name, OpenMode mode) {
  const auto path = HostPath(name);
  if (!path) return std::nullopt;
  FileHandle handle = kFirstHandle;
  while (handle < kHandleCount && descriptors_[handle] >= 0) ++handle;
  if (handle == kHandleCount) return std::nullopt;  // too many open files

  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kRewrite:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case OpenMode::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  // A directory is not a file to DOS; refuse it before O_TRUNC or a read could meet it.
  struct stat info {};
  if (::stat(path->c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    if (mode != OpenMode::kRead && ReadOnly(info)) return std::nullopt;  // as DOS refuses it
  }
  int descriptor = -1;
  do {
    descriptor = ::open(path->c_str(), flags, 0644);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return std::nullopt;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return std::nullopt;
  }
  descriptors_[handle] = descriptor;
  return handle;
}

std::optional<std::size_t> HostFiles::ReadFile(FileHandle file, std::span<std::uint8_t> bytes) {
  int* descriptor = Slot(file);
  if (!descriptor) return std::nullopt;
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t got = ::read(*descriptor, bytes.data() + total, bytes.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    total += std::size_t(got);
  }
  return total;
}

bool HostFiles::WriteFile(FileHandle file, std::span<const std::uint8_t> bytes) {
  int* descriptor = Slot(file);
  if (!descriptor) return false;
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t put = ::write(*descriptor, bytes.data() + total, bytes.size() - total);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;  // disk full or an I/O error: a short write is a failure
    total += std::size_t(put);
  }
  return true;
}

bool HostFiles::CloseFile(FileHandle file) {
  int* descriptor = Slot(file);
  if (!descriptor) return false;
  const int result = ::close(*descriptor);
  *descriptor = -1;
  return result == 0;
}

bool HostFiles::DeleteFile(std::string_view name) {
  const auto path = HostPath(name);
  if (!path) return false;
  struct stat info {};
  if (::lstat(path->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return ::unlink(path->c_str()) == 0;
}

bool HostFiles::ReplaceFile(std::string_view source, std::string_view target) {
  const auto from = HostPath(source);
  const auto to = HostPath(target);
  if (!from || !to) return false;
  struct stat info {};
  if (::stat(from->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (::stat(to->c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || ReadOnly(info))) return false;
  // The new contents reach the disk before the name moves, so a crash leaves one whole file.
  const int descriptor = ::open(from->c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  if (!synced) return false;
  return std::rename(from->c_str(), to->c_str()) == 0;
}

std::optional<FoundFile> HostFiles::FindFirst(std::string_view pattern, std::uint8_t attributes) {
  found_.clear();
  next_found_ = 0;
  const std::string_view name_pattern = NamePart(pattern);
  std::string_view directory = DirectoryPart(pattern);
  if (name_pattern.empty()) return std::nullopt;
  const auto folder = HostPath(directory.empty() ? std::string_view(".") : directory);
  if (!folder) return std::nullopt;

  std::error_code error;
  std::filesystem::directory_iterator next(*folder, error);
  if (error) return std::nullopt;
  for (const std::filesystem::directory_iterator end; !error && next != end;
       next.increment(error)) {
    const std::filesystem::directory_entry& entry = *next;
    const std::string name = entry.path().filename().string();
    if (!MatchesDosPattern(name_pattern, name)) continue;
    std::error_code status_error;
    const auto status = entry.status(status_error);  // follows links
    if (status_error) continue;
    std::uint8_t found_attributes = 0;
    if (std::filesystem::is_directory(status)) {
      found_attributes = kAttrDirectory;
    } else if (std::filesystem::is_regular_file(status)) {
      found_attributes = kAttrArchive;
    } else {
      continue;  // devices, pipes and sockets are nothing DOS would list
    }
    if (name.front() == '.') found_attributes |= kAttrHidden;
    if ((found_attributes & kAttrDirectory) && !(attributes & kAttrDirectory)) continue;
    if ((found_attributes & kAttrHidden) && !(attributes & kAttrHidden)) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || ReadOnly(info) ||
        ::access(entry.path().c_str(), W_OK) != 0) {
      found_attributes |= kAttrReadOnly;
    }
    std::uint32_t size = 0;
    if (found_attributes & kAttrArchive) {
      const auto bytes = std::filesystem::file_size(entry.path(), status_error);
      if (!status_error) size = bytes > UINT32_MAX ? UINT32_MAX : std::uint32_t(bytes);
    }
    found_.push_back({name, found_attributes, size});
  }
  // The host lists a folder in no fixed order; a sorted order keeps runs repeatable.
  std::sort(found_.begin(), found_.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return FindNext();
}

std::optional<FoundFile> HostFiles::FindNext() {
  if (next_found_ >= found_.size()) return std::nullopt;
  return found_[next_found_++];
}

}  // namespace vx::pc
