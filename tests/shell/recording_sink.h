// A text sink that keeps everything written to it, for checking what a mode printed.
#pragma once

#include <string>
#include <string_view>

#include "base/sinks.h"

namespace vx::testing {

class RecordingSink : public TextSink {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void Flush() override { ++flushes_; }
  const std::string& text() const { return text_; }
  int flushes() const { return flushes_; }

 private:
  std::string text_;
  int flushes_ = 0;
};

}  // namespace vx::testing
