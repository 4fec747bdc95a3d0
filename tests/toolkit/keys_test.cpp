/*
 * Checks how raw BIOS keystroke words become the toolkit's key codes, how Alt codes and letters
 * convert into each other, and how two key sources hand out keys. The BIOS source runs against a
 * handler that plays interrupt 16h over a local queue, while the scripted source needs no
 * platform.
 */
#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include <deque>

#include "support/fake_platform.h"

namespace vx::toolkit {
namespace {

struct KeystrokeCase {
  std::uint16_t keystroke;
  Key key;
};

class BiosKeystrokes : public ::testing::TestWithParam<KeystrokeCase> {};

TEST_P(BiosKeystrokes, BecomeKeyCodes) {
  EXPECT_EQ(FromBiosKeystroke(GetParam().keystroke), GetParam().key);
}

// The high byte is the scan code, the low byte the character: 0x1E61 gives 'a' (0x61), while
// 0x1800 has no character and gives kExtended + 0x18. With 0xE0 in the low byte the scan code
// decides: 0x48E0 is an arrow, 0x00E0 a character.
INSTANTIATE_TEST_SUITE_P(
    Keys, BiosKeystrokes,
    ::testing::Values(KeystrokeCase{0x1E61, 'a'}, KeystrokeCase{0x011B, kKeyEsc},
                      KeystrokeCase{0x1C0D, kKeyEnter}, KeystrokeCase{0x0F09, kKeyTab},
                      KeystrokeCase{0x0F00, kKeyShiftTab}, KeystrokeCase{0x4800, kKeyUp},
                      KeystrokeCase{0x48E0, kKeyUp},  // the grey arrow of an enhanced keyboard
                      KeystrokeCase{0x5300, kKeyDelete}, KeystrokeCase{0x3B00, kKeyF1},
                      KeystrokeCase{0x8600, kKeyF12}, KeystrokeCase{0x1800, kExtended + 0x18},
                      KeystrokeCase{0x00E0, 0xE0},  // a typed alpha character
                      KeystrokeCase{0x0E08, kKeyBackspace}));

TEST(AltKeys, MapLettersBothWays) {
  EXPECT_EQ(AltKey('o'), kExtended + 0x18);
  EXPECT_EQ(AltKey('C'), kExtended + 0x2E);
  EXPECT_EQ(AltKey('1'), std::nullopt);
  EXPECT_EQ(AltLetter(kExtended + 0x2E), 'C');
  EXPECT_EQ(AltLetter(kKeyUp), std::nullopt);
  for (char letter = 'A'; letter <= 'Z'; ++letter) EXPECT_EQ(AltLetter(*AltKey(letter)), letter);
}

TEST(BiosKeySource, ReadsAndPeeksThroughInt16) {
  testing::FakePlatform platform;
  std::deque<std::uint16_t> buffer = {0x4800, 0x1E61};
  platform.OnInterrupt(0x16, [&](Registers& r) {
    // Function 1 reports through the zero flag and leaves the queue alone; function 0 takes the
    // front word off.
    if (r.ah() == 0x01) {
      r.zero = buffer.empty();
      if (!buffer.empty()) r.ax = buffer.front();
    } else if (r.ah() == 0x00 && !buffer.empty()) {
      r.ax = buffer.front();
      buffer.pop_front();
    }
  });
  BiosKeySource keys(platform);
  EXPECT_TRUE(keys.Ready());
  EXPECT_TRUE(keys.Ready());  // looking leaves the key
  EXPECT_EQ(keys.Read(), kKeyUp);
  EXPECT_EQ(keys.Read(), 'a');
  EXPECT_FALSE(keys.Ready());
}

TEST(ScriptedKeySource, AnswersEscWhenUsedUp) {
  ScriptedKeySource keys{'x'};
  keys.Type("ab");
  EXPECT_EQ(keys.Read(), 'x');
  EXPECT_EQ(keys.Read(), 'a');
  EXPECT_EQ(keys.Read(), 'b');
  EXPECT_FALSE(keys.ran_dry());
  // Taking 'b', the last scripted key, does not set ran_dry; this further read does.
  EXPECT_EQ(keys.Read(), kKeyEsc);
  EXPECT_TRUE(keys.ran_dry());
}

}  // namespace
}  // namespace vx::toolkit
