/*
 * Builds and runs a modal message box. The text is wrapped first, because the widest piece, the
 * title and the button row together decide the size of the box; then the window is opened and
 * filled. After that a loop redraws the buttons with the current focus and reads a key until one
 * yields a return code. Without buttons a single key press ends it.
 */
#include "toolkit/message_box.h"

#include <algorithm>

#include "base/text.h"
#include "toolkit/hot_text.h"

namespace vx::toolkit {

namespace {
constexpr int kButtonGap = 2;
}  // namespace

std::vector<std::string> WrapLine(std::string_view line, std::size_t width) {
  std::vector<std::string> pieces;
  // With width 0 nothing could be removed from the line and the loop below would not end.
  if (width == 0) return pieces;
  while (line.size() > width) {
    // Looks at one character more than fits, so a blank just after a full piece counts: "hello
    // world" at width 5 gives "hello" and "world", and the blank itself is dropped.
    std::size_t cut = line.substr(0, width + 1).rfind(' ');
    std::size_t next = cut + 1;
    // Without a usable blank the word is cut at the width and no character is skipped: "abcdefgh"
    // at width 3 gives "abc", "def", "gh". A blank at position 0 is treated alike, as breaking
    // there would add an empty piece.
    if (cut == std::string_view::npos || cut == 0) {
      cut = width;
      next = width;
    }
    pieces.emplace_back(line.substr(0, cut));
    line.remove_prefix(next);
  }
  // An empty line still yields one empty piece, which keeps blank lines in the message.
  pieces.emplace_back(line);
  return pieces;
}

int DrawButton(Surface& surface, Toolkit& toolkit, int column, int row, std::string_view caption,
               bool focused) {
  return WriteHotText(surface, column, row, caption,
                      toolkit.colour(focused ? Role::kButtonFocus : Role::kButton),
                      toolkit.colour(focused ? Role::kButtonFocusHotKey : Role::kButtonHotKey));
}

int RunMessageBox(Toolkit& toolkit, std::string_view title, const std::vector<std::string>& lines,
                  const std::vector<Button>& buttons, MessageBoxLook look) {
  Display& display = toolkit.display();
  const std::string shown_title = CutTo(title, kMaxTitle);
  int buttons_width = 0;
  for (const Button& button : buttons) buttons_width += VisibleLength(button.caption) + kButtonGap;
  // The last button has no gap after it: two captions of 6 visible characters give 8 + 8 - 2 = 14.
  // With no buttons the sum is -2 and becomes 0.
  buttons_width = std::max(buttons_width - kButtonGap, 0);

  // Inside: one blank column on either side of the text. The box keeps room for its shadow.
  const int max_text = std::max(display.columns() - (look.shadow ? 6 : 4), 1);
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    for (std::string& piece : WrapLine(line, static_cast<std::size_t>(max_text))) {
      shown.push_back(std::move(piece));
    }
  }
  int text_width = std::max(buttons_width, static_cast<int>(shown_title.size()) + 2);
  for (const std::string& line : shown) text_width = std::max(text_width, int(line.size()));
  text_width = std::min(text_width, max_text);
  // Two borders and the button row leave one spare screen row: 25 rows allow 21 lines, and further
  // ones are dropped.
  const int max_lines = std::max(display.rows() - 4, 0);
  if (static_cast<int>(shown.size()) > max_lines) shown.resize(static_cast<std::size_t>(max_lines));
  const int height = static_cast<int>(shown.size()) + (buttons.empty() ? 0 : 1) + 2;
  const Rect box = Centred(display, text_width + 4, height);

  WindowLook window_look;
  window_look.shadow = look.shadow;
  Window window(toolkit, box, look.style, shown_title, window_look);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    window.Write(2, static_cast<int>(i) + 1, shown[i]);
  }
  if (buttons.empty()) {
    toolkit.HideCursor();
    toolkit.ReadKey();  // a box without buttons goes at any key
    return look.escape_code;
  }

  const Rect inner = window.inner();
  const int button_row = inner.y2;
  const int first_column = inner.x1 + (inner.width() - buttons_width) / 2;
  std::size_t focus = 0;
  toolkit.HideCursor();
  for (;;) {
    View row(display, {inner.x1, button_row, inner.x2, button_row});
    // Turns the screen column into a column of the one-row view, which starts at 1. An inside 30
    // wide with 14 columns of buttons starts them at view column 9.
    int column = first_column - inner.x1 + 1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      column += DrawButton(row, toolkit, column, 1, buttons[i].caption, i == focus) + kButtonGap;
    }
    const Key key = toolkit.ReadKey();
    if (key == kKeyEsc) return look.escape_code;
    if (key == kKeyEnter || key == kKeySpace) return buttons[focus].code;
    if (key == kKeyTab || key == kKeyRight) {
      focus = (focus + 1) % buttons.size();
      continue;
    }
    if (key == kKeyShiftTab || key == kKeyLeft) {
      // Adding size() - 1 steps back without taking the unsigned index below 0: with three
      // buttons, focus 0 goes to 2.
      focus = (focus + buttons.size() - 1) % buttons.size();
      continue;
    }
    char letter = 0;
    if (const auto alt = AltLetter(key)) {
      letter = *alt;
    } else if (key > 0 && key < 256) {
      letter = UpperAscii(static_cast<char>(key));
    }
    // Keys that give no character, such as function keys, are ignored; otherwise the first button
    // with a matching letter wins.
    if (letter == 0) continue;
    for (const Button& button : buttons) {
      if (HotLetter(button.caption) == letter) return button.code;
    }
  }
}

}  // namespace vx::toolkit
