// The program's one channel for diagnostics. Warnings, errors and fatal errors go to the log
// file "veloxtar.log" (truncated when the log is created; each message opened, appended and
// closed at once, so it is on disk before Log returns); every message goes to an off-screen
// console of the display's size that the user can bring up. A fatal message, or any failure of
// the log file, ends the program: the log calls its owner's ending callback with the exit code
// rather than exiting itself, and ignores everything after that.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sinks.h"
#include "platform/platform.h"
#include "toolkit/screen.h"

namespace vx::shell {

inline constexpr std::string_view kLogFileName = "veloxtar.log";
inline constexpr std::string_view kConsoleHeader =
    "Debug message console.  Only recent entries displayed.  Press a key to dismiss. ";

// Run-time I/O error numbers the program ends with when the log file fails.
inline constexpr int kIoErrorAccessDenied = 5;  // the file could not be created or opened
inline constexpr int kIoErrorDiskWrite = 101;   // a line could not be written or closed
inline constexpr int kFatalExitCode = 1;

class MessageLog : public LogSink {
 public:
  static constexpr std::uint8_t kInformationAttribute = 0x07;
  static constexpr std::uint8_t kHeaderAttribute = 0x70;
  static constexpr std::uint8_t kWarningAttribute = 0x0F;
  static constexpr std::uint8_t kErrorAttribute = 0x8C;
  static constexpr std::size_t kMaxFileName = 128;
  static constexpr std::uint16_t kFatalFillWords = 4096;

  // Called once with the exit code when the program must end; the owner ends it.
  using Ending = std::function<void(int exit_code)>;

  struct Options {
    std::string file_name = std::string(kLogFileName);
    // Start of text video memory; when none, B000:0000 in BIOS mode 7, else B800:0000.
    std::optional<FarPointer> video_pointer;
    Ending ending;
    // Where the fatal ending writes its two lines; when none, straight into video memory.
    TextSink* console = nullptr;
  };

  // Creates the log file (truncating it) and the console, sized like the display now.
  MessageLog(Platform& platform, Options options);
  ~MessageLog() override = default;
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // Level and text (cut to 255 characters).
  void Log(LogLevel level, std::string_view text) override;

  // Saves the display and shows the console on it; HideConsole puts the display back.
  void ShowConsole();
  void HideConsole();

  // The console as it would be shown now.
  const toolkit::Screen& console() const;
  const std::string& file_name() const { return file_name_; }
  // The exit code once the program has been told to end.
  std::optional<int> ending_code() const { return ending_code_; }

 private:
  void WriteFileLine(std::string_view line);
  void End(int exit_code);
  void FatalEnding(std::string_view text);
  int message_rows() const { return console_.rows() - 1; }

  Platform& platform_;
  std::string file_name_;
  FarPointer video_pointer_;
  Ending ending_;
  TextSink* text_console_ = nullptr;
  // Row 1 holds the header; the message rows are composed from `messages_` when needed.
  mutable toolkit::Screen console_;
  // The message rows as a ring, the oldest at `oldest_row_`: a message costs its own length,
  // not a scroll of the whole console, so long operations can log every step.
  std::vector<toolkit::Cell> messages_;
  int oldest_row_ = 0;
  mutable bool console_stale_ = false;
  std::optional<toolkit::Screen> saved_;
  std::optional<int> ending_code_;
};

}  // namespace vx::shell
