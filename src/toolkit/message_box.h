// Message boxes: a framed window centred on the screen with lines of text and a row of
// buttons. It runs modally and returns the code of the button pressed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/keys.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"

namespace vx::toolkit {

struct Button {
  std::string caption;  // with the hot-key letter between tildes, e.g. "  ~O~K  "
  int code = 0;
};

struct MessageBoxLook {
  FrameStyle style = FrameStyle::kDouble;
  int escape_code = 0;  // what Esc returns
  bool shadow = true;   // without one, a box may take the screen's full width
};

// A line too wide for the screen is wrapped at blanks onto the next lines, so nothing of it is
// lost. A button is pressed by its hot key (the letter alone or with Alt), or by Enter or Space
// when it has the focus; Tab, Shift-Tab, Left and Right move the focus. A box without buttons
// closes at any key.
int RunMessageBox(Toolkit& toolkit, std::string_view title, const std::vector<std::string>& lines,
                  const std::vector<Button>& buttons, MessageBoxLook look = {});

// Splits a line into pieces of at most `width` characters, breaking after blanks where it can.
std::vector<std::string> WrapLine(std::string_view line, std::size_t width);

// Draws a button at (column, row); returns its width.
int DrawButton(Surface& surface, Toolkit& toolkit, int column, int row, std::string_view caption,
               bool focused);

}  // namespace vx::toolkit
