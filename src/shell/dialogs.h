// The program's small modal dialogs: a message box that is also logged, a yes/no question, a
// file-name prompt, and the progress window that long operations write their steps into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/sinks.h"
#include "toolkit/progress_window.h"
#include "toolkit/toolkit.h"

namespace vx::shell {

enum class MessageKind : std::uint8_t { kInformation = 0, kWarning = 1, kError = 2 };

inline constexpr std::size_t kMaxDialogText = 80;
inline constexpr std::size_t kMaxFilename = 128;
inline constexpr std::size_t kFilenameFieldLength = 127;

// Titles "Information", "Warning:" or "Error!", the text (cut to 80 characters) and an empty
// line, one button "  ~O~K  " (O or Esc closes it); then the cut text is logged with the kind
// as its level.
void MessageBox(toolkit::Toolkit& toolkit, LogSink& log, MessageKind kind, std::string_view text);

// The same with several lines (each cut to 80 characters); they are logged as one message.
void MessageBox(toolkit::Toolkit& toolkit, LogSink& log, MessageKind kind,
                const std::vector<std::string>& lines);

// The question (cut to 80 characters) with "  ~Y~es  " and "  ~N~o  "; true only for Yes.
bool AskYesNo(toolkit::Toolkit& toolkit, std::string_view question);

// A framed window from (4, 2) to (77, 4) titled with the prompt (cut to 80 characters), with
// "Filename: " and an input field of up to 127 characters on its inner row. Enter, Tab or
// Shift-Tab leave the field and return its text; Esc returns an empty text.
std::string AskFilename(toolkit::Toolkit& toolkit, std::string_view prompt);

// Where the open progress window is kept until its user closes it.
using ProgressWindowSlot = std::unique_ptr<toolkit::ProgressWindow>;

// A framed window from column 4, row 4 to column (width - 4), row (depth - 4), titled with the
// text (cut to 80 characters), its inside blank in attribute 07h, kept in `slot`. A window
// already in the slot is closed first. Returns the window for the caller's progress lines.
ProgressSink& OpenProgressWindow(toolkit::Toolkit& toolkit, ProgressWindowSlot& slot,
                                 std::string_view title);
// Closes the window in the slot, if any, putting back what was under it.
void CloseProgressWindow(ProgressWindowSlot& slot);

}  // namespace vx::shell
