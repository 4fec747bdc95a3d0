/*
 * Ties display, colours, keys and mouse together and talks to the video BIOS through
 * Platform::Interrupt for display detection, the small font and the cursor. The display's geometry
 * is a cached reading, so a font change must be followed by Refresh and then by a mouse reset that
 * takes the new size.
 */
#include "toolkit/toolkit.h"

namespace vx::toolkit {

Toolkit::Toolkit(Platform& platform, KeySource& keys)
    : platform_(platform),
      keys_(keys),
      display_(platform),
      colours_(display_.monochrome() ? ColourScheme::Monochrome() : ColourScheme::Colour()) {
  mouse_.Reset(display_.columns(), display_.rows());
}

void Toolkit::Refresh() {
  display_.Refresh();
  if (display_.monochrome() != colours_.monochrome()) {
    // Replaces the whole scheme, so changes made through colours() are lost here; that is why it
    // is done just when the kind of display changed.
    colours_ = display_.monochrome() ? ColourScheme::Monochrome() : ColourScheme::Colour();
  }
}

DisplayClass Toolkit::DetectDisplayClass() {
  Registers combination;
  combination.ax = 0x1A00;
  platform_.Interrupt(0x10, combination);
  // AL comes back as 1Ah if the BIOS knows the call; otherwise BL means nothing and the EGA query
  // is tried.
  if (combination.al() == 0x1A) {
    // Active display codes: 7 and 8 are VGA, 0Bh and 0Ch MCGA, 4 and 5 EGA, 1 MDA, 2 CGA.
    switch (combination.bl()) {
      case 0x04:
      case 0x05:
        return DisplayClass::kEga;
      case 0x07:
      case 0x08:
        return DisplayClass::kVga;
      case 0x0B:
      case 0x0C:
        return DisplayClass::kMcga;
      case 0x01:
        return DisplayClass::kMonochrome;
      default:
        break;
    }
  } else {
    Registers ega;
    ega.ax = 0x1200;
    ega.bx = 0x0010;
    platform_.Interrupt(0x10, ega);
    // An EGA BIOS replaces BL with its memory size; 10h left unchanged means no such BIOS
    // answered.
    if (ega.bl() != 0x10) return DisplayClass::kEga;
  }
  return display_.monochrome() ? DisplayClass::kMonochrome : DisplayClass::kCga;
}

bool Toolkit::UseEightByEightFont() {
  const DisplayClass display_class = DetectDisplayClass();
  if (display_class != DisplayClass::kEga && display_class != DisplayClass::kVga) return false;
  Registers font;
  font.ax = 0x1112;
  font.bx = 0x0000;
  platform_.Interrupt(0x10, font);
  // Must follow the font call and precede the mouse reset, or the mouse would get the old row
  // count.
  Refresh();
  mouse_.Reset(display_.columns(), display_.rows());
  return true;
}

void Toolkit::PlaceCursor(int column, int row) {
  Registers registers;
  registers.ax = 0x0200;
  registers.bx = 0x0000;
  // The BIOS counts from 0, row in DH and column in DL: column 10, row 5 gives 0409h.
  registers.dx =
      Registers::Word(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
  platform_.Interrupt(0x10, registers);
}

void Toolkit::ShowCursor(bool block) {
  // The monochrome adapter's character cell has 14 scan lines, the colour adapters' 8.
  const bool mono = display_.monochrome();
  Registers registers;
  registers.ax = 0x0100;
  if (block) {
    registers.cx = mono ? 0x000C : 0x0007;
  } else {
    registers.cx = mono ? 0x0B0C : 0x0607;
  }
  platform_.Interrupt(0x10, registers);
}

void Toolkit::HideCursor() {
  Registers registers;
  registers.ax = 0x0100;
  // Bit 5 of CH switches the cursor off.
  registers.cx = 0x2000;
  platform_.Interrupt(0x10, registers);
}

}  // namespace vx::toolkit
