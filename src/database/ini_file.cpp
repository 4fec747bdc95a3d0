#include "database/ini_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/text.h"

namespace vx::database {

namespace {

constexpr std::uint8_t kCtrlZ = 26;

bool StartsRecord(char first) {
  return (first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z') || first == '[' ||
         (first >= 'a' && first <= 'z');
}

}  // namespace

std::unique_ptr<IniFile> IniFile::Open(Platform& platform, std::string_view name, Mode mode,
                                       std::uint16_t requested_bytes) {
  std::uint32_t size = requested_bytes;
  const std::uint32_t largest = platform.HeapLargestFree();
  while (size > 0 && size >= largest) size /= 2;
  if (size == 0) return nullptr;  // not even one byte of buffer would fit
  HeapCharge charge(&platform, size);
  if (!charge.ok()) return nullptr;

  OpenMode open_mode = OpenMode::kRead;
  if (mode == Mode::kRewrite) open_mode = OpenMode::kRewrite;
  if (mode == Mode::kAppend) open_mode = OpenMode::kAppend;  // created when missing
  const auto file = platform.OpenFile(name, open_mode);
  if (!file) return nullptr;
  return std::unique_ptr<IniFile>(
      new IniFile(platform, *file, mode, std::uint16_t(size), std::move(charge)));
}

IniFile::IniFile(Platform& platform, FileHandle file, Mode mode, std::uint16_t buffer_size,
                 HeapCharge charge)
    : platform_(platform),
      file_(file),
      open_(true),
      mode_(mode),
      buffer_size_(buffer_size),
      charge_(std::move(charge)),
      buffer_(buffer_size) {
  line_.reserve(kMaxLine);
}

IniFile::~IniFile() {
  if (open_) Close();
}

bool IniFile::Refill() {
  if (end_ || read_failed_) return false;
  const auto got = platform_.ReadFile(file_, buffer_);
  position_ = 0;
  filled_ = 0;
  if (!got) {
    read_failed_ = true;
    return false;
  }
  filled_ = std::min(*got, buffer_.size());
  if (filled_ == 0) end_ = true;
  return filled_ > 0;
}

bool IniFile::AtEnd() {
  if (read_failed_) return true;
  if (position_ >= filled_ && !Refill()) return true;
  if (buffer_[position_] == kCtrlZ) {
    end_ = true;
    return true;
  }
  return false;
}

void IniFile::ReadLine() {
  line_.clear();
  while (!AtEnd()) {
    // Scan the buffered bytes for the line end in one go.
    const std::uint8_t* start = buffer_.data() + position_;
    const std::uint8_t* stop = buffer_.data() + filled_;
    const std::uint8_t* end = start;
    while (end < stop && *end != '\r' && *end != '\n' && *end != kCtrlZ) ++end;
    const std::size_t room = kMaxLine - line_.size();
    line_.append(reinterpret_cast<const char*>(start), std::min<std::size_t>(end - start, room));
    position_ += std::size_t(end - start);
    if (end == stop) continue;  // the line goes on in the next buffer load
    if (*end == kCtrlZ) break;  // the end of the file, left in place for AtEnd
    ++position_;
    if (*end == '\r' && !AtEnd() && buffer_[position_] == '\n') ++position_;
    break;
  }
}

const IniRecord* IniFile::ReadNext() {
  if (!open_ || mode_ != Mode::kRead) return nullptr;
  if (new_section_) return &record_;
  if (AtEnd()) return nullptr;
  for (;;) {
    ReadLine();
    if (read_failed_) return nullptr;
    if (AtEnd()) break;  // the last line counts whatever it holds
    if (!line_.empty() && StartsRecord(line_[0])) break;
    if (line_.find('=') != std::string::npos) break;
  }
  if (read_failed_) return nullptr;
  if (!line_.empty() && line_[0] == '[') {
    const std::size_t close = line_.find(']');
    record_.Section = close == std::string::npos
                          ? std::string()
                          : CutTo(line_.substr(1, close - 1), IniRecord::kMaxSection);
    record_.Key.clear();
    record_.Value.clear();
    new_section_ = true;
    return &record_;
  }
  const std::size_t equals = line_.find('=');
  if (equals == std::string::npos) return &record_;
  record_.Key = CutTo(std::string_view(line_).substr(0, equals), IniRecord::kMaxKey);
  std::string_view value = std::string_view(line_).substr(equals + 1);
  if (value.size() > 1) {
    const std::size_t first = value.find_first_not_of(' ');
    value = first == std::string_view::npos ? std::string_view{} : value.substr(first);
    const std::size_t last = value.find_last_not_of(' ');
    value = last == std::string_view::npos ? std::string_view{} : value.substr(0, last + 1);
  }
  record_.Value.assign(value);
  return &record_;
}

void IniFile::WriteLine(std::string_view text) {
  if (!open_ || mode_ == Mode::kRead || write_failed_) return;
  text = text.substr(0, std::min(text.size(), kMaxLine));
  auto put = [this](std::uint8_t byte) {
    if (filled_ == buffer_.size()) Flush();
    buffer_[filled_++] = byte;
  };
  for (const char c : text) {
    // A line end or Ctrl-Z inside a value would split or end the file when read back.
    const auto byte = static_cast<std::uint8_t>(c);
    put(byte == '\r' || byte == '\n' || byte == kCtrlZ ? std::uint8_t(' ') : byte);
  }
  put('\r');
  put('\n');
}

void IniFile::Flush() {
  if (filled_ > 0 && !write_failed_) {
    if (!platform_.WriteFile(file_, std::span(buffer_.data(), filled_))) write_failed_ = true;
  }
  filled_ = 0;
}

void IniFile::WriteComment(std::string_view text) { WriteLine(";" + std::string(text)); }

void IniFile::WriteSection(std::string_view name, std::string_view comment) {
  WriteLine("");
  if (!comment.empty()) WriteLine(";" + std::string(comment));
  WriteLine("[" + CutTo(name, IniRecord::kMaxSection) + "]");
}

void IniFile::WriteKey(std::string_view key, std::string_view value) {
  std::string line = CutTo(key, IniRecord::kMaxKey);
  line += '=';
  line.append(value.substr(0, std::min(value.size(), kMaxLine)));
  WriteLine(line);
}

bool IniFile::Close() {
  if (!open_) return !write_failed_;
  if (mode_ != Mode::kRead) {
    WriteLine("");
    Flush();
  }
  const bool closed = platform_.CloseFile(file_);
  open_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  charge_ = HeapCharge();
  return closed && !write_failed_ && !read_failed_;
}

}  // namespace vx::database
