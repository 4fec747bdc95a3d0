/*
 * Draws the parts the database screens share and does the scrolling, selection and line-breaking
 * arithmetic behind them. The list and detail panels first have DrawPanelBox draw the frame, then
 * wrap the returned inner view in a new PanelTarget, so their rows and columns count from 1 inside
 * the frame. Nothing is kept between calls: the caller passes the selection in, and later drawing
 * covers earlier drawing.
 */
#include "screens/panels.h"

#include <algorithm>
#include <array>

#include "base/numbers.h"
#include "base/text.h"
#include "database/value_conversions.h"
#include "toolkit/keys.h"

namespace vx::screens {

namespace {

using database::SystemEntry;
using toolkit::Role;

struct TimingColumn {
  int column;
  std::string_view label;
};

constexpr int kScoreColumn = 8;
// Labels are nine characters wide and eleven columns apart, and the last ends in column 77, inside
// an 80-column frame. TimingHeader pairs this array with its `values` by index, so both must keep
// the same order.
constexpr std::array<TimingColumn, 6> kTimingColumns = {{
    {14, "MemTest: "},
    {25, "MemEA:   "},
    {36, "Opcodes: "},
    {47, "VidMem:  "},
    {58, "3DGames: "},
    {69, "Total:   "},
}};

// Each of these is the length of its label plus two: the label starts in column 1 and one blank
// follows it.
constexpr int kCpuColumn = 6;
constexpr int kVideoColumn = 16;
constexpr int kSubmitterColumn = 12;

// A text field counts as given only when it is longer than the one blank an empty one holds.
bool Given(const std::string& text) { return text.size() > 1; }

void Bar(const PanelTarget& inside, int row, std::string_view text, int width) {
  inside.surface.WritePadded(1, row, text, width - 1, inside.colour(Role::kBar));
}

}  // namespace

std::string MicrosecondsText(std::uint32_t microseconds) {
  return FormatDecimal(microseconds) + " " + kMicroSign + "sec";
}

// With n 8 and 50 entries, selecting 10 lists 6 to 14. Selecting 49 would start at 45, but 45 + 8
// passes the last entry, so the start moves back to 41 and no row stays empty. Near the start, or
// in a list shorter than the window, the result is negative and becomes 0.
int FirstListed(int selected, int count, int n) {
  const int half = n / 2;
  int first = selected - half;
  const int last = std::min(selected + half, count - 1);
  if (first + n > last) first = last - n;
  return std::max(first, 0);
}

int MoveSelection(int selected, int key, int count, int page) {
  switch (key) {
    case toolkit::kKeyUp:
      --selected;
      break;
    case toolkit::kKeyDown:
      ++selected;
      break;
    case toolkit::kKeyPgUp:
      selected -= page;
      break;
    case toolkit::kKeyPgDn:
      selected += page;
      break;
    case toolkit::kKeyHome:
      selected = 0;
      break;
    case toolkit::kKeyEnd:
      selected = count - 1;
      break;
    default:
      return selected;
  }
  // With 5 entries, PgDn from 3 by 9 gives 12 and ends at 4. On an empty list the inner max keeps
  // the upper bound at 0, since std::clamp needs bounds in order.
  return std::clamp(selected, 0, std::max(count - 1, 0));
}

toolkit::View DrawPanelBox(const PanelTarget& target, toolkit::Rect box, toolkit::FrameStyle style,
                           std::string_view title) {
  toolkit::DrawBox(target.surface, box, style, title, target.colour(Role::kFrame),
                   target.colour(Role::kFrame), target.colour(Role::kBody));
  return toolkit::View(target.surface, toolkit::Inside(box));
}

void SystemListPanel(const PanelTarget& target, toolkit::Rect box, toolkit::FrameStyle style,
                     bool centred, std::string_view title, const EntryList& list, int selected) {
  if (title.empty()) title = kDefaultListTitle;
  // One less than the inner height, hence the inclusive loop below: a box over rows 1 to 11 has
  // nine inner rows and n is 8.
  const int n = box.y2 - box.y1 - 2;
  toolkit::View inside = DrawPanelBox(target, box, style, title);
  const PanelTarget in{inside, target.colours};
  const int count = list.Count();
  const int first = FirstListed(selected, count, n);
  for (int i = 0; i <= n; ++i) {
    const int k = first + i;
    if (k > count - 1) break;
    const std::string& name = list.At(k).Name();
    const std::uint8_t attribute = in.colour(k == selected ? Role::kSelection : Role::kItem);
    const int width = inside.columns();
    // A name of 20 characters in 78 columns starts in column 30; one wider than the panel starts
    // in column 1.
    const int column = centred ? 1 + std::max(width - static_cast<int>(name.size()), 0) / 2 : 1;
    inside.WriteText(column, i + 1, name, attribute);
  }
}

void TimingHeader(const PanelTarget& inside, const SystemEntry& entry) {
  toolkit::Surface& surface = inside.surface;
  const std::uint8_t label = inside.colour(Role::kLabel);
  const std::uint8_t value = inside.colour(Role::kBody);
  surface.WriteText(1, 1, "SCORE:", label);
  surface.WriteText(kScoreColumn, 1, FormatDecimal(entry.Score), value);
  const std::array<std::uint32_t, 6> values = {entry.usecMemTest, entry.usecMemEA,
                                               entry.usecOpcodes, entry.usecVidMem,
                                               entry.usec3DGames, entry.TotalMicroseconds()};
  for (std::size_t i = 0; i < kTimingColumns.size(); ++i) {
    surface.WriteText(kTimingColumns[i].column, 1, kTimingColumns[i].label, label);
    surface.WriteText(kTimingColumns[i].column, 2, MicrosecondsText(values[i]), value);
  }
}

void CpuLine(const PanelTarget& inside, int row, const SystemEntry& entry, Role label, Role value) {
  inside.surface.WriteText(1, row, "CPU:", inside.colour(label));
  std::string text = entry.CPU();
  if (entry.CPUspeed != 0) text += " @ " + database::FormatCpuSpeed(entry.CPUspeed) + " MHz";
  inside.surface.WriteText(kCpuColumn, row, text, inside.colour(value));
}

void VideoLine(const PanelTarget& inside, int row, const SystemEntry& entry, Role label,
               Role value) {
  inside.surface.WriteText(1, row, "Video Adapter:", inside.colour(label));
  std::string text(database::VideoSystemName(entry.VideoSystem));
  if (Given(entry.VideoAdapter())) text += " (" + entry.VideoAdapter() + ")";
  inside.surface.WriteText(kVideoColumn, row, text, inside.colour(value));
}

void SystemDetailPanel(const PanelTarget& target, toolkit::Rect box, toolkit::FrameStyle style,
                       std::string_view title, const EntryList& list, int index) {
  toolkit::View inside = DrawPanelBox(target, box, style, title);
  if (index < 0 || index >= list.Count()) return;
  const PanelTarget in{inside, target.colours};
  const SystemEntry& e = list.At(index);
  const int w = inside.columns();
  const int h = inside.rows();
  const std::uint8_t label = in.colour(Role::kLabel);
  const std::uint8_t value = in.colour(Role::kBody);
  TimingHeader(in, e);
  CpuLine(in, 3, e, Role::kLabel, Role::kBody);
  VideoLine(in, 4, e, Role::kLabel, Role::kBody);
  // From here on rows are counted from the bottom, so extra height opens a gap above the
  // submitter. With fewer than 13 inner rows this line would reach the video line in row 4.
  inside.WriteText(1, h - 8, "Submitter:", label);
  if (Given(e.Submitter())) inside.WriteText(kSubmitterColumn, h - 8, e.Submitter(), value);
  Bar(in, h - 7, "BIOS Info:", w);
  if (Given(e.BIOSinfo())) WrapText(in, 1, h - 6, w, e.BIOSinfo(), value);
  // Drawn after the BIOS text, the bar covers whatever of it wrapped past two rows.
  Bar(in, h - 4, "Description:", w);
  if (Given(e.Description())) WrapText(in, 1, h - 3, w, e.Description(), value);
}

void WrapText(const PanelTarget& inside, int column, int row, int width, std::string_view text,
              std::uint8_t attribute) {
  // For a width of 1 the unsigned `line_width - 1` below would wrap round to a huge length.
  if (width < 2) return;
  const auto line_width = static_cast<std::size_t>(width - 1);
  // With width 10, "The quick brown fox" has its last usable blank at position 9: "The quick" goes
  // out, the blank is dropped, and "brown fox" is short enough to end the loop.
  while (text.size() >= static_cast<std::size_t>(width)) {
    // The last blank among the line's next width - 1 characters after its first one.
    const std::size_t blank = text.substr(0, line_width + 1).find_last_of(' ');
    // A blank at position 0 counts as none, since breaking there would write an empty row.
    if (blank == std::string_view::npos || blank == 0) {
      inside.surface.WriteText(column, row, text.substr(0, line_width - 1), attribute);
      return;
    }
    inside.surface.WriteText(column, row, text.substr(0, blank), attribute);
    text.remove_prefix(blank + 1);
    ++row;
  }
  inside.surface.WriteText(column, row, text, attribute);
}

}  // namespace vx::screens
