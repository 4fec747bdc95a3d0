// The three information screens of the main menu: the Introduction (a full-screen window of
// formatted text), the Setup box with the switch list, and the About box with the credits and
// the memory figures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/collection.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace vx::shell {

inline constexpr std::string_view kIntroductionTitle = "Introduction to VELOXTAR";
inline constexpr std::string_view kDismissText = "Press any key to dismiss";
inline constexpr std::string_view kSetupTitle = " Controlling VELOXTAR Behavior ";
inline constexpr std::string_view kAboutTitle = "About this program";
inline constexpr std::string_view kOkButton = "  ~O~K  ";

// The introduction in its markup: CR back to the left margin, LF down a row, "~" toggles
// emphasis, "$" ends the text.
extern const std::string_view kIntroductionText;

// Writes marked-up text into `surface` from column `left` of row `top`: lines wrap after the
// first blank written at `wrap_column` or later, and nothing is drawn below `bottom`.
void WriteMarkedText(toolkit::Surface& surface, std::string_view text, int left, int top,
                     int wrap_column, int bottom, std::uint8_t body_attribute,
                     std::uint8_t emphasis_attribute);

// Draws the Introduction over the whole screen and waits for a key.
void ShowIntroduction(toolkit::Toolkit& toolkit);

// The Setup box's lines: the sentence, the switch list, an empty line.
std::vector<std::string> SetupLines();
void ShowSetup(toolkit::Toolkit& toolkit);

// The memory figures the About box shows.
struct MemoryFigures {
  int count = 0;                      // entries in Systems
  std::uint32_t footprint_bytes = 0;  // CollectionFootprint of Systems
  std::uint32_t free_bytes = 0;       // total free heap
  std::uint32_t largest_bytes = 0;    // largest free block
};
// The About box's lines; "Systems loaded" only when there is at least one entry.
std::vector<std::string> AboutLines(const MemoryFigures& figures);
void ShowAbout(toolkit::Toolkit& toolkit, const database::Systems& systems);

}  // namespace vx::shell
