/*
 * Reads and writes INI text through one heap-charged buffer per file. Reading runs from ReadNext
 * through ReadLine and AtEnd to Refill, with position_ and filled_ bounding the unread bytes.
 * Writing runs from WriteKey, WriteSection or WriteComment through WriteLine and Append to Flush,
 * with filled_ counting the bytes still to be written. Errors stick in read_failed_ and
 * write_failed_ and show in the result of Close. After a section header the caller must call
 * ClearNewSection before ReadNext moves on.
 */
#include "database/ini_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/text.h"

namespace vx::database {

namespace {

constexpr std::uint8_t kCtrlZ = 26;

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Nonzero when one of the eight bytes is a control character up to Ctrl-Z.
std::uint64_t HasLineControl(std::uint64_t word) {
  // Subtracting 27 from a byte below 27 wraps and sets its top bit: 13 becomes 242, while 65
  // becomes 38 and stays clear. ~word drops bytes of 128 and above. A borrow can also flag the
  // byte after a real hit, so only zero or nonzero is exact, not the position.
  return (word - kOnes * (kCtrlZ + 1)) & ~word & kHighs;
}

// How many leading bytes, in whole words of eight, hold no control character up to Ctrl-Z.
std::size_t ClearBytes(const std::uint8_t* bytes, std::size_t count) {
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    // memcpy allows any alignment, which reading through a cast pointer would not.
    std::memcpy(&word, bytes + at, 8);
    if (HasLineControl(word)) break;
  }
  return at;
}

// A line end or Ctrl-Z inside a value would split or end the file when read back, so they
// become blanks. Eight bytes at a time: most text holds no control character at all.
void Sanitize(std::uint8_t* bytes, std::size_t count) {
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    if (!HasLineControl(word)) continue;
    for (std::size_t i = at; i < at + 8; ++i) {
      if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == kCtrlZ) bytes[i] = ' ';
    }
  }
  for (; at < count; ++at) {
    if (bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == kCtrlZ) bytes[at] = ' ';
  }
}

bool StartsRecord(char first) {
  return (first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z') || first == '[' ||
         (first >= 'a' && first <= 'z');
}

}  // namespace

// Halves size until it is strictly below the largest free block and hands the result back through
// it: with 10000 bytes free, 18432 becomes 9216.
std::optional<HeapCharge> IniFile::TakeBuffer(Platform& platform, std::uint32_t& size) {
  const std::uint32_t largest = platform.HeapLargestFree();
  while (size > 0 && size >= largest) size /= 2;
  if (size == 0) return std::nullopt;  // not even one byte of buffer would fit
  HeapCharge charge(&platform, size);
  if (!charge.ok()) return std::nullopt;
  return charge;
}

std::unique_ptr<IniFile> IniFile::WriteOnto(Platform& platform, FileHandle file,
                                            std::uint16_t requested_bytes) {
  std::uint32_t size = requested_bytes;
  auto charge = TakeBuffer(platform, size);
  if (!charge) return nullptr;
  auto ini = std::unique_ptr<IniFile>(
      new IniFile(platform, file, Mode::kRewrite, std::uint16_t(size), std::move(*charge)));
  ini->owns_file_ = false;
  return ini;
}

std::unique_ptr<IniFile> IniFile::Open(Platform& platform, std::string_view name, Mode mode,
                                       std::uint16_t requested_bytes) {
  std::uint32_t size = requested_bytes;
  auto taken = TakeBuffer(platform, size);
  if (!taken) return nullptr;
  HeapCharge charge = std::move(*taken);

  OpenMode open_mode = OpenMode::kRead;
  if (mode == Mode::kRewrite) open_mode = OpenMode::kRewrite;
  if (mode == Mode::kAppend) open_mode = OpenMode::kAppend;  // created when missing
  const auto file = platform.OpenFile(name, open_mode);
  // The local charge gives its bytes back on this return.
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
  // The result is lost here, so a writer that must know of a failure calls Close itself.
  if (open_) Close();
}

bool IniFile::Refill() {
  if (end_ || read_failed_) return false;
  const auto got = platform_.ReadFile(file_, buffer_);
  // Both are reset before the result is checked, so a failed read leaves no stale bytes to be
  // taken as unread.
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

// When this returns false, buffer_[position_] is a valid unread byte, which its callers rely on.
// It may refill the buffer, so pointers into the old contents are stale afterwards.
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
    // Only a head start: a tab stops it too, and up to seven last bytes are not looked at, so the
    // byte loop finds the real line end.
    end += ClearBytes(end, std::size_t(stop - end));
    while (end < stop && *end != '\r' && *end != '\n' && *end != kCtrlZ) ++end;
    // Bytes beyond 255 are dropped from line_, but position_ still passes them: a 300-byte line
    // yields 255 and the next read starts on the following line.
    const std::size_t room = kMaxLine - line_.size();
    line_.append(reinterpret_cast<const char*>(start), std::min<std::size_t>(end - start, room));
    position_ += std::size_t(end - start);
    if (end == stop) continue;  // the line goes on in the next buffer load
    if (*end == kCtrlZ) break;  // the end of the file, left in place for AtEnd
    ++position_;
    // AtEnd may load more here, so a CR that ends one buffer load still pairs with the LF that
    // begins the next. A lone CR or LF ends a line as well.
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
    // Blank lines and others that begin with neither a letter, a digit nor '[' are passed over
    // unless they hold '='.
    if (!line_.empty() && StartsRecord(line_[0])) break;
    if (line_.find('=') != std::string::npos) break;
  }
  if (read_failed_) return nullptr;
  if (!line_.empty() && line_[0] == '[') {
    const std::size_t close = line_.find(']');
    if (close == std::string::npos) {
      record_.Section.clear();
    } else {
      // close is at least 1 because '[' is at 0, so close - 1 cannot wrap; "[]" gives an empty
      // name.
      record_.Section.assign(line_, 1, std::min(close - 1, IniRecord::kMaxSection));
    }
    record_.Key.clear();
    record_.Value.clear();
    new_section_ = true;
    return &record_;
  }
  const std::size_t equals = line_.find('=');
  if (equals == std::string::npos) return &record_;
  record_.Key.assign(line_, 0, std::min(equals, IniRecord::kMaxKey));
  std::string_view value = std::string_view(line_).substr(equals + 1);
  // A one-character value is kept as it is, so a single blank survives; longer ones lose the
  // blanks at both ends, and two blanks become empty.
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
  Append(text.substr(0, std::min(text.size(), kMaxLine)), true);
  // The line end is appended as non-text, or Sanitize would turn its CR and LF into blanks.
  Append("\r\n", false);
}

