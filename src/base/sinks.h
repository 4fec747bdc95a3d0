// Where long operations and diagnostics report to. The message log and the progress window
// implement these, so that lower layers can report without knowing either.
#pragma once

#include <cstdint>
#include <string_view>

namespace vx {

enum class LogLevel : std::uint8_t { kInformation = 0, kWarning = 1, kError = 2, kFatal = 3 };

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Log(LogLevel level, std::string_view text) = 0;
};

// A window that receives one line per step of a long operation.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void WriteLine(std::string_view text) = 0;
};

// The text console of the non-interactive modes: text goes to the screen at the cursor.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;  // CP437 bytes; CR and LF act as on a console
  virtual void Flush() = 0;
};

}  // namespace vx
