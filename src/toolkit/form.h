// Forms: input fields, a real-number field, radio-button groups and buttons placed at screen
// positions, visited in the order they were added with Tab and Shift-Tab. A form runs modally
// until a button (or its Alt hot key) ends it with the button's exit code, or Esc ends it with
// the form's escape code. While a control has the focus its hint shows on the hint line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/keys.h"
#include "toolkit/surface.h"
#include "toolkit/toolkit.h"

namespace vx::toolkit {

// What a control made of a key.
struct KeyOutcome {
  enum class Kind : std::uint8_t {
    kUsed,     // the control handled it
    kIgnored,  // the form may use it (Enter in a field moves on)
    kExit,     // the form ends with `exit_code`
  };
  Kind kind = Kind::kIgnored;
  int exit_code = 0;
};

class Control {
 public:
  virtual ~Control() = default;
  virtual void Draw(Toolkit& toolkit, bool focused) = 0;
  virtual KeyOutcome HandleKey(Toolkit& toolkit, Key key) = 0;
  // Places (or hides) the hardware cursor when the control takes the focus.
  virtual void PlaceCursor(Toolkit& toolkit) { toolkit.HideCursor(); }
  virtual bool focusable() const { return true; }
  // An Alt+letter hot key that ends the form at once, if the control has one.
  virtual std::optional<Key> hot_key() const { return std::nullopt; }
  virtual int exit_code() const { return 0; }

  const std::string& hint() const { return hint_; }
  void set_hint(std::string_view hint);

 private:
  std::string hint_;
};

// A one-line text field: `visible_width` cells on screen, up to `max_length` characters, the
// text scrolling sideways when it is longer than the field. Insert mode at the start; the Insert
// key toggles overwriting.
class TextField : public Control {
 public:
  TextField(int column, int row, int visible_width, std::size_t max_length,
            std::string_view text = {});

  void Draw(Toolkit& toolkit, bool focused) override;
  KeyOutcome HandleKey(Toolkit& toolkit, Key key) override;
  void PlaceCursor(Toolkit& toolkit) override;

  const std::string& text() const { return text_; }
  void set_text(std::string_view text);
  bool insert_mode() const { return insert_; }
  std::size_t cursor() const { return cursor_; }
  std::size_t max_length() const { return max_length_; }

 protected:
  // Whether a typed character may go into the field.
  virtual bool Accepts(std::uint8_t character) const { return character >= 0x20; }

 private:
  void KeepCursorVisible();
  std::size_t ShownCursor() const;

  int column_;
  int row_;
  int visible_width_;
  std::size_t max_length_;
  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t scroll_ = 0;  // the first character shown
  bool insert_ = true;
};

// A field for a real number such as 4.77: digits, one sign and one decimal point.
class RealField : public TextField {
 public:
  using TextField::TextField;
  // The number the field holds; none when its text is not a number.
  std::optional<double> value() const;

 protected:
  bool Accepts(std::uint8_t character) const override;
};

// A real number in the plain notation people type: optional blanks, sign, digits with at most
// one decimal point, optional blanks. Nothing else counts.
std::optional<double> ParseReal(std::string_view text);

// A framed group of choices of which at most one is selected. Up and Down move the selection;
// Space selects the item under the cursor when none is selected yet. When the box's inside has
// fewer rows than items, the list scrolls.
class RadioGroup : public Control {
 public:
  RadioGroup(Rect box, std::string_view title, std::vector<std::string> items,
             std::optional<std::size_t> selected);

  void Draw(Toolkit& toolkit, bool focused) override;
  KeyOutcome HandleKey(Toolkit& toolkit, Key key) override;

  std::optional<std::size_t> selected() const { return selected_; }

 private:
  Rect box_;
  std::string title_;
  std::vector<std::string> items_;
  std::optional<std::size_t> selected_;
  std::size_t cursor_ = 0;
  std::size_t scroll_ = 0;
};

// A button: Enter or Space when focused, or its Alt hot key anywhere in the form, ends the form
// with its exit code.
class FormButton : public Control {
 public:
  FormButton(int column, int row, std::string_view caption, int exit_code,
             std::optional<Key> hot_key);

  void Draw(Toolkit& toolkit, bool focused) override;
  KeyOutcome HandleKey(Toolkit& toolkit, Key key) override;
  std::optional<Key> hot_key() const override { return hot_key_; }
  int exit_code() const override { return exit_code_; }

 private:
  int column_;
  int row_;
  std::string caption_;
  int exit_code_;
  std::optional<Key> hot_key_;
};

// Fixed text, never focused.
class Label : public Control {
 public:
  Label(int column, int row, std::string_view text, Role role);
  void Draw(Toolkit& toolkit, bool focused) override;
  KeyOutcome HandleKey(Toolkit&, Key) override { return {}; }
  bool focusable() const override { return false; }

 private:
  int column_;
  int row_;
  std::string text_;
  Role role_;
};

class Form {
 public:
  explicit Form(int escape_code = 0) : escape_code_(escape_code) {}

  template <typename T, typename... Args>
  T& Add(Args&&... args) {
    auto control = std::make_unique<T>(std::forward<Args>(args)...);
    T& added = *control;
    controls_.push_back(std::move(control));
    return added;
  }

  // Where hints show: `width` cells from (column, row), padded with blanks.
  void SetHintLine(int column, int row, int width) {
    hint_line_ = Rect{column, row, column + width - 1, row};
  }

  // Runs until a control ends the form; returns its exit code (or the escape code for Esc).
  int Run(Toolkit& toolkit);

  // The focused control's position in the order added.
  std::size_t focus() const { return focus_; }

 private:
  void Draw(Toolkit& toolkit);
  void MoveFocus(int step);

  std::vector<std::unique_ptr<Control>> controls_;
  std::optional<Rect> hint_line_;
  std::size_t focus_ = 0;
  int escape_code_;
};

}  // namespace vx::toolkit
