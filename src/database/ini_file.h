// Line-oriented INI text files: comment lines, "[section]" headers and "key=value" lines with
// CR LF line ends. One object wraps one open file in one mode; reading hands out one record at
// a time, writing emits comments, headers and keys. Each file has its own large buffer, taken
// from the heap, so a database moves in few disk transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/heap_charge.h"
#include "platform/platform.h"

namespace vx::database {

// The result of the last read; the same storage is overwritten by every read.
struct IniRecord {
  static constexpr std::size_t kMaxSection = 32;
  static constexpr std::size_t kMaxKey = 32;
  static constexpr std::size_t kMaxValue = 255;

  std::string Section;
  std::string Key;    // empty after a section header
  std::string Value;  // empty after a section header
};

class IniFile {
 public:
  enum class Mode : std::uint8_t { kRewrite = 0, kAppend = 1, kRead = 2 };
  static constexpr std::uint16_t kBufferSize = 18432;
  static constexpr std::size_t kMaxLine = 255;

  // None when the file is missing (read, append), cannot be created or opened, or no buffer
  // fits in the heap at all; nothing is left allocated then.
  static std::unique_ptr<IniFile> Open(Platform& platform, std::string_view name, Mode mode,
                                       std::uint16_t requested_bytes = kBufferSize);
  // For writing onto a file someone else opened and will close (a replacement's temporary):
  // Close flushes but leaves the handle open.
  static std::unique_ptr<IniFile> WriteOnto(Platform& platform, FileHandle file,
                                            std::uint16_t requested_bytes = kBufferSize);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // The next record, or none at the end of the file (a Ctrl-Z ends it too) or after a read
  // error. While the new-section flag is set the same record comes back without reading.
  const IniRecord* ReadNext();
  bool NewSectionSeen() const { return new_section_; }
  void ClearNewSection() { new_section_ = false; }

  void WriteComment(std::string_view text);
  void WriteSection(std::string_view name, std::string_view comment = {});
  void WriteKey(std::string_view key, std::string_view value);

  // In the writing modes writes one final empty line first. False when any write or the
  // close itself failed, so that a caller never takes a partial file for a whole one.
  bool Close();

  std::uint16_t buffer_size() const { return buffer_size_; }
  Mode mode() const { return mode_; }
  bool write_failed() const { return write_failed_; }
  bool read_failed() const { return read_failed_; }

 private:
  IniFile(Platform& platform, FileHandle file, Mode mode, std::uint16_t buffer_size,
          HeapCharge charge);
  // The buffer the halving rule allows, taken from the heap; none when not even a byte fits.
  static std::optional<HeapCharge> TakeBuffer(Platform& platform, std::uint32_t& size);

  bool Refill();
  bool AtEnd();
  void ReadLine();
  void WriteLine(std::string_view text);
  void Append(std::string_view bytes, bool text);
  void Flush();

  Platform& platform_;
  FileHandle file_ = 0;
  bool open_ = false;
  bool owns_file_ = true;
  Mode mode_ = Mode::kRead;
  std::uint16_t buffer_size_ = 0;
  HeapCharge charge_;
  std::vector<std::uint8_t> buffer_;
  std::size_t position_ = 0;  // next byte to read
  std::size_t filled_ = 0;    // bytes in the buffer
  bool end_ = false;
  bool read_failed_ = false;
  bool write_failed_ = false;
  std::string line_;
  bool new_section_ = false;
  IniRecord record_;
};

}  // namespace vx::database
