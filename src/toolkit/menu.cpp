/*
 * Lays out and runs a modal pop-up menu. Run computes the box, opens a window in it, then loops:
 * draw the items and the help line, read a key, and move the highlight or pick an item. A picked
 * item ends the loop with its id or runs its submenu through the same method, so nested menus are
 * nested calls. Drawing, help and key handling share the highlight index, which must be a valid
 * index before they use it.
 */
#include "toolkit/menu.h"

#include <algorithm>

#include "base/text.h"
#include "toolkit/hot_text.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace vx::toolkit {

Menu::Menu(std::string_view title) : title_(CutTo(title, kMaxTitle)) {}

void Menu::Add(std::uint8_t id, Key hot_key, std::string_view text, std::string_view help,
               Menu* submenu) {
  items_.push_back({id, hot_key, CutTo(text, kMaxItemText), CutTo(help, kMaxHelp), submenu});
}

Rect Menu::Box(const Surface& screen) const {
  // The title needs two blanks and two corners, an item just the two borders: a 4-letter title and
  // a widest item of 10 visible characters give max(8, 12) = 12 columns.
  int width = static_cast<int>(title_.size()) + 4;
  for (const MenuItem& item : items_) width = std::max(width, VisibleLength(item.text) + 2);
  const int height = static_cast<int>(items_.size()) + 2;
  if (!position_) {
    // Centred in the rows above the help line.
    Rect box = Centred(screen, width, height);
    if (box.y2 >= screen.rows() && box.y1 > 1) {
      box.y1 -= 1;
      box.y2 -= 1;
    }
    return box;
  }
  int x1 = position_->first;
  int y1 = position_->second;
  // A menu that would run off the screen moves back onto it.
  x1 = std::max(1, std::min(x1, screen.columns() - width - 1));
  // Stopping at rows() - height leaves the bottom row to the help line: height 6 on 25 rows gives
  // at lowest rows 19 to 24. The outer max is applied last, so a box too big for the screen keeps
  // its top left corner visible.
  y1 = std::max(1, std::min(y1, screen.rows() - height));
  return {x1, y1, x1 + width - 1, y1 + height - 1};
}

std::optional<std::size_t> Menu::FindHotKey(Key key) const {
  Key wanted = key;
  if (const auto letter = AltLetter(key)) wanted = static_cast<unsigned char>(*letter);
  // Folded to upper case because hot_key is compared exactly; an item added with a lower-case hot
  // key would not be found. With duplicates the first item wins.
  if (wanted >= 'a' && wanted <= 'z') wanted = wanted - 'a' + 'A';
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].hot_key == wanted) return i;
  }
  return std::nullopt;
}

void Menu::Draw(Toolkit& toolkit, Rect box) const {
  Display& display = toolkit.display();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const bool lit = i == highlighted_;
    const std::uint8_t attribute = toolkit.colour(lit ? Role::kMenuSelection : Role::kMenuBody);
    const std::uint8_t hot = toolkit.colour(lit ? Role::kMenuSelectionHotKey : Role::kMenuHotKey);
    const int row = box.y1 + 1 + static_cast<int>(i);
    display.Fill({box.x1 + 1, row, box.x2 - 1, row}, {' ', attribute});
    View line(display, {box.x1 + 1, row, box.x2 - 1, row});
    WriteHotText(line, 1, 1, items_[i].text, attribute, hot);
  }
}

void Menu::ShowHelp(Toolkit& toolkit) const {
  Display& display = toolkit.display();
  const std::string_view help =
      items_.empty() ? std::string_view{} : std::string_view(items_[highlighted_].help);
  display.WritePadded(1, display.rows(), help, display.columns(), toolkit.colour(Role::kHelp));
}

std::uint8_t Menu::Run(Toolkit& toolkit) {
  if (items_.empty()) return 0;
  // Clear leaves the highlight alone, so it may point past a shorter new list. The empty check
  // above keeps size() - 1 from wrapping round.
  highlighted_ = std::min(highlighted_, items_.size() - 1);
  Display& display = toolkit.display();
  const int help_row = display.rows();
  // Must be taken before ShowHelp overwrites the row. A submenu saves this menu's help text the
  // same way and puts it back on leaving.
  Screen help_saved = Screen::Capture(display, {1, help_row, display.columns(), help_row});
  const Rect box = Box(display);
  WindowLook look;
  look.frame = Role::kMenuBody;
  look.title = Role::kMenuTitle;
  look.body = Role::kMenuBody;
  std::uint8_t chosen = 0;
  {
    // A blank either side keeps the title clear of the border lines.
    const std::string title = title_.empty() ? std::string() : " " + title_ + " ";
    Window window(toolkit, box, FrameStyle::kDouble, title, look);
    toolkit.HideCursor();
    for (bool done = false; !done;) {
      Draw(toolkit, box);
      ShowHelp(toolkit);
      const Key key = toolkit.ReadKey();
      std::optional<std::size_t> pick;
      switch (key) {
        case kKeyUp:
          highlighted_ = highlighted_ == 0 ? items_.size() - 1 : highlighted_ - 1;
          break;
        case kKeyDown:
          highlighted_ = highlighted_ + 1 == items_.size() ? 0 : highlighted_ + 1;
          break;
        case kKeyHome:
        case kKeyPgUp:
          highlighted_ = 0;
          break;
        case kKeyEnd:
        case kKeyPgDn:
          highlighted_ = items_.size() - 1;
          break;
        case kKeyEnter:
          pick = highlighted_;
          break;
        case kKeyEsc:
          done = true;
          break;
        default:
          pick = FindHotKey(key);
          break;
      }
      if (!pick) continue;
      // A hot key can pick an item that is not lit; moving the highlight now lets the redraw below
      // show it while the submenu is open.
      highlighted_ = *pick;
      const MenuItem& item = items_[*pick];
      if (item.submenu == nullptr) {
        chosen = item.id;
        done = true;
        continue;
      }
      // The submenu opens beside the item; leaving it comes back here.
      Draw(toolkit, box);
      // The position set here is kept for later openings. With the box at column 10, row 5, the
      // item at index 2 is on row 8 and its submenu starts at column 14, row 9.
      if (!item.submenu->position_) {
        item.submenu->SetPosition(box.x1 + 4, box.y1 + 2 + static_cast<int>(*pick));
      }
      const std::uint8_t sub = item.submenu->Run(toolkit);
      // 0 means the submenu was left without a choice, so this menu stays open. For the same
      // reason an item id of 0 looks like Esc to the caller.
      if (sub != 0) {
        chosen = sub;
        done = true;
      }
    }
  }
  help_saved.Show(display, 1, help_row);
  return chosen;
}

}  // namespace vx::toolkit
