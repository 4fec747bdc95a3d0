/*
 * Turns the byte stream of a terminal into PC key words by way of a small state machine. Feed
 * sends each byte through Byte, which follows escape sequences and leaves plain characters to
 * Ground; a finished CSI sequence goes to FinishCsi. State lasts between calls, so a sequence or a
 * UTF-8 character may be split over several Feed calls. Flush must be called when no more bytes
 * follow, since only then is a lone ESC known to be a key.
 */
#include "pc/terminal/key_parser.h"

#include <array>

#include "pc/terminal/cp437.h"

namespace vx::pc {

namespace {

// Scan codes of the US keyboard for 20h-7Fh; shifted characters share their key's code.
constexpr std::array<std::uint8_t, 96> kScanOf = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,  // xyz{|}~ DEL
};

constexpr std::size_t kMaxParams = 16;

// The scan code goes in the high byte and the character in the low one: "a" is 1E61h.
std::uint16_t Key(std::uint8_t scan, std::uint8_t ascii) {
  return static_cast<std::uint16_t>(scan << 8 | ascii);
}

// F1 to F10 have consecutive scan codes, so F3 is kF1 + 200h; F11 and F12 lie elsewhere and need
// their own constants. Callers pass 1 to 12.
std::uint16_t FunctionKey(int number) {
  if (number <= 10) return static_cast<std::uint16_t>(pc_key::kF1 + ((number - 1) << 8));
  return number == 11 ? pc_key::kF11 : pc_key::kF12;
}

// Alt+letter, Alt+digit, Alt+"-" and Alt+"=" ("+" being its shifted character), from the
// character typed after ESC; 0 for anything else.
std::uint16_t AltKey(std::uint8_t byte) {
  if (byte == '-') return pc_key::kAltMinus;
  if (byte == '=' || byte == '+') return pc_key::kAltEquals;
  if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
  // The character byte is 0, which tells Alt+X (2D00h) from a typed "x" (2D78h).
  if (byte >= 'A' && byte <= 'Z') return Key(kScanOf[byte - 0x20], 0);
  if (byte >= '1' && byte <= '9') return Key(static_cast<std::uint8_t>(0x78 + byte - '1'), 0);
  if (byte == '0') return Key(0x81, 0);
  return 0;
}

}  // namespace

// Control codes with a key of their own are matched first, so 08h is Backspace and not Ctrl+H, and
// 0Dh is Enter and not Ctrl+M.
std::uint16_t PcKeyOfAscii(std::uint8_t ascii) {
  switch (ascii) {
    case 0x08:
    case 0x7F:
      return pc_key::kBackspace;
    case 0x09:
      return pc_key::kTab;
    case 0x0A:
    case 0x0D:
      return pc_key::kEnter;
    case 0x1B:
      return pc_key::kEsc;
    default:
      break;
  }
  if (ascii >= 0x20 && ascii < 0x80) return Key(kScanOf[ascii - 0x20], ascii);
  if (ascii >= 0x01 && ascii <= 0x1A) {
    // The letter is found by adding the code to "A" - 1: 03h gives "C", whose scan code makes the
    // key 2E03h.
    return Key(kScanOf['A' + ascii - 1 - 0x20], ascii);  // Ctrl+letter
  }
  // What is left has no key in the table and carries scan code 0.
  return Key(0, ascii);
}

std::vector<std::uint16_t> KeyParser::Feed(std::string_view bytes) {
  std::vector<std::uint16_t> keys;
  for (char c : bytes) Byte(static_cast<std::uint8_t>(c), keys);
  return keys;
}

// Only a bare ESC becomes a key; an unfinished sequence or UTF-8 character is discarded. The
// memory of a last CR is kept, so an LF that opens the next Feed is still swallowed.
std::vector<std::uint16_t> KeyParser::Flush() {
  std::vector<std::uint16_t> keys;
  if (state_ == State::kEscape) keys.push_back(pc_key::kEsc);
  state_ = State::kGround;
  params_.clear();
  utf8_.clear();
  return keys;
}

