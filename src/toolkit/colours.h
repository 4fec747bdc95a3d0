// The colour scheme: one attribute per named role, so screens never pick raw attributes.
// The special effects of the main menu brighten some roles; Reset brings back the defaults.
// The monochrome variant serves MDA and Hercules, where only normal, bright, underlined and
// reverse text exist.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vx::toolkit {

enum class Role : std::uint8_t {
  kFrame,      // window borders
  kTitle,      // window titles
  kBody,       // normal text inside windows
  kEmphasis,   // emphasised text
  kLabel,      // field labels, banners
  kBar,        // full-width section bars
  kSelection,  // the highlighted row of a list
  kItem,       // the other rows of a list
  kHint,       // one-line hints
  kHelp,       // the help line of the menus on the bottom row
  kMenuBody,
  kMenuTitle,
  kMenuHotKey,
  kMenuSelection,
  kMenuSelectionHotKey,
  kButton,
  kButtonHotKey,
  kButtonFocus,
  kButtonFocusHotKey,
  kField,
  kFieldFocus,
  kShadow,  // the attribute given to what lies under a drop shadow
  kCount
};

class ColourScheme {
 public:
  static ColourScheme Colour();
  static ColourScheme Monochrome();

  std::uint8_t operator[](Role role) const { return current_[Index(role)]; }
  void Set(Role role, std::uint8_t attribute) { current_[Index(role)] = attribute; }
  // Bright text and, with blinking off, a bright background: bits 7 and 3.
  void Brighten(Role role) { current_[Index(role)] |= 0x88; }
  void Reset() { current_ = defaults_; }

  bool monochrome() const { return monochrome_; }
  // Drop shadows are drawn only where they can be seen (not on a monochrome display).
  bool shadows() const { return !monochrome_; }

 private:
  using Table = std::array<std::uint8_t, static_cast<std::size_t>(Role::kCount)>;
  ColourScheme(const Table& defaults, bool monochrome)
      : defaults_(defaults), current_(defaults), monochrome_(monochrome) {}
  static constexpr std::size_t Index(Role role) { return static_cast<std::size_t>(role); }

  Table defaults_;
  Table current_;
  bool monochrome_ = false;
};

}  // namespace vx::toolkit
