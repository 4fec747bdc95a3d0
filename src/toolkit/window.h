// Framed boxes and pop-up windows. A box is drawn on any surface (for screens composed
// off-screen); a Window is a box on the display that puts back what was under it when it goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/screen.h"
#include "toolkit/surface.h"
#include "toolkit/toolkit.h"

namespace vx::toolkit {

enum class FrameStyle : std::uint8_t { kBlank = 0, kSingle = 1, kDouble = 2 };

inline constexpr std::size_t kMaxTitle = 80;

// The frame around `box` in `frame_attribute`, and the title centred in its top border
// (cut to 80 characters and to the border's inside).
void DrawFrame(Surface& surface, Rect box, FrameStyle style, std::string_view title,
               std::uint8_t frame_attribute, std::uint8_t title_attribute);
// The frame, the title, and the inside filled with blanks in `body_attribute`.
void DrawBox(Surface& surface, Rect box, FrameStyle style, std::string_view title,
             std::uint8_t frame_attribute, std::uint8_t title_attribute,
             std::uint8_t body_attribute);
// A drop shadow: the two columns right of the box and the row below it take `attribute`,
// keeping their characters.
void DrawShadow(Surface& surface, Rect box, std::uint8_t attribute);
// The inside of a box.
constexpr Rect Inside(Rect box) { return {box.x1 + 1, box.y1 + 1, box.x2 - 1, box.y2 - 1}; }
// A box of the given outer size centred on the surface.
Rect Centred(const Surface& surface, int width, int height);

struct WindowLook {
  Role frame = Role::kFrame;
  Role title = Role::kTitle;
  Role body = Role::kBody;
  // The inside's attribute when it differs from the body role (a progress window: 07h).
  std::optional<std::uint8_t> body_attribute;
  bool shadow = true;
};

class Window {
 public:
  Window(Toolkit& toolkit, Rect box, FrameStyle style, std::string_view title,
         WindowLook look = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Rect box() const { return box_; }
  Rect inner() const { return Inside(box_); }
  // The inside as a surface of its own, (1, 1) being the first inner cell.
  View Inner() { return View(toolkit_.display(), inner()); }
  std::uint8_t body_attribute() const { return body_attribute_; }

  // Text relative to the inside, clipped to it.
  void Write(int column, int row, std::string_view text, std::uint8_t attribute);
  void Write(int column, int row, std::string_view text) {
    Write(column, row, text, body_attribute_);
  }
  void Clear();
  // Puts back what was under the window now rather than at destruction.
  void Close();

 private:
  Toolkit& toolkit_;
  Rect box_;
  Rect saved_area_;
  Screen saved_;
  std::uint8_t body_attribute_ = 0x07;
  bool open_ = true;
};

}  // namespace vx::toolkit