void KeyParser::Byte(std::uint8_t byte, std::vector<std::uint16_t>& keys) {
  switch (state_) {
    case State::kGround:
      Ground(byte, keys);
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        params_.clear();
        overlong_ = false;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte == 0x1B) {
        // The state stays kEscape, so ESC ESC [ A gives Esc and then Up.
        keys.push_back(pc_key::kEsc);  // the first ESC was a key; the second may start more
      } else if (const std::uint16_t alt = AltKey(byte); alt != 0) {
        keys.push_back(alt);
        state_ = State::kGround;
      } else {
        // ESC followed by a character with no Alt key is two keys: ESC ! gives Esc and then "!".
        keys.push_back(pc_key::kEsc);
        state_ = State::kGround;
        Ground(byte, keys);
      }
      return;
    case State::kCsi:
      // This test must come before the one for final bytes, because "[" (5Bh) lies in their range
      // too.
      if (params_.empty() && !overlong_ && byte == '[') {
        state_ = State::kCsiBracket;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        // An overlong sequence is still read up to its final byte, so that its tail is not taken
        // for typed characters.
        if (!overlong_) FinishCsi(byte, keys);
        state_ = State::kGround;
      } else if (byte >= 0x20 && byte < 0x40) {
        // Parameters past any real key's length mark a sequence that is dropped whole.
        if (params_.size() < kMaxParams) {
          params_.push_back(static_cast<char>(byte));
        } else {
          overlong_ = true;
        }
      } else {
        state_ = State::kGround;  // not a key sequence: dropped
      }
      return;
    case State::kCsiBracket:
      // The Linux console's F1-F5: ESC [ [ A to E.
      if (byte >= 'A' && byte <= 'E') keys.push_back(FunctionKey(byte - 'A' + 1));
      // Any byte ends this state, and one outside A to E is swallowed without a key.
      state_ = State::kGround;
      return;
    case State::kSs3:
      switch (byte) {
        case 'A':
          keys.push_back(pc_key::kUp);
          break;
        case 'B':
          keys.push_back(pc_key::kDown);
          break;
        case 'C':
          keys.push_back(pc_key::kRight);
          break;
        case 'D':
          keys.push_back(pc_key::kLeft);
          break;
        case 'H':
          keys.push_back(pc_key::kHome);
          break;
        case 'F':
          keys.push_back(pc_key::kEnd);
          break;
        case 'M':
          keys.push_back(pc_key::kEnter);
          break;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
          keys.push_back(FunctionKey(byte - 'P' + 1));
          break;
        default:
          break;
      }
      state_ = State::kGround;
      return;
  }
}

// Handles bytes outside escape sequences. While utf8_ holds a started character, continuation
// bytes go there first; its length was fixed by the lead byte.
void KeyParser::Ground(std::uint8_t byte, std::vector<std::uint16_t>& keys) {
  if (!utf8_.empty()) {
    if ((byte & 0xC0) == 0x80) {
      utf8_.push_back(static_cast<char>(byte));
      if (utf8_.size() < utf8_length_) return;
      // The shift leaves the lead byte's data bits: 1Fh for two bytes, 0Fh for three, 07h for
      // four. C3h A9h gives 3 << 6 | 29h = E9h, which is 82h in code page 437.
      char32_t code_point = static_cast<std::uint8_t>(utf8_[0]) & (0x7F >> utf8_length_);
      for (std::size_t i = 1; i < utf8_.size(); ++i) {
        code_point = code_point << 6 | (static_cast<std::uint8_t>(utf8_[i]) & 0x3F);
      }
      utf8_.clear();
      // Results below 80h are dropped, so an ASCII character wrapped in a longer encoding, such as
      // E0h 81h 81h for "A", does not become a key. Characters the code page lacks give nothing
      // either.
      if (const auto character = Cp437FromUnicode(code_point); character && *character >= 0x80) {
        keys.push_back(Key(0, *character));
      }
      return;
    }
    utf8_.clear();  // a broken character is dropped; this byte starts afresh
  }
  const bool was_cr = last_was_cr_;
  // Updated before the early returns, so that an ESC or a lead byte between CR and LF makes the LF
  // an Enter again.
  last_was_cr_ = byte == 0x0D;
  if (byte == 0x1B) {
    state_ = State::kEscape;
    return;
  }
  if (byte == 0x0A && was_cr) return;  // CR LF is one Enter
  if (byte >= 0x80) {
    // C0h and C1h could only start overlong forms, and bytes above F4h lie past the end of
    // Unicode; these and stray continuation bytes are ignored.
    if (byte >= 0xC2 && byte <= 0xF4) {
      utf8_.push_back(static_cast<char>(byte));
      utf8_length_ = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    }
    return;
  }
  if (byte == 0x00) return;
  keys.push_back(PcKeyOfAscii(byte));
}

