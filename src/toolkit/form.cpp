/*
 * Implements the controls and the modal loop that drives them. Form::Run redraws everything,
 * places the cursor for the focused control and reads one key. Esc, hot keys and Tab are taken by
 * the form first; other keys go to the focused control, whose outcome says whether the key was
 * used, ends the form or falls back to the form for moving the focus. Controls keep their own
 * text, selection and scroll state, which remains readable after Run returns.
 */
#include "toolkit/form.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"
#include "toolkit/hot_text.h"
#include "toolkit/message_box.h"
#include "toolkit/window.h"

namespace vx::toolkit {

void Control::set_hint(std::string_view hint) { hint_ = CutTo(hint); }

// A width of at least 1 keeps the scroll arithmetic valid, since the cursor always needs one cell.
TextField::TextField(int column, int row, int visible_width, std::size_t max_length,
                     std::string_view text)
    : column_(column),
      row_(row),
      visible_width_(std::max(visible_width, 1)),
      max_length_(std::min(max_length, kMaxText)) {
  set_text(text);
}

void TextField::set_text(std::string_view text) {
  text_ = CutTo(text, max_length_);
  cursor_ = 0;
  scroll_ = 0;
}

std::size_t TextField::ShownCursor() const {
  // In a full field the cursor after the last character stays on the last cell, so the field
  // does not scroll its first character away.
  return max_length_ > 0 ? std::min(cursor_, max_length_ - 1) : 0;
}

// Scrolls by the least amount that brings the cursor into view. With 10 cells, scroll 0 and the
// cursor at 12, scroll becomes 12 - 10 + 1 = 3, so characters 3 to 12 show.
void TextField::KeepCursorVisible() {
  const auto width = static_cast<std::size_t>(visible_width_);
  const std::size_t shown = ShownCursor();
  if (shown < scroll_) scroll_ = shown;
  if (shown >= scroll_ + width) scroll_ = shown - width + 1;
}

void TextField::Draw(Toolkit& toolkit, bool focused) {
  if (focused) {
    KeepCursorVisible();
  } else {
    // Without the focus the field shows the start of its text. The cursor position is kept, so the
    // scroll can be worked out again when the focus returns.
    scroll_ = 0;
  }
  // The scroll can equal the text length, for example in a one-cell field with the cursor after
  // the last character; an empty view then draws blanks.
  const std::string_view shown =
      scroll_ < text_.size() ? std::string_view(text_).substr(scroll_) : std::string_view{};
  toolkit.display().WritePadded(column_, row_, shown, visible_width_,
                                toolkit.colour(focused ? Role::kFieldFocus : Role::kField));
}

void TextField::PlaceCursor(Toolkit& toolkit) {
  KeepCursorVisible();
  toolkit.PlaceCursor(column_ + static_cast<int>(ShownCursor() - scroll_), row_);
  toolkit.ShowCursor(!insert_);
}

KeyOutcome TextField::HandleKey(Toolkit&, Key key) {
  switch (key) {
    case kKeyLeft:
      if (cursor_ > 0) --cursor_;
      break;
    case kKeyRight:
      if (cursor_ < text_.size()) ++cursor_;
      break;
    case kKeyHome:
      cursor_ = 0;
      break;
    case kKeyEnd:
      cursor_ = text_.size();
      break;
    case kKeyInsert:
      insert_ = !insert_;
      break;
    case kKeyBackspace:
      if (cursor_ > 0) text_.erase(--cursor_, 1);
      break;
    case kKeyDelete:
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
      break;
    default: {
      // Extended keys lie above FFh and control codes below 20h. Returning them as ignored lets
      // the form use Enter, Up and Down to move the focus.
      if (key < 0x20 || key > 0xFF || !Accepts(static_cast<std::uint8_t>(key))) return {};
      const char typed = static_cast<char>(key);
      // Overwriting replaces a character only inside the text; at its end it appends like insert
      // mode. When the field is full, an insertion is dropped but the key still counts as used.
      if (!insert_ && cursor_ < text_.size()) {
        text_[cursor_++] = typed;
      } else if (text_.size() < max_length_) {
        text_.insert(cursor_++, 1, typed);
      }
      break;
    }
  }
  cursor_ = std::min(cursor_, text_.size());
  KeepCursorVisible();
  return {KeyOutcome::Kind::kUsed, 0};
}

// The sign is taken off by hand because from_chars accepts no leading plus. The character scan
// keeps out exponents, "inf" and "nan". So " -4.77 " gives -4.77 and ".5" gives 0.5, while "." and
// "1.2.3" give none.
std::optional<double> ParseReal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int digits = 0;
  int points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // A number too large for a double also ends here as none.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> RealField::value() const { return ParseReal(text()); }

// Only the character is judged, not its place, so "4-7" can be typed; value() then returns none.
bool RealField::Accepts(std::uint8_t character) const {
  return (character >= '0' && character <= '9') || character == '.' || character == '-' ||
         character == '+';
}

// A selection beyond the last item counts as no selection, and the cursor starts on the first
// item.
RadioGroup::RadioGroup(Rect box, std::string_view title, std::vector<std::string> items,
                       std::optional<std::size_t> selected)
    : box_(box), title_(CutTo(title, kMaxTitle)), items_(std::move(items)) {
  for (std::string& item : items_) item = CutTo(item, kMaxTitle);
  if (selected && *selected < items_.size()) {
    selected_ = selected;
    cursor_ = *selected;
  }
}

void RadioGroup::Draw(Toolkit& toolkit, bool focused) {
  Display& display = toolkit.display();
  DrawBox(display, box_, FrameStyle::kSingle, title_, toolkit.colour(Role::kFrame),
          toolkit.colour(Role::kTitle), toolkit.colour(Role::kBody));
  const Rect inner = Inside(box_);
  const auto rows = static_cast<std::size_t>(std::max(inner.height(), 0));
  if (rows == 0) return;
  if (cursor_ < scroll_) scroll_ = cursor_;
  // With 3 rows and the cursor on item 5, scroll becomes 3, so items 3 to 5 show.
  if (cursor_ >= scroll_ + rows) scroll_ = cursor_ - rows + 1;
  View view(display, inner);
  for (std::size_t i = 0; i < rows && scroll_ + i < items_.size(); ++i) {
    const std::size_t item = scroll_ + i;
    const bool lit = focused && item == cursor_;
    const std::uint8_t attribute = toolkit.colour(lit ? Role::kSelection : Role::kBody);
    std::string line = selected_ == item ? "(\x07) " : "( ) ";
    line += items_[item];
    view.WritePadded(1, static_cast<int>(i) + 1, line, view.columns(), attribute);
  }
}

KeyOutcome RadioGroup::HandleKey(Toolkit&, Key key) {
  // This also protects the End key below, where size() - 1 would wrap around for an empty list.
  if (items_.empty()) return {};
  // With nothing selected yet, the first movement selects the item under the cursor.
  if (!selected_ && (key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight)) {
    selected_ = cursor_;
    return {KeyOutcome::Kind::kUsed, 0};
  }
  // At either end the arrows stay put but still count as used, so they never leave the group.
  // Enter is ignored here and moves the form's focus on.
  switch (key) {
    case kKeyUp:
    case kKeyLeft:
      if (cursor_ > 0) --cursor_;
      selected_ = cursor_;
      break;
    case kKeyDown:
    case kKeyRight:
      if (cursor_ + 1 < items_.size()) ++cursor_;
      selected_ = cursor_;
      break;
    case kKeyHome:
      cursor_ = 0;
      selected_ = cursor_;
      break;
    case kKeyEnd:
      cursor_ = items_.size() - 1;
      selected_ = cursor_;
      break;
    case kKeySpace:
      selected_ = cursor_;
      break;
    default:
      return {};
  }
  return {KeyOutcome::Kind::kUsed, 0};
}

FormButton::FormButton(int column, int row, std::string_view caption, int exit_code,
                       std::optional<Key> hot_key)
    : column_(column),
      row_(row),
      caption_(CutTo(caption, kMaxTitle)),
      exit_code_(exit_code),
      hot_key_(hot_key) {}

void FormButton::Draw(Toolkit& toolkit, bool focused) {
  DrawButton(toolkit.display(), toolkit, column_, row_, caption_, focused);
}

KeyOutcome FormButton::HandleKey(Toolkit&, Key key) {
  if (key == kKeyEnter || key == kKeySpace) return {KeyOutcome::Kind::kExit, exit_code_};
  return {};
}

Label::Label(int column, int row, std::string_view text, Role role)
    : column_(column), row_(row), text_(CutTo(text)), role_(role) {}

void Label::Draw(Toolkit& toolkit, bool) {
  toolkit.display().WriteText(column_, row_, text_, toolkit.colour(role_));
}

// Only the sign of the step matters. Adding count - 1 steps back without going below zero: from 0
// of 4 controls it gives 3. The bounded number of tries ends the search even when nothing can take
// the focus.
void Form::MoveFocus(int step) {
  const auto count = controls_.size();
  for (std::size_t tries = 0; tries < count; ++tries) {
    focus_ = step > 0 ? (focus_ + 1) % count : (focus_ + count - 1) % count;
    if (controls_[focus_]->focusable()) return;
  }
}

void Form::Draw(Toolkit& toolkit) {
  for (std::size_t i = 0; i < controls_.size(); ++i) controls_[i]->Draw(toolkit, i == focus_);
  if (hint_line_) {
    toolkit.display().WritePadded(hint_line_->x1, hint_line_->y1, controls_[focus_]->hint(),
                                  hint_line_->width(), toolkit.colour(Role::kHint));
  }
}

int Form::Run(Toolkit& toolkit) {
  const bool any_focusable = std::any_of(controls_.begin(), controls_.end(),
                                         [](const auto& control) { return control->focusable(); });
  // An empty form also leaves here, so the indexing by focus_ below and in Draw has a control to
  // find.
  if (!any_focusable) return escape_code_;
  // The first control may be a label. The focus is not reset, so a second Run starts where the
  // last one ended.
  if (!controls_[focus_]->focusable()) MoveFocus(1);
  for (;;) {
    Draw(toolkit);
    controls_[focus_]->PlaceCursor(toolkit);
    const Key key = toolkit.ReadKey();
    if (key == kKeyEsc) break;
    // Hot keys come before the focused control, so they work from inside a text field. A control
    // without one returns an empty optional, which equals no key; among duplicates the first added
    // wins.
    const auto hot = std::find_if(controls_.begin(), controls_.end(),
                                  [key](const auto& control) { return control->hot_key() == key; });
    if (hot != controls_.end()) {
      toolkit.HideCursor();
      return (*hot)->exit_code();
    }
    if (key == kKeyTab) {
      MoveFocus(1);
      continue;
    }
    if (key == kKeyShiftTab) {
      MoveFocus(-1);
      continue;
    }
    const KeyOutcome outcome = controls_[focus_]->HandleKey(toolkit, key);
    if (outcome.kind == KeyOutcome::Kind::kExit) {
      toolkit.HideCursor();
      return outcome.exit_code;
    }
    if (outcome.kind == KeyOutcome::Kind::kIgnored) {
      if (key == kKeyEnter || key == kKeyDown) MoveFocus(1);
      if (key == kKeyUp) MoveFocus(-1);
    }
  }
  toolkit.HideCursor();
  return escape_code_;
}

}  // namespace vx::toolkit
