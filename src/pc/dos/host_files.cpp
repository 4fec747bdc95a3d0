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

bool FitsDosName(std::string_view name) {
  constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]| ";
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (const std::string_view part : {base, extension}) {
    for (const char c : part) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos) {
        return false;
      }
    }
  }
  return true;
}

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
  // The working folder is the root of drive C:; no other drive exists.
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') return std::nullopt;
    name.remove_prefix(2);
  }
  // "\" and "C:\" start at the root, which is the working folder, so a host path such as
  // /etc/passwd names a folder of it; ".." stops at the root as it does in DOS.
  std::filesystem::path relative;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (relative.empty()) return std::nullopt;  // above the root: path not found
      relative = relative.parent_path();
    } else if (!part.empty() && part != ".") {
      relative /= std::string(part);
    }
    start = end + 1;
  }
  return MatchCase(relative.empty() ? folder_ : folder_ / relative);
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
    case OpenMode::kCreateNew:
      // Never an existing file and never through a link, even one that points nowhere.
      flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
    case OpenMode::kUpdate:
      flags |= O_RDWR;
      break;
  }
  // A directory is not a file to DOS; refuse it before O_TRUNC or a read could meet it.
  struct stat info {};
  if (mode == OpenMode::kCreateNew) {
    if (::lstat(path->c_str(), &info) == 0) return std::nullopt;
  } else if (::stat(path->c_str(), &info) == 0) {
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

std::optional<std::uint32_t> HostFiles::Seek(FileHandle file, std::int64_t distance,
                                             SeekFrom from) {
  int* descriptor = Slot(file);
  if (!descriptor) return std::nullopt;
  off_t base = 0;
  if (from != SeekFrom::kStart) {
    base = ::lseek(*descriptor, 0, from == SeekFrom::kEnd ? SEEK_END : SEEK_CUR);
    if (base < 0) return std::nullopt;
  }
  const std::int64_t target = std::int64_t{base} + distance;
  if (target < 0 || target > std::int64_t{UINT32_MAX}) return std::nullopt;
  if (::lseek(*descriptor, off_t(target), SEEK_SET) < 0) return std::nullopt;
  return std::uint32_t(target);
}

bool HostFiles::Truncate(FileHandle file) {
  int* descriptor = Slot(file);
  if (!descriptor) return false;
  const off_t position = ::lseek(*descriptor, 0, SEEK_CUR);
  return position >= 0 && ::ftruncate(*descriptor, position) == 0;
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
  auto to = HostPath(target);
  if (!from || !to) return false;
  struct stat info {};
  if (::lstat(from->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // A link named as the target stays a link: the file it leads to is the one replaced.
  std::error_code error;
  if (std::filesystem::is_symlink(*to, error)) {
    to = std::filesystem::weakly_canonical(*to, error);
    if (error) return false;
  }
  const int descriptor = ::open(from->c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return false;
  bool ready = true;
  if (::stat(to->c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || ReadOnly(info)) {
      ready = false;
    } else {
      // The new file keeps the old one's permissions, and its owner when the host allows.
      ready = ::fchmod(descriptor, info.st_mode & 07777) == 0;
      if (ready && ::fchown(descriptor, info.st_uid, info.st_gid) != 0) {
        (void)::fchmod(descriptor, info.st_mode & 0777 & ~mode_t(S_ISUID | S_ISGID));
      }
    }
  }
  // The new contents reach the disk before the name moves, so a crash leaves one whole file.
  ready = ready && ::fsync(descriptor) == 0;
  ::close(descriptor);
  if (!ready || std::rename(from->c_str(), to->c_str()) != 0) return false;
  // And the move itself reaches the disk with the folder.
  const std::filesystem::path folder = to->parent_path().empty() ? "." : to->parent_path();
  const int folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_descriptor >= 0) {
    ::fsync(folder_descriptor);
    ::close(folder_descriptor);
  }
  return true;
}

std::optional<std::uint8_t> HostFiles::FileAttributes(std::string_view name) {
  const auto path = HostPath(name);
  if (!path) return std::nullopt;
  struct stat info {};
  if (::stat(path->c_str(), &info) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return kAttrDirectory;
  std::uint8_t attributes = S_ISREG(info.st_mode) ? kAttrArchive : kAttrSystem;
  if (ReadOnly(info)) attributes |= kAttrReadOnly;
  return attributes;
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
    // A program sees only names DOS could hold.
    if (!FitsDosName(name) || !MatchesDosPattern(name_pattern, name)) continue;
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
    if ((found_attributes & kAttrDirectory) && !(attributes & kAttrDirectory)) continue;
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
