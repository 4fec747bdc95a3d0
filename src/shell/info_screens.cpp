/*
 * Draws the introduction, the setup box and the about box, each staying up until the user
 * dismisses it. The introduction is markup painted straight onto the display by WriteMarkedText;
 * the other two build a list of lines and leave layout and keys to the toolkit's message box. The
 * line builders are separate from the functions that show them, and AboutLines works from plain
 * figures, so it needs neither a platform nor a database.
 */
#include "shell/info_screens.h"

#include "base/numbers.h"
#include "shell/startup.h"
#include "toolkit/message_box.h"
#include "toolkit/window.h"

namespace vx::shell {

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const would otherwise be private to its source file. The closing "$" ends the drawing, so text
// added after it would not show.
const std::string_view kIntroductionText =
    "~VELOXTAR~ is a DOS 16-bit real-mode benchmarking and profiling utility. It helps "
    "vintage PC gaming enthusiasts find the best machine speed for a particular game, "
    "whether that game runs in an emulator or on real vintage hardware. Because it measures "
    "continuously, ~VELOXTAR~ is well suited to \"dialing\" the speed of an emulator (DOSBox, "
    "for example) in realtime until it matches a particular system.\r\n"
    "\r\n"
    "~VELOXTAR~ profiles your system, records a synthetic benchmark score into its database, "
    "compares that score with the other systems in the database and shows you the closest "
    "ones. It can also compare any two systems against each other. With its source code "
    "published, the database can help emulator authors check their emulation against real "
    "hardware.\r\n"
    "\r\n"
    "The best way to understand ~VELOXTAR~ is to play with it. If you profile several vintage "
    "systems, please send your DATABASE.INI file to the maker, so that your systems can be "
    "included in the next release.$";

namespace {

constexpr int kTextLeft = 3;
constexpr int kTextTop = 4;
constexpr int kWrapColumn = 72;
constexpr int kOk = 1;

std::vector<toolkit::Button> OkButton() { return {{std::string(kOkButton), kOk}}; }

}  // namespace

// Walks the text once, keeping a column, a row and the current attribute. CR and LF act
// separately, as on a printer: LF alone keeps the column, and CR alone goes back over the same
// row. The marks "~" and "$" cannot be shown as characters.
void WriteMarkedText(toolkit::Surface& surface, std::string_view text, int left, int top,
                     int wrap_column, int bottom, std::uint8_t body_attribute,
                     std::uint8_t emphasis_attribute) {
  int column = left;
  int row = top;
  std::uint8_t attribute = body_attribute;
  for (const char c : text) {
    if (c == '$') break;
    switch (c) {
      case '\r':
        column = left;
        break;
      case '\n':
        ++row;
        break;
      case '~':
        // Emphasis carries on over line ends and wraps until the next "~", so a missing partner
        // would leave the rest of the text emphasised.
        attribute = attribute == body_attribute ? emphasis_attribute : body_attribute;
        break;
      default:
        // Below the bottom row the drawing stops but the counting goes on, which is harmless as
        // rows only grow.
        if (row <= bottom) surface.Put(column, row, {static_cast<std::uint8_t>(c), attribute});
        ++column;
        // Wrapping happens only after a blank, so words are never split. With a wrap column of 72,
        // a blank at 71 moves on to 72 and stays on the row, while one at 72 moves on to 73 and
        // wraps. A word begun before the limit runs on past it, so the surface needs spare columns
        // to the right.
        if (c == ' ' && column > wrap_column) {
          column = left;
          ++row;
        }
        break;
    }
  }
}

void ShowIntroduction(toolkit::Toolkit& toolkit) {
  toolkit::Display& display = toolkit.display();
  toolkit::WindowLook look;
  look.shadow = false;
  // The window covers the whole display and must stay in scope until the key has been read.
  toolkit::Window window(toolkit, display.bounds(), toolkit::FrameStyle::kDouble,
                         kIntroductionTitle, look);
  const std::uint8_t body = toolkit.colour(toolkit::Role::kBody);
  const std::uint8_t emphasis = toolkit.colour(toolkit::Role::kEmphasis);
  // The text goes to the display and not through the window, so its column and row are screen
  // positions. Stopping one row short keeps the last row free for the dismiss text.
  WriteMarkedText(display, kIntroductionText, kTextLeft, kTextTop, kWrapColumn, display.rows() - 1,
                  body, emphasis);
  const int width = static_cast<int>(kDismissText.size());
  // Columns count from 1. The 24 characters on an 80-column screen start at (80 - 24) / 2 + 1 =
  // 29, leaving 28 columns free on either side; a screen too narrow for the text starts it at
  // column 1.
  const int column = display.columns() > width ? (display.columns() - width) / 2 + 1 : 1;
  display.WriteText(column, display.rows(), kDismissText, emphasis);
  toolkit.HideCursor();
  // Which key was pressed does not matter, so the result is dropped.
  toolkit.ReadKey();
}

std::vector<std::string> SetupLines() {
  std::vector<std::string> lines = {"User settings are controlled via command-line switches."};
  // The switches come from the shared kHelpLines, so a line added there shows up here without a
  // change.
  for (const std::string_view line : kHelpLines) lines.emplace_back(line);
  lines.emplace_back();
  return lines;
}

void ShowSetup(toolkit::Toolkit& toolkit) {
  // The longest switch line needs the screen's full width to stay on one row.
  toolkit::MessageBoxLook look;
  look.shadow = false;
  toolkit::RunMessageBox(toolkit, kSetupTitle, SetupLines(), OkButton(), look);
}

std::vector<std::string> AboutLines(const MemoryFigures& figures) {
  std::vector<std::string> lines = {
      "",
      " The Kestrel PC Benchmark ",
      " Version 0.38h, 20180130",
      " Written by the VELOXTAR developers",
      " ",
      " Portions of this program written or inspired by:",
      "   the classic PC hardware reference manuals and their authors",
      "   the designers of the 8253 precision timing technique",
      "   researchers of processor identification without CPUID",
      "   the people who documented video adapter detection",
      "   the authors of the text-mode object toolkit",
      "   everyone who sent in a DATABASE.INI",
      " ",
      " Many thanks to the vintage computer community for testing and data:",
      "   https://forum.example.org/vintage-computing",
      "",
  };
  // The test also protects the division by the count below, and makes the cast to unsigned keep
  // the value.
  if (figures.count > 0) {
    const auto count = static_cast<std::uint32_t>(figures.count);
    // The average entry size is kept in 16 bits; a zero average would divide by zero.
    std::uint16_t average = static_cast<std::uint16_t>(figures.footprint_bytes / count);
    if (average == 0) average = 1;
    // With 10 entries taking 2000 bytes the average is 200; 100000 free bytes then give room for
    // 500 more, shown as "RAM holds ~510".
    const std::uint32_t room = figures.free_bytes / average;
    lines.push_back(" Systems loaded: " + FormatDecimal(figures.count) + " (RAM holds ~" +
                    FormatDecimal(std::int64_t{room} + count) + ", room for ~" +
                    FormatDecimal(std::int64_t{room}) + " more)");
  }
  // Whole kilobytes are shown, rounded down, so 1023 free bytes read as 0 KB.
  lines.push_back("    Memory free: " + FormatDecimal(std::int64_t{figures.free_bytes / 1024}) +
                  " KB (largest: " + FormatDecimal(std::int64_t{figures.largest_bytes / 1024}) +
                  " KB)");
  lines.emplace_back(" ");
  return lines;
}

void ShowAbout(toolkit::Toolkit& toolkit, const database::Systems& systems) {
  Platform& platform = toolkit.platform();
  MemoryFigures figures;
  figures.count = systems.Count();
  figures.footprint_bytes = database::CollectionFootprint(systems);
  // The heap is measured before the lines and the box are built, so the figures do not count what
  // these take.
  figures.free_bytes = platform.HeapTotalFree();
  figures.largest_bytes = platform.HeapLargestFree();
  toolkit::RunMessageBox(toolkit, kAboutTitle, AboutLines(figures), OkButton());
}

}  // namespace vx::shell