void KeyParser::FinishCsi(std::uint8_t final_byte, std::vector<std::uint16_t>& keys) {
  // The first parameter names the key; of the modifiers after ";" only Ctrl on F11 and F12
  // is told apart.
  int first = 0;
  std::size_t at = 0;
  for (; at < params_.size() && params_[at] >= '0' && params_[at] <= '9'; ++at) {
    first = first * 10 + (params_[at] - '0');
    // The limit keeps a long run of digits from overflowing the int.
    if (first > 1000) return;
  }
  // Without a second parameter the modifier is 1, which means no modifier key.
  int modifier = 1;
  if (at < params_.size() && params_[at] == ';') {
    modifier = 0;
    for (++at; at < params_.size() && params_[at] >= '0' && params_[at] <= '9'; ++at) {
      modifier = modifier * 10 + (params_[at] - '0');
      if (modifier > 1000) return;
    }
  }
  // xterm sends Ctrl as modifier 5; rxvt ends the sequence with "^" instead of "~".
  const bool ctrl = (final_byte == '~' && modifier == 5) || final_byte == '^';
  // ESC [23;5~ and ESC [23^ both arrive here as Ctrl+F11. Other numbers ending in "^" fall through
  // to the switch and are dropped.
  if (ctrl && (first == 23 || first == 24)) {
    keys.push_back(first == 23 ? pc_key::kCtrlF11 : pc_key::kCtrlF12);
    return;
  }
  // Letters name the key by themselves, so the parameters are ignored: ESC [1;5A is plain Up.
  switch (final_byte) {
    case 'A':
      keys.push_back(pc_key::kUp);
      return;
    case 'B':
      keys.push_back(pc_key::kDown);
      return;
    case 'C':
      keys.push_back(pc_key::kRight);
      return;
    case 'D':
      keys.push_back(pc_key::kLeft);
      return;
    case 'H':
      keys.push_back(pc_key::kHome);
      return;
    case 'F':
      keys.push_back(pc_key::kEnd);
      return;
    case 'Z':
      keys.push_back(pc_key::kShiftTab);
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      keys.push_back(FunctionKey(final_byte - 'P' + 1));
      return;
    case '~':
      break;
    default:
      return;
  }
  // Home and End have two numbers each because terminals differ in which they send.
  switch (first) {
    case 1:
    case 7:
      keys.push_back(pc_key::kHome);
      return;
    case 2:
      keys.push_back(pc_key::kInsert);
      return;
    case 3:
      keys.push_back(pc_key::kDelete);
      return;
    case 4:
    case 8:
      keys.push_back(pc_key::kEnd);
      return;
    case 5:
      keys.push_back(pc_key::kPgUp);
      return;
    case 6:
      keys.push_back(pc_key::kPgDn);
      return;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      keys.push_back(FunctionKey(first - 10));
      return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      // The numbering skips 16 and 22, so the amount subtracted grows by one at each gap: 15 - 10
      // is F5, 17 - 11 is F6 and 23 - 12 is F11.
      keys.push_back(FunctionKey(first - 11));
      return;
    case 23:
    case 24:
      keys.push_back(FunctionKey(first - 12));
      return;
    default:
      return;
  }
}

}  // namespace vx::pc
