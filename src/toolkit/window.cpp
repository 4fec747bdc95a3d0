/*
 * Draws framed boxes by writing character cells to a surface, and builds pop-up windows on the
 * same helpers. A window copies the display area it will cover before drawing its box there, and
 * closing it blits that copy back. Because the copy dates from the opening, overlapping windows
 * have to be closed in reverse order.
 */
#include "toolkit/window.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace vx::toolkit {

namespace {
struct FrameChars {
  std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};

// Indexed by the numeric value of FrameStyle, so the rows must stay in the enum's order.
constexpr std::array<FrameChars, 3> kFrames = {{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
}};
}  // namespace

void DrawFrame(Surface& surface, Rect box, FrameStyle style, std::string_view title,
               std::uint8_t frame_attribute, std::uint8_t title_attribute) {
  // The corners need two cells each way; at 2 by 2 only they are drawn and the title is cut to
  // nothing.
  if (box.width() < 2 || box.height() < 2) return;
  const FrameChars& f = kFrames[static_cast<std::size_t>(style)];
  const int inner_width = box.width() - 2;
  std::string top(static_cast<std::size_t>(box.width()), static_cast<char>(f.horizontal));
  top.front() = static_cast<char>(f.top_left);
  top.back() = static_cast<char>(f.top_right);
  std::string bottom(top.size(), static_cast<char>(f.horizontal));
  bottom.front() = static_cast<char>(f.bottom_left);
  bottom.back() = static_cast<char>(f.bottom_right);
  surface.WriteText(box.x1, box.y1, top, frame_attribute);
  surface.WriteText(box.x1, box.y2, bottom, frame_attribute);
  for (int row = box.y1 + 1; row < box.y2; ++row) {
    surface.Put(box.x1, row, {f.vertical, frame_attribute});
    surface.Put(box.x2, row, {f.vertical, frame_attribute});
  }
  const std::string shown = CutTo(CutTo(title, kMaxTitle), static_cast<std::size_t>(inner_width));
  if (!shown.empty()) {
    // An odd spare cell goes to the right: with x1 = 10, an inner width of 18 and 5 characters,
    // the title starts at 10 + 1 + 13 / 2 = 17.
    const int column = box.x1 + 1 + (inner_width - static_cast<int>(shown.size())) / 2;
    surface.WriteText(column, box.y1, shown, title_attribute);
  }
}

void DrawBox(Surface& surface, Rect box, FrameStyle style, std::string_view title,
             std::uint8_t frame_attribute, std::uint8_t title_attribute,
             std::uint8_t body_attribute) {
  surface.Fill(Inside(box), {' ', body_attribute});
  DrawFrame(surface, box, style, title, frame_attribute, title_attribute);
}

void DrawShadow(Surface& surface, Rect box, std::uint8_t attribute) {
  // For a box from (10, 5) to (20, 10) this covers columns 21-22 in rows 6-11; the second strip
  // takes columns 12-20 of row 11, so no cell is set twice.
  surface.FillAttribute({box.x2 + 1, box.y1 + 1, box.x2 + 2, box.y2 + 1}, attribute);
  surface.FillAttribute({box.x1 + 2, box.y2 + 1, box.x2, box.y2 + 1}, attribute);
}

Rect Centred(const Surface& surface, int width, int height) {
  width = std::min(width, surface.columns());
  height = std::min(height, surface.rows());
  // Coordinates start at 1: width 40 on 80 columns gives x1 = 21 and x2 = 60.
  const int x1 = (surface.columns() - width) / 2 + 1;
  const int y1 = (surface.rows() - height) / 2 + 1;
  return {x1, y1, x1 + width - 1, y1 + height - 1};
}

// The capture runs in the initialiser list, ahead of any drawing, and relies on saved_area_ being
// declared before saved_.
Window::Window(Toolkit& toolkit, Rect box, FrameStyle style, std::string_view title,
               WindowLook look)
    : toolkit_(toolkit),
      box_(box),
      saved_area_{box.x1, box.y1, box.x2 + (look.shadow ? 2 : 0), box.y2 + (look.shadow ? 1 : 0)},
      saved_(Screen::Capture(toolkit.display(), saved_area_)),
      body_attribute_(look.body_attribute.value_or(toolkit.colour(look.body))) {
  Display& display = toolkit_.display();
  DrawBox(display, box_, style, title, toolkit_.colour(look.frame), toolkit_.colour(look.title),
          body_attribute_);
  if (look.shadow && toolkit_.colours().shadows()) {
    DrawShadow(display, box_, toolkit_.colour(Role::kShadow));
  }
}

Window::~Window() { Close(); }

void Window::Write(int column, int row, std::string_view text, std::uint8_t attribute) {
  View inside = Inner();
  inside.WriteText(column, row, text, attribute);
}

void Window::Clear() { toolkit_.display().Fill(inner(), {' ', body_attribute_}); }

void Window::Close() {
  // The destructor calls this too; a second restore would overwrite whatever was drawn since the
  // first.
  if (!open_) return;
  open_ = false;
  View area(toolkit_.display(), saved_area_);
  area.Blit(saved_);
}

}  // namespace vx::toolkit
