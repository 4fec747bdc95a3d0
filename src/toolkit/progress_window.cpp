/*
 * Writes progress lines down a window, using next_row_ as the 1-based row for the next line.
 */
#include "toolkit/progress_window.h"

namespace vx::toolkit {

namespace {
WindowLook ProgressLook() {
  WindowLook look;
  look.body_attribute = 0x07;
  return look;
}
}  // namespace

ProgressWindow::ProgressWindow(Toolkit& toolkit, Rect box, std::string_view title)
    : toolkit_(toolkit), window_(toolkit, box, FrameStyle::kDouble, title, ProgressLook()) {}

void ProgressWindow::WriteLine(std::string_view text) {
  const Rect inner = window_.inner();
  if (inner.empty()) return;
  // With 3 inside rows the fourth line finds next_row_ at 4: the text scrolls up one row and the
  // line goes on row 3.
  if (next_row_ > inner.height()) {
    toolkit_.display().Scroll(inner, 1, {' ', window_.body_attribute()});
    next_row_ = inner.height();
  }
  View inside(toolkit_.display(), inner);
  inside.WritePadded(1, next_row_, text, inside.columns(), window_.body_attribute());
  ++next_row_;
}

}  // namespace vx::toolkit
