// Pop-up menus: a framed list of items under a title, each with a hot-key letter between
// tildes and a help line that shows on the bottom screen row while the item is highlighted.
// An item may open a submenu instead of returning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/keys.h"
#include "toolkit/surface.h"
#include "toolkit/toolkit.h"

namespace vx::toolkit {

class Menu;

struct MenuItem {
  std::uint8_t id = 0;
  Key hot_key = 0;  // the upper-case letter; Alt with the letter works as well
  std::string text;
  std::string help;
  Menu* submenu = nullptr;  // not owned
};

class Menu {
 public:
  static constexpr std::size_t kMaxItemText = 76;
  static constexpr std::size_t kMaxHelp = 255;

  explicit Menu(std::string_view title);

  // Texts are cut to their limits where they are stored.
  void Add(std::uint8_t id, Key hot_key, std::string_view text, std::string_view help,
           Menu* submenu = nullptr);
  void Clear() { items_.clear(); }

  // Where the menu's top left corner goes; without it the menu is centred on the screen.
  void SetPosition(int column, int row) { position_ = {column, row}; }

  // Shows the menu until an item is chosen (its id, or one from a submenu) or the user leaves
  // with Esc (0). Enter or an item's hot key chooses; Up, Down, Home and End move. The
  // highlight stays where it was for the next time. What was under the menu and its help line
  // is put back before it returns.
  std::uint8_t Run(Toolkit& toolkit);

  const std::string& title() const { return title_; }
  const std::vector<MenuItem>& items() const { return items_; }
  std::size_t highlighted() const { return highlighted_; }

  // The box the menu takes on a screen of the given size.
  Rect Box(const Surface& screen) const;

 private:
  std::optional<std::size_t> FindHotKey(Key key) const;
  void Draw(Toolkit& toolkit, Rect box) const;
  void ShowHelp(Toolkit& toolkit) const;

  std::string title_;
  std::vector<MenuItem> items_;
  std::optional<std::pair<int, int>> position_;
  std::size_t highlighted_ = 0;
};

}  // namespace vx::toolkit
