// Turns the bytes a host terminal sends into PC keys (scan code << 8 | ASCII, ASCII 0 for
// extended keys): characters with their US-layout scan codes, the cursor and editing keys,
// F1-F12, Ctrl-F11 and Ctrl-F12, Shift-Tab, and Alt+letter, digit, "-" or "=" sent as ESC
// and the character. UTF-8 characters that code
// page 437 has become that character. Pure: no terminal, no time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::pc {

namespace pc_key {
inline constexpr std::uint16_t kEsc = 0x011B;
inline constexpr std::uint16_t kEnter = 0x1C0D;
inline constexpr std::uint16_t kBackspace = 0x0E08;
inline constexpr std::uint16_t kTab = 0x0F09;
inline constexpr std::uint16_t kShiftTab = 0x0F00;
inline constexpr std::uint16_t kUp = 0x4800;
inline constexpr std::uint16_t kDown = 0x5000;
inline constexpr std::uint16_t kLeft = 0x4B00;
inline constexpr std::uint16_t kRight = 0x4D00;
inline constexpr std::uint16_t kHome = 0x4700;
inline constexpr std::uint16_t kEnd = 0x4F00;
inline constexpr std::uint16_t kPgUp = 0x4900;
inline constexpr std::uint16_t kPgDn = 0x5100;
inline constexpr std::uint16_t kInsert = 0x5200;
inline constexpr std::uint16_t kDelete = 0x5300;
inline constexpr std::uint16_t kF1 = 0x3B00;  // F1-F10 follow on, 3Bh to 44h
inline constexpr std::uint16_t kF11 = 0x8500;
inline constexpr std::uint16_t kF12 = 0x8600;
inline constexpr std::uint16_t kCtrlF11 = 0x8900;
inline constexpr std::uint16_t kCtrlF12 = 0x8A00;
inline constexpr std::uint16_t kAltMinus = 0x8200;
inline constexpr std::uint16_t kAltEquals = 0x8300;
}  // namespace pc_key

// The PC key of a plain character byte (00h-7Fh) as a US keyboard types it; control
// characters become Ctrl+letter, DEL becomes Backspace, LF and CR become Enter.
std::uint16_t PcKeyOfAscii(std::uint8_t ascii);

class KeyParser {
 public:
  // Parses the bytes and returns the keys complete so far. An unfinished sequence (a lone
  // ESC, half a UTF-8 character) waits for the next bytes or for Flush.
  std::vector<std::uint16_t> Feed(std::string_view bytes);
  // No more bytes are coming soon: a waiting ESC is the Esc key; other unfinished input is
  // dropped.
  std::vector<std::uint16_t> Flush();
  bool pending() const { return state_ != State::kGround || !utf8_.empty(); }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kCsiBracket, kSs3 };

  void Byte(std::uint8_t byte, std::vector<std::uint16_t>& keys);
  void Ground(std::uint8_t byte, std::vector<std::uint16_t>& keys);
  void FinishCsi(std::uint8_t final_byte, std::vector<std::uint16_t>& keys);

  State state_ = State::kGround;
  std::string params_;
  bool overlong_ = false;
  std::string utf8_;
  std::size_t utf8_length_ = 0;
  bool last_was_cr_ = false;
};

}  // namespace vx::pc
