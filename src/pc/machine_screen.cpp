/*
 * Turns the active video adapter's state and video memory into text cells, pixels and a cursor for
 * the host terminal, and passes the terminal's keys to the machine. The adapter's state is fetched
 * anew for each screen query, so a switch of adapters shows at the next call. Only change_counter
 * keeps anything between calls: the last layout and a count that a reader can compare to decide
 * whether to redraw. It also clears the memory's dirty marks, so two screens on one machine would
 * take each other's writes.
 */
#include "pc/machine_screen.h"

#include <algorithm>
#include <cstdio>

#include "pc/terminal/key_parser.h"

namespace vx::pc {

// Memory bytes are left out because change_counter learns of them from the dirty marks. A new
// ScreenState field that affects the picture must be added here, or a change to it alone goes
// unnoticed.
bool MachineScreen::Layout::operator==(const Layout& other) const {
  const ScreenState& a = state;
  const ScreenState& b = other.state;
  return adapter == other.adapter && a.kind == b.kind && a.mode == b.mode &&
         a.columns == b.columns && a.rows == b.rows && a.page_start == b.page_start &&
         a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column &&
         a.cursor_on_screen == b.cursor_on_screen && a.cursor == b.cursor && a.blink == b.blink &&
         a.monochrome == b.monochrome && a.video_enabled == b.video_enabled && a.window == b.window;
}

ScreenState MachineScreen::State() {
  VideoAdapter* adapter = machine_.ActiveAdapter();
  // Without an active adapter callers get a default ScreenState, so they need no null check.
  return adapter ? adapter->State() : ScreenState{};
}

ScreenMode MachineScreen::mode() {
  return State().kind == ScreenKind::kCga640x200 ? ScreenMode::kCgaGraphics : ScreenMode::kText;
}

int MachineScreen::columns() { return State().columns; }
int MachineScreen::rows() { return State().rows; }

void MachineScreen::ReadText(std::span<TextCell> cells) {
  const ScreenState state = State();
  const std::span<const std::uint8_t> memory = machine_.VideoMemory();
  // Leaves the caller's cells as they were, and keeps the modulo below from dividing by zero.
  if (memory.empty()) return;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Character and attribute alternate, and both wrap at the end of video memory. With 4000h
    // bytes and a page start of 3FFEh, cell 0 comes from 3FFEh and 3FFFh, cell 1 from 0 and 1.
    const std::size_t at = (state.page_start + i * 2) % memory.size();
    cells[i] = {memory[at], memory[(at + 1) % memory.size()]};
  }
}

void MachineScreen::ReadPixels(std::span<std::uint8_t> rows) {
  // Cleared first, so that other modes, and rows the memory is too short to fill, come out dark.
  std::fill(rows.begin(), rows.end(), std::uint8_t{0});
  if (State().kind != ScreenKind::kCga640x200) return;
  const std::span<const std::uint8_t> memory = machine_.VideoMemory();
  constexpr std::size_t kRowBytes = kPixelWidth / 8;
  constexpr std::size_t kOddLines = 0x2000;
  for (std::size_t y = 0; y < kPixelHeight && (y + 1) * kRowBytes <= rows.size(); ++y) {
    const std::size_t from = (y & 1) * kOddLines + (y >> 1) * kRowBytes;
    for (std::size_t x = 0; x < kRowBytes && from + x < memory.size(); ++x) {
      rows[y * kRowBytes + x] = memory[from + x];
    }
  }
}

CursorState MachineScreen::cursor() {
  const ScreenState state = State();
  return {state.cursor.visible && state.cursor_on_screen, state.cursor_column, state.cursor_row};
}

bool MachineScreen::blink_enabled() { return State().blink; }
bool MachineScreen::monochrome() { return State().monochrome; }

std::uint64_t MachineScreen::change_counter() {
  const VideoAdapter* adapter = machine_.ActiveAdapter();
  const Layout now{adapter, adapter ? adapter->State() : ScreenState{}};
  const VideoMemoryWindow window = now.state.window;
  // Take the marks every time, so that a write is reported once.
  const bool written =
      machine_.memory().TakeDirty(std::uint32_t(window.segment) << 4, window.decoded_bytes);
  // The first call counts even if the layout equals the default one, so the counter is at least 1
  // once asked.
  if (!seen_ || written || !(now == last_)) {
    seen_ = true;
    last_ = now;
    ++counter_;
  }
  return counter_;
}

std::string MachineScreen::title() {
  std::string name;
  // A profile's name is shown as text, never as control codes for the terminal.
  for (const char c : machine_.profile().name) {
    // Bytes from 80h up are dropped whether char is signed (they are negative) or not (they exceed
    // 7Eh).
    if (c >= 0x20 && c < 0x7F) name.push_back(c);
  }
  char clock[32];
  std::snprintf(clock, sizeof clock, "%.2f MHz",
                static_cast<double>(machine_.processor_clock_hz()) / 1e6);
  return "VELOXTAR: " + name + " at " + clock;
}

bool MachineKeys::PushKey(std::uint16_t key) {
  switch (key) {
    case pc_key::kCtrlF11:
    case pc_key::kAltMinus:
      machine_.DialClock(-1);
      return true;
    case pc_key::kCtrlF12:
    case pc_key::kAltEquals:
      machine_.DialClock(1);
      return true;
    default:
      // Only here can the result be false: it is the keyboard's own answer, while the dial keys
      // count as taken.
      return machine_.keyboard().Push({key});
  }
}

}  // namespace vx::pc
