/*
 * Reads and draws texts in which tildes toggle the hot-key attribute; the tildes take up no cells,
 * so widths must come from VisibleLength rather than the string's size.
 */
#include "toolkit/hot_text.h"

#include "base/text.h"

namespace vx::toolkit {

std::string StripTildes(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c != '~') shown.push_back(c);
  }
  return shown;
}

int VisibleLength(std::string_view text) { return static_cast<int>(StripTildes(text).size()); }

std::optional<char> HotLetter(std::string_view text) {
  const auto open = text.find('~');
  // "~o~K" gives 'O'. A tilde at the very end, or a first pair with nothing between, gives none.
  if (open == std::string_view::npos || open + 1 >= text.size() || text[open + 1] == '~') {
    return std::nullopt;
  }
  return UpperAscii(text[open + 1]);
}

int WriteHotText(Surface& surface, int column, int row, std::string_view text,
                 std::uint8_t attribute, std::uint8_t hot_attribute) {
  bool hot = false;
  int x = column;
  for (char c : text) {
    if (c == '~') {
      hot = !hot;
      continue;
    }
    surface.Put(x++, row, {static_cast<std::uint8_t>(c), hot ? hot_attribute : attribute});
  }
  return x - column;
}

}  // namespace vx::toolkit
