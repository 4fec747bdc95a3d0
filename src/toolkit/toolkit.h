// The toolkit's context: the display, the keys, the colour scheme, the cursor and the mouse.
// One exists for the program's life; every window, menu, form and box is given it.
#pragma once

#include "platform/platform.h"
#include "toolkit/colours.h"
#include "toolkit/display.h"
#include "toolkit/keys.h"
#include "toolkit/mouse.h"

namespace vx::toolkit {

// The display hardware as far as the toolkit cares: which text fonts and depths exist.
enum class DisplayClass : std::uint8_t { kMonochrome, kCga, kEga, kMcga, kVga };

class Toolkit {
 public:
  // The scheme's variant follows the display: monochrome in mode 7.
  Toolkit(Platform& platform, KeySource& keys);

  Platform& platform() { return platform_; }
  Display& display() { return display_; }
  KeySource& keys() { return keys_; }
  ColourScheme& colours() { return colours_; }
  Mouse& mouse() { return mouse_; }
  std::uint8_t colour(Role role) const { return colours_[role]; }

  // After a mode or font change: reads the geometry again. The colour scheme stays as it is
  // unless the display changed between colour and monochrome.
  void Refresh();

  Key ReadKey() { return keys_.Read(); }

  // Asks the video BIOS: INT 10h AX=1A00h answers on VGA and MCGA, AH=12h BL=10h on EGA;
  // otherwise the mode tells monochrome from CGA.
  DisplayClass DetectDisplayClass();
  // The current text mode with the 8x8 font (43 rows on EGA, 50 on VGA), through INT 10h
  // AX=1112h; then the geometry is read again and the mouse learns the new size. Only on
  // EGA- and VGA-class displays; returns whether it was done.
  bool UseEightByEightFont();

  // The hardware cursor, through the BIOS (INT 10h AH=01h/02h) on page 0.
  void PlaceCursor(int column, int row);
  // An underline for inserting, a block for overwriting.
  void ShowCursor(bool block);
  void HideCursor();

 private:
  Platform& platform_;
  KeySource& keys_;
  Display display_;
  ColourScheme colours_;
  Mouse mouse_;
};

}  // namespace vx::toolkit
