/*
 * Feeds raw terminal bytes to KeyParser and compares the PC key codes that come out. A code has
 * the scan code in its high byte and the character in its low byte, so 'a' is 1E61h. Feed returns
 * the keys that are complete and holds back an unfinished sequence, and Flush settles the
 * remainder, as a key or by dropping it. The table runs both calls for each case; the tests at the
 * end look at what happens between calls.
 */
#include "pc/terminal/key_parser.h"

#include <gtest/gtest.h>

namespace vx::pc {
namespace {

struct ParseCase {
  const char* name;
  // A std::string with an explicit length can carry a zero byte, as NulIgnored needs; a plain
  // literal would end there.
  std::string bytes;
  std::vector<std::uint16_t> keys;
};

class HostBytes : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HostBytes, BecomePcKeys) {
  KeyParser parser;
  std::vector<std::uint16_t> keys = parser.Feed(GetParam().bytes);
  // A lone ESC may still be the start of a sequence, so Feed holds it and only Flush makes it the
  // Esc key. Appending the flushed keys keeps them in typing order.
  const std::vector<std::uint16_t> flushed = parser.Flush();
  keys.insert(keys.end(), flushed.begin(), flushed.end());
  EXPECT_EQ(keys, GetParam().keys);
}

using namespace pc_key;

// Some literals are split because a hex escape swallows every hex digit after it: "\x1bC" would be
// one oversized value. Ctrl+Up (1;5A) is plain Up and 23;2~ plain F11, while 23;5~ has a code of
// its own. Unknown and overlong sequences are consumed through their final byte, so the letter
// behind them still counts. Characters beyond ASCII get scan code 0: C3 A9 is U+00E9 and becomes
// 0082h.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HostBytes,
    ::testing::Values(
        ParseCase{"Letters", "aZ", {0x1E61, 0x2C5A}}, ParseCase{"Digits", "10", {0x0231, 0x0B30}},
        ParseCase{"Symbols", " ~?", {0x3920, 0x297E, 0x353F}}, ParseCase{"Enter", "\r", {kEnter}},
        ParseCase{"LineFeedIsEnter", "\n", {kEnter}}, ParseCase{"CrLfIsOneEnter", "\r\n", {kEnter}},
        ParseCase{"TwoLineFeedsAreTwo", "\n\n", {kEnter, kEnter}}, ParseCase{"Tab", "\t", {kTab}},
        ParseCase{"BackspaceDel", "\x7f", {kBackspace}},
        ParseCase{"BackspaceCtrlH", "\x08", {kBackspace}}, ParseCase{"CtrlC", "\x03", {0x2E03}},
        ParseCase{"LoneEsc", "\x1b", {kEsc}}, ParseCase{"EscEsc", "\x1b\x1b", {kEsc, kEsc}},
        ParseCase{"Up", "\x1b[A", {kUp}}, ParseCase{"Down", "\x1b[B", {kDown}},
        ParseCase{"Right", "\x1b[C", {kRight}}, ParseCase{"Left", "\x1b[D", {kLeft}},
        ParseCase{"ApplicationUp", "\x1bOA", {kUp}},
        ParseCase{"HomeEnd", "\x1b[H\x1b[F", {kHome, kEnd}},
        ParseCase{"ApplicationHomeEnd", "\x1bOH\x1bOF", {kHome, kEnd}},
        ParseCase{"VtHomeEnd", "\x1b[1~\x1b[4~", {kHome, kEnd}},
        ParseCase{"RxvtHomeEnd", "\x1b[7~\x1b[8~", {kHome, kEnd}},
        ParseCase{"InsertDelete", "\x1b[2~\x1b[3~", {kInsert, kDelete}},
        ParseCase{"PageUpDown", "\x1b[5~\x1b[6~", {kPgUp, kPgDn}},
        ParseCase{"ShiftTab", "\x1b[Z", {kShiftTab}},
        ParseCase{"F1ToF4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
        ParseCase{"F1ToF5Vt", "\x1b[11~\x1b[15~", {0x3B00, 0x3F00}},
        ParseCase{"F6ToF10", "\x1b[17~\x1b[21~", {0x4000, 0x4400}},
        ParseCase{"F11F12", "\x1b[23~\x1b[24~", {kF11, kF12}},
        ParseCase{"LinuxConsoleF1", "\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
        ParseCase{"ModifiedArrow", "\x1b[1;5A", {kUp}}, ParseCase{"AltLetter", "\x1bo", {0x1800}},
        ParseCase{"AltUpperLetter",
                  "\x1b"
                  "C",
                  {0x2E00}},
        ParseCase{"AltDigit",
                  "\x1b"
                  "1",
                  {0x7800}},
        ParseCase{"EscThenSymbol", "\x1b,", {kEsc, 0x332C}},
        ParseCase{"AltMinusAndEquals", "\x1b-\x1b=\x1b+", {kAltMinus, kAltEquals, kAltEquals}},
        ParseCase{"CtrlF11F12", "\x1b[23;5~\x1b[24;5~", {kCtrlF11, kCtrlF12}},
        ParseCase{"RxvtCtrlF11F12", "\x1b[23^\x1b[24^", {kCtrlF11, kCtrlF12}},
        ParseCase{"ShiftF11IsF11", "\x1b[23;2~", {kF11}},
        ParseCase{"UnknownSequenceDropped", "\x1b[99~x", {0x2D78}},
        ParseCase{"UnknownFinalDropped", "\x1b[5Xy", {0x1579}},
        ParseCase{"OverlongSequenceDropped", "\x1b[11111111111111111111111111~z", {0x2C7A}},
        ParseCase{"Utf8InCodePage", "\xc3\xa9\xe2\x96\x91", {0x0082, 0x00B0}},
        ParseCase{"Utf8NotInCodePage",
                  "\xe2\x82\xac"
                  "a",
                  {0x1E61}},
        ParseCase{"BrokenUtf8",
                  "\xc3"
                  "a",
                  {0x1E61}},
        ParseCase{"StrayContinuation",
                  "\x80"
                  "a",
                  {0x1E61}},
        ParseCase{"NulIgnored", std::string("\0a", 2), {0x1E61}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(KeyParser, ASequenceSplitAcrossReadsStillParses) {
  KeyParser parser;
  EXPECT_TRUE(parser.Feed("\x1b").empty());
  // While bytes are held back pending() is true, and it must fall once the final A completes the
  // sequence.
  EXPECT_TRUE(parser.pending());
  EXPECT_TRUE(parser.Feed("[").empty());
  EXPECT_EQ(parser.Feed("A"), std::vector<std::uint16_t>{pc_key::kUp});
  EXPECT_FALSE(parser.pending());
  // A UTF-8 character can be split as well: E2 95 94 is U+2554, character C9h of the code page.
  EXPECT_TRUE(parser.Feed("\xe2\x95").empty());
  EXPECT_EQ(parser.Feed("\x94"), std::vector<std::uint16_t>{0x00C9});
}

// Unlike a lone ESC, a sequence begun with ESC [ yields no key when flushed. The b that follows
// shows that nothing of it remains: a leftover state would have swallowed that letter or read it
// as a final byte.
TEST(KeyParser, FlushDropsHalfASequence) {
  KeyParser parser;
  parser.Feed("\x1b[1");
  EXPECT_TRUE(parser.Flush().empty());
  EXPECT_EQ(parser.Feed("b"), std::vector<std::uint16_t>{0x3062});
}

}  // namespace
}  // namespace vx::pc
