/*
 * Exercises the keyboard queue: keys go in through Push and come out through Pop oldest first,
 * each packing a scan code in the high byte and a character in the low byte. A full or ended queue
 * refuses new keys, and an empty one calls the refill callback, which may push a key or end the
 * input.
 */
#include "pc/devices/keyboard.h"

#include <gtest/gtest.h>

namespace vx::pc {
namespace {

TEST(KeyboardTest, KeysComeOutInOrderWithScanAndAscii) {
  Keyboard keyboard;
  EXPECT_FALSE(keyboard.HasKey());
  EXPECT_TRUE(keyboard.Push(PcKey::Of(0x1E, 'a')));
  EXPECT_TRUE(keyboard.Push(PcKey::Of(0x48, 0xE0)));  // grey cursor up
  // 'a' is 0x61, so the packed word is 0x1E61. Peek leaves the key queued, hence the size of 2.
  ASSERT_EQ(keyboard.Peek(), PcKey{0x1E61});
  EXPECT_EQ(keyboard.size(), 2u);
  const auto first = keyboard.Pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->scan(), 0x1E);
  EXPECT_EQ(first->ascii(), 'a');
  EXPECT_FALSE(first->extended());
  const auto second = keyboard.Pop();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->extended());
  EXPECT_FALSE(keyboard.Pop());
}

TEST(KeyboardTest, FullQueueDropsAndSaysSo) {
  Keyboard keyboard;
  for (std::size_t i = 0; i < Keyboard::kCapacity; ++i) {
    ASSERT_TRUE(keyboard.Push(PcKey::Of(0x39, ' ')));
  }
  EXPECT_FALSE(keyboard.Push(PcKey::Of(0x1C, '\r')));
  EXPECT_EQ(keyboard.size(), Keyboard::kCapacity);
}

TEST(KeyboardTest, EndedInputStillDeliversQueuedKeys) {
  Keyboard keyboard;
  keyboard.Push(PcKey::Of(0x01, 0x1B));
  keyboard.EndInput();
  EXPECT_FALSE(keyboard.Push(PcKey::Of(0x1C, '\r')));
  // Exhausted needs ended input and an empty queue together.
  EXPECT_FALSE(keyboard.Exhausted());
  EXPECT_TRUE(keyboard.Pop());
  EXPECT_TRUE(keyboard.Exhausted());
}

TEST(KeyboardTest, EmptyReadAsksTheHostOnce) {
  Keyboard keyboard;
  int calls = 0;
  keyboard.SetRefill([&calls](Keyboard& board) {
    ++calls;
    if (calls == 1) board.Push(PcKey::Of(0x2D, 'x'));
    if (calls == 2) board.EndInput();
  });
  EXPECT_EQ(keyboard.Pop(), PcKey::Of(0x2D, 'x'));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(keyboard.HasKey());
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(keyboard.Exhausted());
  EXPECT_EQ(calls, 2);  // ended input is not polled again
}

}  // namespace
}  // namespace vx::pc
