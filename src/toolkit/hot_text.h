// Texts with a hot-key letter between tildes ("  ~O~K  "): the tildes are not shown, the letter
// between them is drawn in the hot-key attribute.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/surface.h"

namespace vx::toolkit {

// The text as shown, without tildes.
std::string StripTildes(std::string_view text);
int VisibleLength(std::string_view text);
// The first letter between tildes, in upper case; none when there is none.
std::optional<char> HotLetter(std::string_view text);
// Draws the text, switching between the two attributes at every tilde; returns the cells used.
int WriteHotText(Surface& surface, int column, int row, std::string_view text,
                 std::uint8_t attribute, std::uint8_t hot_attribute);

}  // namespace vx::toolkit
