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
    colours_ = display_.monochrome() ? ColourScheme::Monochrome() : ColourScheme::Colour();
  }
}

void Toolkit::PlaceCursor(int column, int row) {
  Registers registers;
  registers.ax = 0x0200;
  registers.bx = 0x0000;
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
  registers.cx = 0x2000;
  platform_.Interrupt(0x10, registers);
}

}  // namespace vx::toolkit
