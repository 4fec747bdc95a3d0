/*
 * Shows two entries of one list above each other and works out which is faster and in which
 * measurements each side wins. CompareSystems prepares the display, then draws, reads a key and
 * updates until ESC. CompareState is all that lasts from round to round: CompareKey changes it,
 * and DrawCompare derives masks, panels and banner from it afresh. An empty list must be turned
 * away before the first draw, since DrawCompare fetches both entries without checking the indexes.
 */
#include "screens/compare.h"

#include <algorithm>
#include <cstdio>

#include "base/numbers.h"
#include "base/text.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace vx::screens {

namespace {

using database::SystemEntry;
using toolkit::FrameStyle;
using toolkit::Rect;
using toolkit::Role;

constexpr char kHorizontalLine = '\xC4';
constexpr char kUpArrow = '\x18';
constexpr char kDownArrow = '\x19';
constexpr std::size_t kMaxRatioText = 16;
// The timing labels are nine characters long from column 1, so the values start right behind them;
// SCORE uses the same column to stay aligned.
constexpr int kValueColumn = 10;
constexpr toolkit::Cell kClearCell{' ', 0x07};

std::string Arrows(char arrow) { return std::string(10, arrow); }

}  // namespace

// A higher Score wins, but a lower time does. DrawCompare calls this once per side with the
// arguments swapped, because a clear bit may mean a tie as well as a loss.
std::uint8_t BetterMask(const SystemEntry& side, const SystemEntry& other) {
  std::uint8_t mask = 0;
  if (side.Score > other.Score) mask |= kBetterScore;
  if (side.usecMemTest < other.usecMemTest) mask |= kBetterMemTest;
  if (side.usecMemEA < other.usecMemEA) mask |= kBetterMemEA;
  if (side.usecOpcodes < other.usecOpcodes) mask |= kBetterOpcodes;
  if (side.usecVidMem < other.usecVidMem) mask |= kBetterVidMem;
  if (side.usec3DGames < other.usec3DGames) mask |= kBetter3DGames;
  if (side.TotalMicroseconds() < other.TotalMicroseconds()) mask |= kBetterTotal;
  return mask;
}

std::string CompareBanner(const SystemEntry& a, const SystemEntry& b) {
  const int order = database::CompareBySpeed(a, b);
  if (order == 0) {
    const std::string six(6, ' ');
    return six + std::string(10, kHorizontalLine) + "  Same  " + std::string(10, kHorizontalLine) +
           six;
  }
  // A negative order means `a` is the slower one; `b` stands below it on the screen, so the arrows
  // then point down.
  const SystemEntry& slower = order < 0 ? a : b;
  const SystemEntry& faster = order < 0 ? b : a;
  const std::string arrows = Arrows(order < 0 ? kDownArrow : kUpArrow);
  // A ratio over a Score of 0 or below means nothing (imported files can hold such Scores):
  // the arrows alone say which is faster.
  if (slower.Score <= 0) return "  " + arrows + " Faster " + arrows + "  ";
  char ratio[64];
  // Scores of 300 for the faster entry and 200 for the slower give "1.50x Faster" between the
  // arrows.
  std::snprintf(ratio, sizeof ratio, "%.2f",
                static_cast<double>(faster.Score) / static_cast<double>(slower.Score));
  const std::string text = CutTo(" " + std::string(ratio), kMaxRatioText);
  return "  " + arrows + text + "x Faster " + arrows + "  ";
}

