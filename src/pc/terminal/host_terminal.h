// The user's terminal as the PC's screen and keyboard. With standard output on a terminal it
// draws through ncurses (the only code that does); otherwise it draws nothing, so scripts and
// tests never need a tty. Standard input gives the keys either way: a terminal's key sequences,
// or the bytes of a pipe or file, whose end becomes the end of input.
#pragma once

#include <memory>

#include "pc/terminal/frame.h"
#include "pc/terminal/screen_source.h"

namespace vx::pc {

class HostTerminal {
 public:
  virtual ~HostTerminal() = default;

  // Reads the keys waiting on standard input (waiting up to `wait_ms` for the first one) and
  // hands them to the sink, then redraws the rows that changed.
  virtual void Pump(int wait_ms = 0) = 0;
  // Draws everything again on the next Pump.
  virtual void Invalidate() = 0;
  // True when ncurses draws the screen.
  virtual bool drawing() const = 0;
  // True once standard input has ended and every key was handed over.
  virtual bool input_ended() const = 0;
};

// The terminal on standard input and output (on the terminal itself when standard output is
// redirected while standard input is a terminal). Never fails: with no terminal to draw on it
// only reads keys.
std::unique_ptr<HostTerminal> OpenHostTerminal(ScreenSource& source, KeySink& sink);
// Keys only, even with a terminal on standard output, which stays free for plain text (the
// non-interactive modes print there).
std::unique_ptr<HostTerminal> OpenKeyboardOnly(KeySink& sink);

// The message shown instead of the screen when the terminal is smaller than it.
std::string TooSmallMessage(int needed_columns, int needed_rows, int columns, int rows);

}  // namespace vx::pc
