// The console's copy for the terminal the user started the program from: code page 437 shown
// as UTF-8, a carriage return and line feed as one line end, a lone carriage return kept so
// that a line can be overwritten in place.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "base/sinks.h"

namespace vx {

// The UTF-8 form of one code page 437 byte, as the PC's character generator draws it.
std::string_view Cp437ToUtf8(unsigned char byte);

class HostEcho : public TextSink {
 public:
  explicit HostEcho(std::ostream& out) : out_(out) {}
  ~HostEcho() override;

  void Write(std::string_view text) override;
  void Flush() override;

 private:
  std::ostream& out_;
  bool carriage_return_pending_ = false;
};

}  // namespace vx
