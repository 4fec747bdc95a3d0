/*
 * Shows a list of systems above the details of the selected one and lets the user move, jump,
 * delete and edit. BrowseSystems owns the selected index and repeats one cycle: draw, read a key,
 * act on it. The list's count is read again on each pass, since a deletion changes it.
 */
#include "screens/browser.h"

#include "base/text.h"
#include "screens/editor.h"
#include "screens/panels.h"
#include "shell/dialogs.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace vx::screens {

namespace {

using toolkit::FrameStyle;
using toolkit::Rect;

constexpr char kVerticalLine = '\xB3';

bool IsJumpKey(int key) { return (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9'); }

bool StartsWith(const database::SystemEntry& entry, char wanted) {
  return UpperAscii(entry.Name().front()) == wanted;
}

}  // namespace

std::string BrowserHint() {
  const std::string bar(1, kVerticalLine);
  return "Browse using movement keys " + bar + " Letter/Number=jumps " + bar + " DEL to delete " +
         bar + " ENTER to edit";
}

// The search starts after the selection and wraps round to it, so repeating a key steps through
// the matches. With A, B1, B2 and index 1 selected, 'b' gives 2 and a second 'b' gives 1 again.
// Without a match the selection stays.
int JumpByFirstCharacter(const EntryList& list, int selected, char typed) {
  const char wanted = UpperAscii(typed);
  const int count = list.Count();
  for (int i = selected + 1; i < count; ++i) {
    if (StartsWith(list.At(i), wanted)) return i;
  }
  for (int i = 0; i <= selected && i < count; ++i) {
    if (StartsWith(list.At(i), wanted)) return i;
  }
  return selected;
}

void DrawBrowser(toolkit::Toolkit& toolkit, const EntryList& list, int selected) {
  toolkit::Display& display = toolkit.display();
  const int w = display.columns();
  const int r = display.rows();
  // Both panels are drawn into a copy of the display and shown together; the last row, which holds
  // the hint, keeps its contents.
  toolkit::Screen frame = toolkit::Screen::Capture(display);
  const PanelTarget target{frame, toolkit.colours()};
  SystemListPanel(target, Rect{1, 1, w, r - 16}, FrameStyle::kSingle, false, kDefaultListTitle,
                  list, selected);
  SystemDetailPanel(target, Rect{1, r - 15, w, r - 1}, FrameStyle::kDouble, kBrowserDetailTitle,
                    list, selected);
  frame.Show(display);
}

void BrowseSystems(toolkit::Toolkit& toolkit, database::Database& database, const EntryList& list) {
  if (list.Count() == 0) return;
  toolkit::Display& display = toolkit.display();
  // The list panel is rows - 16 high and its frame takes two, so a page is what fits inside: 7
  // entries on 25 rows.
  const int page = display.rows() - 18;
  int selected = 0;
  // Written once, before the loop, because the panels end one row above it.
  display.WritePadded(1, display.rows(), BrowserHint(), display.columns(),
                      toolkit.colour(toolkit::Role::kHint));
  for (;;) {
    toolkit.HideCursor();
    DrawBrowser(toolkit, list, selected);
    const int key = toolkit.ReadKey();
    if (key == toolkit::kKeyEsc) return;
    if (IsJumpKey(key)) {
      selected = JumpByFirstCharacter(list, selected, static_cast<char>(key));
    } else if (key == toolkit::kKeyDelete) {
      if (list.Count() < 2) {
        // Said on screen as well as in the log, as the last entry stays.
        shell::MessageBox(toolkit, database.log(), shell::MessageKind::kError, kDeleteRefusedText);
        continue;
      }
      const std::string& name = list.At(selected).Name();
      if (!shell::AskYesNo(toolkit, " Delete " + CutTo(name, 60) + " from the database? ")) {
        continue;
      }
      if (!database.DeleteEntry(list.id(), selected)) {
        shell::MessageBox(toolkit, database.log(), shell::MessageKind::kError, kDeleteFailedText);
        continue;
      }
      // Deleting the last of three entries at index 2 leaves two, so the selection moves to 1;
      // elsewhere the index now points at the following entry.
      if (selected >= list.Count()) selected = list.Count() - 1;
    } else if (key == toolkit::kKeyEnter) {
      EditSystem(toolkit, database, list, selected, true);
    } else {
      selected = MoveSelection(selected, key, list.Count(), page);
    }
  }
}

}  // namespace vx::screens
