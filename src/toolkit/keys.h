// Keys as the toolkit reads them: a character key is its ASCII (or CP437) code, an extended key
// (ASCII 0 or E0h from the BIOS) is 256 + its scan code. Keys come from a KeySource, which is the
// BIOS keyboard service in the program and a scripted queue in tests.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace vx::toolkit {

using Key = int;

inline constexpr Key kExtended = 256;
inline constexpr Key kKeyBackspace = 8;
inline constexpr Key kKeyTab = 9;
inline constexpr Key kKeyEnter = 13;
inline constexpr Key kKeyEsc = 27;
inline constexpr Key kKeySpace = 32;
inline constexpr Key kKeyShiftTab = kExtended + 0x0F;
inline constexpr Key kKeyF1 = kExtended + 0x3B;
inline constexpr Key kKeyF10 = kExtended + 0x44;
inline constexpr Key kKeyHome = kExtended + 0x47;
inline constexpr Key kKeyUp = kExtended + 0x48;
inline constexpr Key kKeyPgUp = kExtended + 0x49;
inline constexpr Key kKeyLeft = kExtended + 0x4B;
inline constexpr Key kKeyRight = kExtended + 0x4D;
inline constexpr Key kKeyEnd = kExtended + 0x4F;
inline constexpr Key kKeyDown = kExtended + 0x50;
inline constexpr Key kKeyPgDn = kExtended + 0x51;
inline constexpr Key kKeyInsert = kExtended + 0x52;
inline constexpr Key kKeyDelete = kExtended + 0x53;
inline constexpr Key kKeyF11 = kExtended + 0x85;
inline constexpr Key kKeyF12 = kExtended + 0x86;

// Alt+letter: 256 + the letter key's scan code; none for anything but A-Z and a-z.
std::optional<Key> AltKey(char letter);
// The letter of an Alt+letter key, in upper case; none for other keys.
std::optional<char> AltLetter(Key key);
// The key code of a BIOS keystroke word (scan code in the high byte, ASCII in the low byte).
Key FromBiosKeystroke(std::uint16_t keystroke);

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key and takes it.
  virtual Key Read() = 0;
  // True when a key is waiting; the key stays.
  virtual bool Ready() = 0;
};

// Keys from the BIOS: INT 16h AH=00h to read, AH=01h to look.
class BiosKeySource : public KeySource {
 public:
  explicit BiosKeySource(Platform& platform) : platform_(platform) {}
  Key Read() override;
  bool Ready() override;

 private:
  Platform& platform_;
};

// Keys given in advance. When the script is used up it answers Esc, so that a dialog under
// test can never wait forever; `ran_dry` tells the test it happened.
class ScriptedKeySource : public KeySource {
 public:
  ScriptedKeySource() = default;
  ScriptedKeySource(std::initializer_list<Key> keys) : keys_(keys) {}

  void Push(Key key) { keys_.push_back(key); }
  // Each byte of the text as a character key.
  void Type(std::string_view text);

  Key Read() override;
  bool Ready() override { return !keys_.empty(); }

  bool ran_dry() const { return ran_dry_; }
  std::size_t left() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
  bool ran_dry_ = false;
};

}  // namespace vx::toolkit
