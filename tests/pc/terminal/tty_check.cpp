// A small program for the terminal test under tmux: shows a known screen through the host
// terminal, writes each key it receives on row 3, switches to graphics on "g" and back on "t",
// takes the title "renamed" on "n", and ends on "q" or at the end of input.
#include <cstdio>

#include "fake_screen.h"
#include "pc/terminal/host_terminal.h"

int main() {
  vx::pc::test::FakeScreen screen(80, 25);
  vx::pc::test::FakeKeys keys;
  screen.Write(0, 0, "\xC9\xCD\xBB Hello \xB0\xB1\xB2", 0x1F);
  screen.Write(0, 24, "bottom row", 0x4E);
  screen.cursor_ = {true, 10, 5};
  screen.title_ = "tty check";
  auto terminal = vx::pc::OpenHostTerminal(screen, keys);
  for (;;) {
    terminal->Pump(20);
    if (keys.ends > 0) return 0;
    for (std::uint16_t key : keys.keys) {
      char text[32];
      std::snprintf(text, sizeof text, "key %04X", key);
      screen.Write(0, 2, text, 0x07);
      if (key == 0x1071) return 0;                   // q
      if (key == 0x316E) screen.title_ = "renamed";  // n
      if (key == 0x2267) {                           // g
        screen.SetGraphics();
        screen.Plot(0, 0);
        screen.Plot(639, 199);
      }
      if (key == 0x1474) {  // t
        screen.SetText(80, 25);
        screen.Write(0, 0, "back to text", 0x07);
      }
    }
    keys.keys.clear();
  }
}
