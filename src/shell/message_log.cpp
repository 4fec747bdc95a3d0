/*
 * Carries each message to the log file and to a ring of console rows, and turns a fatal message or
 * a file failure into an exit code. Log writes the file first, then the ring; the visible console
 * is composed from the ring only when it is asked for. End stores the first code, and from then on
 * Log returns at once, so the owner has to look at ending_code() or supply the callback.
 */
#include "shell/message_log.h"

#include <utility>
#include <vector>

#include "base/text.h"
#include "toolkit/display.h"

namespace vx::shell {

namespace {

// The BIOS data area's byte holding the current video mode.
constexpr FarPointer kBiosMode{0x40, 0x49};
constexpr FarPointer kMonochromeVideo{0xB000, 0};
constexpr FarPointer kColourVideo{0xB800, 0};

// The three prefixes are nine characters each, so the texts line up in the file.
std::string_view Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::kWarning:
      return "Warning: ";
    case LogLevel::kError:
      return "=ERROR=  ";
    case LogLevel::kFatal:
      return "=FATAL=  ";
    default:
      return {};
  }
}

std::uint8_t AttributeOf(LogLevel level) {
  switch (level) {
    case LogLevel::kInformation:
      return MessageLog::kInformationAttribute;
    case LogLevel::kWarning:
      return MessageLog::kWarningAttribute;
    default:
      return MessageLog::kErrorAttribute;
  }
}

toolkit::Screen ConsoleLike(Platform& platform) {
  toolkit::Display display(platform);
  return toolkit::Screen(display.columns(), display.rows(),
                         {' ', MessageLog::kInformationAttribute});
}

}  // namespace

MessageLog::MessageLog(Platform& platform, Options options)
    : platform_(platform),
      file_name_(CutTo(options.file_name, kMaxFileName)),
      video_pointer_(options.video_pointer.value_or(
          platform.Read8(kBiosMode) == 7 ? kMonochromeVideo : kColourVideo)),
      ending_(std::move(options.ending)),
      text_console_(options.console),
      console_(ConsoleLike(platform)) {
  const int width = console_.columns();
  const int header_width = int(kConsoleHeader.size());
  // The header is 80 characters: an 80-column display starts it at column 1, a 132-column one at
  // (132 - 80) / 2 + 1 = 27.
  const int column = width > header_width ? (width - header_width) / 2 + 1 : 1;
  console_.WriteText(column, 1, kConsoleHeader, kHeaderAttribute);
  // A one-row display has no message rows; the ring then stays empty and Log must skip it, or the
  // modulo there would divide by zero.
  if (message_rows() > 0) {
    messages_.assign(std::size_t(message_rows()) * std::size_t(console_.columns()),
                     {' ', kInformationAttribute});
  }

  // A failure here calls the ending callback from inside the constructor, before the owner holds
  // the finished object.
  const auto file = platform_.OpenFile(file_name_, OpenMode::kRewrite);
  if (!file) {
    End(kIoErrorAccessDenied);
    return;
  }
  if (!platform_.CloseFile(*file)) End(kIoErrorDiskWrite);
}

void MessageLog::Log(LogLevel level, std::string_view full_text) {
  if (ending_code_) return;
  const std::string text = CutTo(full_text);
  if (level != LogLevel::kInformation) {
    WriteFileLine(std::string(Prefix(level)) + text);
    // A message whose line failed never reaches the console, and a fatal one skips FatalEnding, so
    // the I/O code stands instead of 1.
    if (ending_code_) return;
  }
  if (message_rows() > 0) {
    // The oldest row becomes the newest: blanked, then the text from its first column.
    const auto width = std::size_t(console_.columns());
    toolkit::Cell* row = messages_.data() + std::size_t(oldest_row_) * width;
    const std::uint8_t attribute = AttributeOf(level);
    for (std::size_t i = 0; i < width; ++i) {
      // Text beyond the display's width is dropped here, though the file has it.
      row[i] = i < text.size() ? toolkit::Cell{std::uint8_t(text[i]), attribute}
                               : toolkit::Cell{' ', kInformationAttribute};
    }
    // With 24 message rows, the 25th message lands on row 0 again, over the first.
    oldest_row_ = (oldest_row_ + 1) % message_rows();
    console_stale_ = true;
  }
  if (level == LogLevel::kFatal) FatalEnding(text);
}

