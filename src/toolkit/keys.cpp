/*
 * Turns BIOS keystrokes and scripted input into one integer key code, and translates between
 * letters and their Alt keys. Extended keys start at 256, so they cannot collide with character
 * codes.
 */
#include "toolkit/keys.h"

#include <array>

namespace vx::toolkit {

namespace {
// Scan codes of the letter keys A to Z on the PC keyboard.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
}  // namespace

std::optional<Key> AltKey(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return kExtended + kLetterScan[static_cast<std::size_t>(letter - 'A')];
}

std::optional<char> AltLetter(Key key) {
  for (std::size_t i = 0; i < kLetterScan.size(); ++i) {
    if (key == kExtended + kLetterScan[i]) return static_cast<char>('A' + i);
  }
  return std::nullopt;
}

// The word 1E00h gives 256 + 1Eh = 286, the same code as AltKey('A'), while 1E61h gives 61h, the
// letter a.
Key FromBiosKeystroke(std::uint16_t keystroke) {
  const std::uint8_t ascii = Registers::Low(keystroke);
  const std::uint8_t scan = Registers::High(keystroke);
  // E0h with a scan code marks the enhanced keyboard's grey keys; E0h alone is a character.
  if (ascii == 0 || (ascii == 0xE0 && scan != 0)) return kExtended + scan;
  return ascii;
}

Key BiosKeySource::Read() {
  Registers registers;
  registers.ax = 0x0000;
  platform_.Interrupt(0x16, registers);
  return FromBiosKeystroke(registers.ax);
}

bool BiosKeySource::Ready() {
  Registers registers;
  registers.ax = 0x0100;
  // The BIOS clears the zero flag when a key waits. Setting it first means a call that leaves the
  // flag alone reads as no key.
  registers.zero = true;
  platform_.Interrupt(0x16, registers);
  return !registers.zero;
}

void ScriptedKeySource::Type(std::string_view text) {
  // The cast keeps bytes from 80h up positive where char is signed.
  for (char c : text) keys_.push_back(static_cast<std::uint8_t>(c));
}

Key ScriptedKeySource::Read() {
  if (keys_.empty()) {
    ran_dry_ = true;
    return kKeyEsc;
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace vx::toolkit