void CompareDetailPanel(const PanelTarget& target, Rect box, FrameStyle style, std::uint8_t better,
                        const EntryList& list, int index) {
  toolkit::View inside = DrawPanelBox(target, box, style, kCompareDetailTitle);
  // An index outside the list leaves the framed box empty.
  if (index < 0 || index >= list.Count()) return;
  const PanelTarget in{inside, target.colours};
  const SystemEntry& e = list.At(index);
  struct Line {
    std::string_view label;
    std::string value;
    std::uint8_t bit;
  };
  const Line lines[] = {
      {"SCORE:", FormatDecimal(e.Score), kBetterScore},
      {"MemTest: ", MicrosecondsText(e.usecMemTest), kBetterMemTest},
      {"MemEA:   ", MicrosecondsText(e.usecMemEA), kBetterMemEA},
      {"Opcodes: ", MicrosecondsText(e.usecOpcodes), kBetterOpcodes},
      {"VidMem:  ", MicrosecondsText(e.usecVidMem), kBetterVidMem},
      {"3DGames: ", MicrosecondsText(e.usec3DGames), kBetter3DGames},
      {"Total:   ", MicrosecondsText(e.TotalMicroseconds()), kBetterTotal},
  };
  // The seven lines fill rows 1 to 7 and the processor and video lines follow in 8 and 9, so the
  // box needs nine inner rows.
  int row = 1;
  for (const Line& line : lines) {
    inside.WriteText(1, row, line.label, in.colour(Role::kItem));
    const Role role = (better & line.bit) != 0 ? Role::kEmphasis : Role::kItem;
    inside.WriteText(kValueColumn, row, line.value, in.colour(role));
    ++row;
  }
  CpuLine(in, 8, e, Role::kItem, Role::kItem);
  VideoLine(in, 9, e, Role::kItem, Role::kItem);
}

bool CompareKey(CompareState& state, int key, int count, int half) {
  if (key == toolkit::kKeyEsc) return false;
  if (key == toolkit::kKeyTab) {
    state.active = 1 - state.active;
  } else {
    int& selected = state.selected[static_cast<std::size_t>(state.active)];
    // The page is the inner height of the upper box: on 25 rows `half` is 11 and a page is 9
    // entries.
    selected = MoveSelection(selected, key, count, half - 2);
  }
  return true;
}

void DrawCompare(toolkit::Toolkit& toolkit, const EntryList& list, const CompareState& state) {
  toolkit::Display& display = toolkit.display();
  const int w = display.columns();
  const int r = display.rows();
  // On 25 rows `half` is 11: the upper boxes take rows 1 to 11 and the lower ones 13 to 24, which
  // leaves row 12 for the banner and 25 for the hint.
  const int half = (r - 3) / 2;
  const SystemEntry& a = list.At(state.selected[0]);
  const SystemEntry& b = list.At(state.selected[1]);
  const std::array<std::uint8_t, 2> better = {BetterMask(a, b), BetterMask(b, a)};
  toolkit::Screen frame = toolkit::Screen::Capture(display);
  const PanelTarget target{frame, toolkit.colours()};
  for (int i = 0; i < 2; ++i) {
    const FrameStyle style = i == state.active ? FrameStyle::kDouble : FrameStyle::kSingle;
    const int top = i == 0 ? 1 : r - half - 1;
    const int bottom = i == 0 ? half : r - 1;
    const int selected = state.selected[static_cast<std::size_t>(i)];
    SystemListPanel(target, Rect{1, top, w / 2, bottom}, style, false, kDefaultListTitle, list,
                    selected);
    CompareDetailPanel(target, Rect{w / 2 + 1, top, w, bottom}, style,
                       better[static_cast<std::size_t>(i)], list, selected);
  }
  // Shown before the banner is written, because the frame was captured with the previous banner in
  // it and would bring that back.
  frame.Show(display);
  // The banner row is cleared first, so a shorter banner leaves nothing of a longer one.
  display.Fill(Rect{1, r / 2, w, r / 2}, kClearCell);
  display.WriteCentred(r / 2, CompareBanner(a, b), toolkit.colour(Role::kLabel));
}

void CompareSystems(toolkit::Toolkit& toolkit, const EntryList& list) {
  if (list.Count() == 0) return;
  toolkit::Display& display = toolkit.display();
  toolkit.HideCursor();
  display.Fill(display.bounds(), kClearCell);
  display.WritePadded(1, display.rows(), kCompareHint, display.columns(),
                      toolkit.colour(Role::kHint));
  // Must equal the `half` of DrawCompare, or the page step no longer fits the boxes.
  const int half = (display.rows() - 3) / 2;
  CompareState state;
  do {
    DrawCompare(toolkit, list, state);
  } while (CompareKey(state, toolkit.ReadKey(), list.Count(), half));
}

}  // namespace vx::screens