void MessageLog::WriteFileLine(std::string_view line) {
  const auto file = platform_.OpenFile(file_name_, OpenMode::kAppend);
  if (!file) {
    End(kIoErrorAccessDenied);
    return;
  }
  std::string bytes(line);
  bytes += "\r\n";
  const bool written = platform_.WriteFile(
      *file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // Closed even after a failed write, so the handle is not left open.
  const bool closed = platform_.CloseFile(*file);
  if (!written || !closed) End(kIoErrorDiskWrite);
}

const toolkit::Screen& MessageLog::console() const {
  if (console_stale_) {
    const auto width = std::size_t(console_.columns());
    for (int i = 0; i < message_rows(); ++i) {
      // With 24 rows and the oldest at 5, ring row 5 goes to screen row 2 and ring row 4, the
      // newest, to row 25.
      const int ring_row = (oldest_row_ + i) % message_rows();
      console_.WriteRun(1, 2 + i,
                        std::span(messages_.data() + std::size_t(ring_row) * width, width));
    }
    console_stale_ = false;
  }
  return console_;
}

void MessageLog::ShowConsole() {
  toolkit::Display display(platform_);
  // A repeated call keeps the first capture; a second one would save the console itself and
  // HideConsole would bring that back.
  if (!saved_) saved_ = toolkit::Screen::Capture(display);
  console();
  console_.Show(display);
}

void MessageLog::HideConsole() {
  if (!saved_) return;
  toolkit::Display display(platform_);
  saved_->Show(display);
  saved_.reset();
}

void MessageLog::End(int exit_code) {
  if (ending_code_) return;
  // Set before the callback runs, so anything the callback logs is ignored.
  ending_code_ = exit_code;
  if (ending_) ending_(exit_code);
}

void MessageLog::FatalEnding(std::string_view text) {
  Registers registers;
  // Only B000:0000 selects monochrome mode 7; any other pointer gets colour text mode 3.
  registers.ax = video_pointer_ == kMonochromeVideo ? 0x0007 : 0x0003;
  platform_.Interrupt(0x10, registers);
  std::vector<std::uint8_t> blanks(std::size_t{kFatalFillWords} * 2);
  for (std::size_t i = 0; i < blanks.size(); i += 2) {
    blanks[i] = ' ';
    blanks[i + 1] = kInformationAttribute;
  }
  platform_.WriteBlock(video_pointer_, blanks);
  const std::string lines[] = {
      "FATAL ERROR: " + std::string(text),
      "It might be prudent to check " + file_name_ + " for clues.",
  };
  if (text_console_) {
    for (const std::string& line : lines) text_console_->Write(line + "\r\n");
    text_console_->Flush();
  } else {
    // After the mode set the screen is 80 columns wide and the cursor at the top left.
    constexpr int kColumns = 80;
    int cell = 0;
    for (const std::string& line : lines) {
      for (const char c : line) {
        platform_.Write8(video_pointer_.Plus(std::uint16_t(cell * 2)), std::uint8_t(c));
        ++cell;
      }
      // Moves to the start of the next row: 30 becomes 80, while a line of exactly 80 characters
      // becomes 160 and leaves a blank row.
      cell = (cell / kColumns + 1) * kColumns;
    }
    Registers cursor;
    cursor.ax = 0x0200;
    // The row goes in DH and column 0 in DL, putting the cursor below the text.
    cursor.dx = std::uint16_t((cell / kColumns) << 8);
    platform_.Interrupt(0x10, cursor);
  }
  End(kFatalExitCode);
}

}  // namespace vx::shell
