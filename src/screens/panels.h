// The framed panels the database screens are made of: a list of machine names with the
// current entry highlighted, the details of one entry, and the timing header (the Score, the
// five test times and their total) shared by the details and the realtime screen. Panels hold
// no state; they draw on any surface, usually a screen composed off the display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database/system_entry.h"
#include "screens/entry_list.h"
#include "toolkit/colours.h"
#include "toolkit/surface.h"
#include "toolkit/window.h"

namespace vx::screens {

inline constexpr std::string_view kDefaultListTitle = "System List";
// Character 230 of the PC character set.
inline constexpr char kMicroSign = '\xE6';

// What a panel draws with: the surface and the colour roles.
struct PanelTarget {
  toolkit::Surface& surface;
  const toolkit::ColourScheme& colours;
  std::uint8_t colour(toolkit::Role role) const { return colours[role]; }
};

// A timing value as the panels write it: the number, a blank, the micro sign and "sec".
std::string MicrosecondsText(std::uint32_t microseconds);

// The first entry the list shows so that `selected` sits in its middle row where it can;
// `n` is the inner height less one.
int FirstListed(int selected, int count, int n);

// The selection of a list after a movement key (Up, Down, PgUp and PgDn by `page`, Home,
// End), kept within the list; other keys leave it.
int MoveSelection(int selected, int key, int count, int page);

void SystemListPanel(const PanelTarget& target, toolkit::Rect box, toolkit::FrameStyle style,
                     bool centred, std::string_view title, const EntryList& list, int selected);

// Inner rows 1 and 2 of a panel whose inside is `inside`.
void TimingHeader(const PanelTarget& inside, const database::SystemEntry& entry);

// "CPU:" with the processor and its clock; "Video Adapter:" with the system and the adapter.
void CpuLine(const PanelTarget& inside, int row, const database::SystemEntry& entry,
             toolkit::Role label, toolkit::Role value);
void VideoLine(const PanelTarget& inside, int row, const database::SystemEntry& entry,
               toolkit::Role label, toolkit::Role value);

void SystemDetailPanel(const PanelTarget& target, toolkit::Rect box, toolkit::FrameStyle style,
                       std::string_view title, const EntryList& list, int index);

// A long text over several rows, each at most width - 1 characters, broken at blanks; a
// stretch without a blank ends the text after its first width - 2 characters.
void WrapText(const PanelTarget& inside, int column, int row, int width, std::string_view text,
              std::uint8_t attribute);

// The frame and title of a panel, its inside blank in the normal text colour; returns the
// inside as a target of its own.
toolkit::View DrawPanelBox(const PanelTarget& target, toolkit::Rect box, toolkit::FrameStyle style,
                           std::string_view title);

}  // namespace vx::screens
