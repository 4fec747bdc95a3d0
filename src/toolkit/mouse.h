// Mouse support that the program keeps out of sight: it tracks whether the pointer would be
// shown and the screen size it would move in, and never draws anything.
#pragma once

namespace vx::toolkit {

class Mouse {
 public:
  // Once set, Show does nothing.
  void SetNeverShow(bool never) {
    never_show_ = never;
    if (never) visible_ = false;
  }
  void Show() { visible_ = !never_show_; }
  void Hide() { visible_ = false; }
  // Shut down and start again for a new screen size.
  void Reset(int columns, int rows) {
    visible_ = false;
    columns_ = columns;
    rows_ = rows;
  }

  bool never_show() const { return never_show_; }
  bool visible() const { return visible_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  bool never_show_ = false;
  bool visible_ = false;
  int columns_ = 80;
  int rows_ = 25;
};

}  // namespace vx::toolkit
