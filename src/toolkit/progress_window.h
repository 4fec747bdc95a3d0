// A framed window that receives one line per step of a long operation, each below the previous
// one; when the window is full its inside scrolls up. It puts back what was under it when it
// is destroyed.
#pragma once

#include <string_view>

#include "base/sinks.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"

namespace vx::toolkit {

class ProgressWindow : public ProgressSink {
 public:
  ProgressWindow(Toolkit& toolkit, Rect box, std::string_view title);

  // Lines wider than the inside are cut at its edge.
  void WriteLine(std::string_view text) override;

  const Window& window() const { return window_; }

 private:
  Toolkit& toolkit_;
  Window window_;
  int next_row_ = 1;
};

}  // namespace vx::toolkit
