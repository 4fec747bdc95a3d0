/*
 * Wraps the toolkit's boxes, windows and text field into single calls that cut their text to the
 * dialog limits. Message boxes hold the caller until they are answered and then log the same cut
 * text, so screen and log agree. The file-name prompt runs its own key loop, while the progress
 * window outlives its call in a slot that the caller owns.
 */
#include "shell/dialogs.h"

#include <array>

#include "base/text.h"
#include "toolkit/form.h"
#include "toolkit/message_box.h"
#include "toolkit/window.h"

namespace vx::shell {

namespace {
constexpr std::array<std::string_view, 3> kTitles = {"Information", "Warning:", "Error!"};
constexpr int kYes = 1;
constexpr int kNo = 2;
constexpr int kOk = 1;

constexpr toolkit::Rect kFilenameBox{4, 2, 77, 4};
constexpr std::string_view kFilenameLabel = "Filename: ";
}  // namespace

void MessageBox(toolkit::Toolkit& toolkit, LogSink& log, MessageKind kind, std::string_view text) {
  const std::string cut = CutTo(text, kMaxDialogText);
  const auto index = static_cast<std::size_t>(kind);
  // A kind outside the three titles is shown as "Information", but the log still gets its own
  // number as the level.
  const std::string_view title = index < kTitles.size() ? kTitles[index] : kTitles[0];
  toolkit::RunMessageBox(toolkit, title, {cut, ""}, {{"  ~O~K  ", kOk}});
  log.Log(static_cast<LogLevel>(kind), cut);
}

void MessageBox(toolkit::Toolkit& toolkit, LogSink& log, MessageKind kind,
                const std::vector<std::string>& lines) {
  std::vector<std::string> cut;
  std::string logged;
  for (const std::string& line : lines) {
    cut.push_back(CutTo(line, kMaxDialogText));
    // The blank goes in only once something has been gathered, so leading empty lines add none:
    // "", "a", "b" is logged as "a b".
    logged += (logged.empty() ? "" : " ") + cut.back();
  }
  // The closing empty line is added after the loop, so it is shown but not logged.
  cut.emplace_back();
  const auto index = static_cast<std::size_t>(kind);
  const std::string_view title = index < kTitles.size() ? kTitles[index] : kTitles[0];
  toolkit::RunMessageBox(toolkit, title, cut, {{"  ~O~K  ", kOk}});
  log.Log(static_cast<LogLevel>(kind), logged);
}

bool AskYesNo(toolkit::Toolkit& toolkit, std::string_view question) {
  const std::string cut = CutTo(question, kMaxDialogText);
  // Any result other than the Yes button's counts as No, so a caller can put a destructive step
  // behind true.
  return toolkit::RunMessageBox(toolkit, "", {cut, ""}, {{"  ~Y~es  ", kYes}, {"  ~N~o  ", kNo}}) ==
         kYes;
}

std::string AskFilename(toolkit::Toolkit& toolkit, std::string_view prompt) {
  toolkit::Window window(toolkit, kFilenameBox, toolkit::FrameStyle::kDouble,
                         CutTo(prompt, kMaxDialogText));
  const toolkit::Rect inner = window.inner();
  window.Write(1, 1, kFilenameLabel, toolkit.colour(toolkit::Role::kLabel));
  // The field follows the label and ends at the window's inner edge.
  const int column = inner.x1 + static_cast<int>(kFilenameLabel.size());
  // The width counts both end columns, hence the + 1. The field may hold more text than it can
  // show, as its length limit is separate.
  toolkit::TextField field(column, inner.y1, inner.x2 - column + 1, kFilenameFieldLength);
  for (;;) {
    field.Draw(toolkit, true);
    field.PlaceCursor(toolkit);
    const toolkit::Key key = toolkit.ReadKey();
    if (key == toolkit::kKeyEsc) {
      toolkit.HideCursor();
      return {};
    }
    // The leaving keys are tested before HandleKey, so the field does not get them as input.
    if (key == toolkit::kKeyEnter || key == toolkit::kKeyTab || key == toolkit::kKeyShiftTab) {
      break;
    }
    field.HandleKey(toolkit, key);
  }
  toolkit.HideCursor();
  return CutTo(field.text(), kMaxFilename);
}

ProgressSink& OpenProgressWindow(toolkit::Toolkit& toolkit, ProgressWindowSlot& slot,
                                 std::string_view title) {
  // Closing must come first: make_unique builds the new window before the assignment would destroy
  // the old one, and the old one would then put back its background over the new window.
  CloseProgressWindow(slot);
  const toolkit::Display& display = toolkit.display();
  // On an 80 by 25 screen the box runs from (4, 4) to (76, 21).
  const toolkit::Rect box{4, 4, display.columns() - 4, display.rows() - 4};
  slot = std::make_unique<toolkit::ProgressWindow>(toolkit, box, CutTo(title, kMaxDialogText));
  // The reference is good only while this window stays in the slot; closing or reopening the slot
  // ends it.
  return *slot;
}

void CloseProgressWindow(ProgressWindowSlot& slot) { slot.reset(); }

}  // namespace vx::shell
