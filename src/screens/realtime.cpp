/*
 * Measures the running machine again and again and shows the database entry closest to it. Each
 * pass of RealtimeScreen fills the same live entry, has FindMatch turn it into an index and passes
 * both to DrawRealtime, so the measurement must come first. The live entry is only compared with
 * the collection, not added to it.
 */
#include "screens/realtime.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "screens/panels.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace vx::screens {

namespace {
using database::SystemEntry;
using toolkit::FrameStyle;
using toolkit::Rect;
}  // namespace

std::int32_t TimingDistance(const SystemEntry& a, const SystemEntry& b) {
  auto diff = [](std::uint16_t x, std::uint16_t y) { return std::abs(std::int32_t{x} - y); };
  // Timings of 16 bits keep the sum within 5 * 65535, the value FindMatch starts its search from.
  return diff(a.usecMemTest, b.usecMemTest) + diff(a.usecMemEA, b.usecMemEA) +
         diff(a.usecOpcodes, b.usecOpcodes) + diff(a.usecVidMem, b.usecVidMem) +
         diff(a.usec3DGames, b.usec3DGames);
}

int FindMatch(const database::Systems& systems, const SystemEntry& live,
              std::uint8_t search_distance) {
  const int count = systems.Count();
  const database::SearchResult search = systems.SearchEntry(live);
  if (search.found) return search.index;
  const int position = search.index;
  // `position` is where `live` would be inserted and may equal the count. At position 10 of 12
  // entries, a distance of 3 searches 7 to 11. The subtraction is done in int, so it can go below
  // 0 before the max.
  const int lo = std::max(position - search_distance, 0);
  const int hi = std::min(position + search_distance, count - 1);
  std::int32_t best = kMaxTimingDistance;
  int best_index = position;
  for (int i = lo; i <= hi; ++i) {
    const std::int32_t distance = TimingDistance(live, systems.At(i));
    if (distance < best) {
      best = distance;
      best_index = i;
    }
  }
  // With no neighbours searched (distance 0, faster than every entry) the fastest is nearest.
  return std::clamp(best_index, 0, std::max(count - 1, 0));
}

void DrawRealtime(toolkit::Toolkit& toolkit, const database::Systems& systems,
                  const SystemEntry& live, int current) {
  toolkit::Display& display = toolkit.display();
  const int width = display.columns();
  const int r = display.rows();
  toolkit::Screen frame = toolkit::Screen::Capture(display);
  const PanelTarget target{frame, toolkit.colours()};
  toolkit::View current_inside =
      DrawPanelBox(target, Rect{1, 1, width, 4}, FrameStyle::kBlank, kCurrentSystemTitle);
  TimingHeader({current_inside, toolkit.colours()}, live);
  // On 25 rows this box covers rows 5 to 9 and lists three names, the match between its
  // neighbours; a taller display enlarges only this box.
  SystemListPanel(target, Rect{1, 5, width, r - 16}, FrameStyle::kBlank, true, kMatchListTitle,
                  systems, current);
  SystemDetailPanel(target, Rect{1, r - 15, width, r - 1}, FrameStyle::kDouble, kMatchDetailTitle,
                    systems, current);
  frame.Show(display);
}

void RealtimeScreen(toolkit::Toolkit& toolkit, database::Database& database,
                    std::uint8_t search_distance, const MeasureLive& measure) {
  const database::Systems& systems = database.systems();
  toolkit::Display& display = toolkit.display();
  toolkit.HideCursor();
  display.WritePadded(1, display.rows(), kRealtimeHint, display.columns(),
                      toolkit.colour(toolkit::Role::kHint));
  // Made by the screen and never committed; it goes when the screen does.
  const std::unique_ptr<SystemEntry> live = database.NewDefaultEntry();
  for (;;) {
    measure(*live);
    DrawRealtime(toolkit, systems, *live, FindMatch(systems, *live, search_distance));
    // Ready is asked first so that ReadKey does not hold up the passes. At most one key is taken
    // per pass, so an ESC queued behind other keys waits for them.
    if (toolkit.keys().Ready() && toolkit.ReadKey() == toolkit::kKeyEsc) return;
  }
}

}  // namespace vx::screens
