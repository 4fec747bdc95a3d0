// The compare screen: two entries one above the other, each half with its own name-ordered
// list and a compact detail panel, the verdict between them and, on each side, the values in
// which that side is better.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/system_entry.h"
#include "screens/entry_list.h"
#include "screens/panels.h"
#include "toolkit/toolkit.h"

namespace vx::screens {

inline constexpr std::string_view kCompareDetailTitle = "System Details:";
inline constexpr std::string_view kCompareHint =
    "Use TAB to switch between system lists. Browse either list using movement keys.";

// Bits of a better mask.
enum BetterBit : std::uint8_t {
  kBetterScore = 1,
  kBetterMemTest = 2,
  kBetterMemEA = 4,
  kBetterOpcodes = 8,
  kBetterVidMem = 16,
  kBetter3DGames = 32,
  kBetterTotal = 64,
};

// The measurements in which `side` beats `other`; equal values mark neither.
std::uint8_t BetterMask(const database::SystemEntry& side, const database::SystemEntry& other);

// The verdict for the upper entry `a` and the lower `b`: "Same", or the speed ratio between
// arrows that point at the faster one.
std::string CompareBanner(const database::SystemEntry& a, const database::SystemEntry& b);

void CompareDetailPanel(const PanelTarget& target, toolkit::Rect box, toolkit::FrameStyle style,
                        std::uint8_t better, const EntryList& list, int index);

// The selections of the two halves and which of them the keys move.
struct CompareState {
  std::array<int, 2> selected = {0, 0};
  int active = 0;
};

// What a key does to the state; false for ESC, which leaves.
bool CompareKey(CompareState& state, int key, int count, int half);

void DrawCompare(toolkit::Toolkit& toolkit, const EntryList& list, const CompareState& state);

// Runs until ESC on a collection of at least one entry; nothing in it changes.
void CompareSystems(toolkit::Toolkit& toolkit, const EntryList& list);

}  // namespace vx::screens