void IniFile::Append(std::string_view bytes, bool text) {
  while (!bytes.empty()) {
    // After this there is room for at least one byte, since TakeBuffer yields no empty buffer, so
    // every pass makes progress. A text may straddle two buffer loads.
    if (filled_ == buffer_.size()) Flush();
    const std::size_t count = std::min(bytes.size(), buffer_.size() - filled_);
    std::uint8_t* at = buffer_.data() + filled_;
    std::memcpy(at, bytes.data(), count);
    if (text) Sanitize(at, count);
    filled_ += count;
    bytes.remove_prefix(count);
  }
}

void IniFile::Flush() {
  if (filled_ > 0 && !write_failed_) {
    if (!platform_.WriteFile(file_, std::span(buffer_.data(), filled_))) write_failed_ = true;
  }
  // Reset even after a failed write; otherwise Append would find no room and loop forever.
  filled_ = 0;
}

void IniFile::WriteComment(std::string_view text) { WriteLine(";" + std::string(text)); }

void IniFile::WriteSection(std::string_view name, std::string_view comment) {
  WriteLine("");
  if (!comment.empty()) WriteLine(";" + std::string(comment));
  WriteLine("[" + CutTo(name, IniRecord::kMaxSection) + "]");
}

void IniFile::WriteKey(std::string_view key, std::string_view value) {
  // The read-side line is free while writing; reusing it spares an allocation per key.
  line_.assign(key.substr(0, std::min(key.size(), IniRecord::kMaxKey)));
  line_ += '=';
  line_.append(value.substr(0, std::min(value.size(), kMaxLine)));
  // WriteLine cuts the whole line at 255, so beside a full 32-character key and the '=' a value
  // keeps at most 222 characters.
  WriteLine(line_);
}

bool IniFile::Close() {
  if (!open_) return !write_failed_;
  if (mode_ != Mode::kRead) {
    WriteLine("");
    // Must come before the result is formed, since this last write can still set write_failed_.
    Flush();
  }
  const bool closed = !owns_file_ || platform_.CloseFile(file_);
  open_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  // Returns the buffer's heap share now instead of when the object is destroyed.
  charge_ = HeapCharge();
  return closed && !write_failed_ && !read_failed_;
}

}  // namespace vx::database
