/*
 * Runs the terminals between a FakeScreen and a FakeKeys. On the way out, text cells, attributes
 * and pixels are rendered into frames or UTF-8 rows and compared with known glyphs and colours. On
 * the way in, typed bytes become PC keys, wait while the sink is full, and are followed by one end
 * of input. The last test gives the host terminal a pipe as standard input.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_screen.h"
#include "pc/terminal/frame.h"
#include "pc/terminal/headless_terminal.h"
#include "pc/terminal/host_terminal.h"
#include "pc/terminal/key_parser.h"

namespace vx::pc {
namespace {

using test::FakeKeys;
using test::FakeScreen;

TEST(HeadlessTerminal, RendersTextCellsAsUtf8Rows) {
  for (int rows : {25, 43, 50}) {
    FakeScreen screen(80, rows);
    FakeKeys keys;
    screen.Write(0, 0, "\xC9\xCD\xBB Hello", 0x1F);
    // Five characters from column 75 fill the last row exactly to column 79.
    screen.Write(75, rows - 1, "\xB0\xB1\xB2\xDB\x18", 0x07);
    HeadlessTerminal terminal(screen, keys);
    const std::vector<std::string> snapshot = terminal.Snapshot();
    ASSERT_EQ(snapshot.size(), static_cast<std::size_t>(rows));
    // Rows are UTF-8, so substr counts bytes: three box characters of three bytes each and the six
    // of " Hello" make 15.
    EXPECT_EQ(snapshot[0].substr(0, 15), "\u2554\u2550\u2557 Hello");
    EXPECT_EQ(snapshot[1], std::string(80, ' '));
    EXPECT_EQ(snapshot.back(), std::string(75, ' ') + "\u2591\u2592\u2593\u2588\u2191");
  }
}

// The expected cell lists glyph, foreground, background, blink and underline, in that order.
struct AttributeCase {
  std::uint8_t attribute;
  bool blink_enabled;
  bool monochrome;
  FrameCell expected;
};

class Attributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(Attributes, ShowAsTheAdapterWould) {
  const AttributeCase& c = GetParam();
  FrameCell cell = CellOfAttribute('x', c.attribute, c.blink_enabled, c.monochrome);
  FrameCell expected = c.expected;
  // Set here for every case, so the table decides only about colours and flags.
  expected.glyph = U'x';
  EXPECT_EQ(cell, expected) << std::hex << int(c.attribute);
}

// In colour the low four bits are the foreground and the next three the background: 1Eh is 14 on
// 1. With blinking off the background takes all four upper bits, so F0h gives 15. In monochrome
// the numbers shrink to 0, 7 and 15, and 01h means 7 underlined.
INSTANTIATE_TEST_SUITE_P(
    Adapters, Attributes,
    ::testing::Values(
        AttributeCase{0x07, true, false, {U'x', 7, 0, false, false}},
        AttributeCase{0x1E, true, false, {U'x', 14, 1, false, false}},
        // Bit 7 blinks while blinking is on, and brightens the background when it is off.
        AttributeCase{0x8C, true, false, {U'x', 12, 0, true, false}},
        AttributeCase{0x9F, false, false, {U'x', 15, 9, false, false}},
        AttributeCase{0xF0, false, false, {U'x', 0, 15, false, false}},
        // Monochrome: underline, bright, reverse and invisible.
        AttributeCase{0x01, true, true, {U'x', 7, 0, false, true}},
        AttributeCase{0x09, true, true, {U'x', 15, 0, false, true}},
        AttributeCase{0x0F, true, true, {U'x', 15, 0, false, false}},
        AttributeCase{0x70, true, true, {U'x', 0, 7, false, false}},
        AttributeCase{0x00, true, true, {U'x', 0, 0, false, false}},
        AttributeCase{0x87, true, true, {U'x', 7, 0, true, false}}));

TEST(HeadlessTerminal, DrawsMode6PixelsAsBrailleScaledToTheGrid) {
  FakeScreen screen;
  FakeKeys keys;
  screen.SetGraphics();
  screen.Plot(0, 0);      // top left dot of cell (0, 0)
  screen.Plot(639, 199);  // bottom right dot of the last cell
  screen.Plot(319, 99);   // near the centre
  HeadlessTerminal terminal(screen, keys, 80, 25);
  const Frame frame = terminal.Render();
  ASSERT_EQ(frame.columns, 80);
  ASSERT_EQ(frame.rows, 25);
  // 640x200 on 160x100 dots: a dot is 4x2 pixels.
  EXPECT_EQ(frame.at(0, 0).glyph, U'\u2801');
  // A Braille glyph is U+2800 plus one bit per dot. Pixel (639, 199) is dot (159, 99), so cell
  // (79, 24), dot column 1, row 3, whose bit is 80h.
  EXPECT_EQ(frame.at(79, 24).glyph, U'\u2880');
  // Pixel (319, 99): dot (79, 49), cell (39, 12), dot column 1, row 1.
  EXPECT_EQ(frame.at(39, 12).glyph, U'\u2810');
  EXPECT_EQ(frame.at(1, 0).glyph, U' ');
  int lit = 0;
  for (const FrameCell& cell : frame.cells) lit += cell.glyph != U' ';
  // Three plotted pixels in three different cells: a larger count would mean stray dots.
  EXPECT_EQ(lit, 3);
  EXPECT_EQ(frame.at(0, 0).foreground, 15);
}

TEST(HeadlessTerminal, GraphicsOnALargeGridLoseNoPixel) {
  FakeScreen screen;
  FakeKeys keys;
  screen.SetGraphics();
  // The x values 0, 7 up to 637 are all different, so no two pixels coincide and 91 + 1 = 92 dots
  // are due.
  for (int x = 0; x < 640; x += 7) screen.Plot(x, (x * 3) % 200);
  HeadlessTerminal terminal(screen, keys, 320, 50);  // one dot per pixel
  const Frame frame = terminal.Render();
  int dots = 0;
  for (const FrameCell& cell : frame.cells) {
    // Blank cells hold a space and not U+2800, so they are skipped; subtracting 2800h from 20h
    // would wrap round and count bits that are no dots.
    if (cell.glyph != U' ') dots += __builtin_popcount(static_cast<unsigned>(cell.glyph - 0x2800));
  }
  EXPECT_EQ(dots, (639 / 7) + 1);
}

TEST(HeadlessTerminal, TypedBytesArriveAsPcKeys) {
  FakeScreen screen;
  FakeKeys keys;
  HeadlessTerminal terminal(screen, keys);
  terminal.Type("a\x1b[B\r");
  // An ESC that ends the typed bytes must come out as a key by itself: the keys are compared
  // before EndInput is called.
  terminal.Type("\x1b");
  EXPECT_EQ(keys.keys,
            (std::vector<std::uint16_t>{0x1E61, pc_key::kDown, pc_key::kEnter, pc_key::kEsc}));
  EXPECT_EQ(keys.ends, 0);
  terminal.EndInput();
  EXPECT_EQ(keys.ends, 1);
}

TEST(HeadlessTerminal, KeysWaitWhileTheBufferIsFullAndTheEndComesLast) {
  FakeScreen screen;
  FakeKeys keys;
  // The sink takes a and b and refuses c, so c and d wait in the terminal, and the end of input
  // waits behind them.
  keys.capacity = 2;
  HeadlessTerminal terminal(screen, keys);
  terminal.Type("abcd");
  terminal.EndInput();
  EXPECT_EQ(keys.keys.size(), 2u);
  EXPECT_EQ(terminal.waiting_keys(), 2u);
  EXPECT_EQ(keys.ends, 0) << "the end must not overtake waiting keys";
  // Making room tells the terminal nothing; it is Deliver that offers the waiting keys again, in
  // their order.
  keys.keys.clear();
  terminal.Deliver();
  EXPECT_EQ(keys.keys, (std::vector<std::uint16_t>{0x2E63, 0x2064}));
  EXPECT_EQ(keys.ends, 1);
  terminal.Deliver();
  EXPECT_EQ(keys.ends, 1) << "told once";
}

TEST(Frame, CursorOutsideTheScreenIsNotShown) {
  FakeScreen screen;
  screen.cursor_ = {true, 79, 24};
  EXPECT_TRUE(RenderText(screen).cursor.visible);
  // Columns count from 0, so 79 is the last one on the screen and 80 the first beyond it.
  screen.cursor_ = {true, 80, 3};
  EXPECT_FALSE(RenderText(screen).cursor.visible);
}

TEST(HostTerminal, TooSmallMessageNamesBothSizes) {
  EXPECT_EQ(TooSmallMessage(80, 25, 70, 20),
            "The PC's screen needs a terminal of at least 80x25 characters; this one has 70x20. "
            "Please make it larger.");
}

// Standard input from a pipe: its bytes are keys and its end is the end of input. Runs only
// where standard output is not a terminal, as under ctest.
TEST(HostTerminal, PipedInputBecomesKeysThenTheEnd) {
  if (isatty(STDOUT_FILENO) == 1) GTEST_SKIP() << "standard output is a terminal";
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // Kept so that standard input can be put back for tests that run later in this process.
  const int saved_stdin = dup(STDIN_FILENO);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(dup2(pipe_ends[0], STDIN_FILENO), STDIN_FILENO);
  close(pipe_ends[0]);
  const std::string bytes = "y\x1b[A\n";
  ASSERT_EQ(write(pipe_ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // As long as a write end is open, a reader of the emptied pipe sees no end of file, and
  // input_ended() could not become true.
  close(pipe_ends[1]);
  {
    // This block makes the terminal go away before standard input is restored beneath it.
    FakeScreen screen;
    FakeKeys keys;
    auto terminal = OpenHostTerminal(screen, keys);
    EXPECT_FALSE(terminal->drawing());
    // The bound turns an end of input that is never noticed into a failure instead of a hang.
    for (int i = 0; i < 100 && !terminal->input_ended(); ++i) terminal->Pump(10);
    EXPECT_TRUE(terminal->input_ended());
    EXPECT_EQ(keys.keys, (std::vector<std::uint16_t>{0x1579, pc_key::kUp, pc_key::kEnter}));
    EXPECT_EQ(keys.ends, 1);
  }
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);
}

}  // namespace
}  // namespace vx::pc
