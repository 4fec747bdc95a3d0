// Shifts and rotates are worked out in closed form: for every operation, width and count (past
// the width too, as the 8086 does not mask it) they must give what shifting one bit at a time
// gives, value and flags.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/cpu/alu.h"

namespace vx::pc::alu {
namespace {

// One bit at a time, as the processor's microcode loops.
template <typename T>
Result ShiftBitByBit(unsigned op, std::uint32_t a, unsigned count, std::uint32_t flags) {
  constexpr unsigned kBits = sizeof(T) * 8;
  constexpr std::uint32_t kTop = kSign<T>;
  a &= kMask<T>;
  std::uint32_t cf = flags & kCf, v = a, of = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t top = (v & kTop) ? 1 : 0, low = v & 1;
    switch (op) {
      case 0:
        v = ((v << 1) | top) & kMask<T>, cf = top;
        break;
      case 1:
        v = (v >> 1) | (low ? kTop : 0), cf = low;
        break;
      case 2:
        v = ((v << 1) | cf) & kMask<T>, cf = top;
        break;
      case 3:
        v = (v >> 1) | (cf ? kTop : 0), cf = low;
        break;
      case 4:
        v = (v << 1) & kMask<T>, cf = top;
        break;
      case 5:
        of = top, v >>= 1, cf = low;
        break;
      default:
        v = (v >> 1) | (v & kTop), cf = low;
        break;
    }
  }
  if (op == 0 || op == 2 || op == 4) of = ((v & kTop) ? 1 : 0) ^ cf;
  if (op == 1 || op == 3) of = ((v >> (kBits - 1)) ^ (v >> (kBits - 2))) & 1;
  if (op == 7) of = 0;
  std::uint32_t f = (flags & kArithmetic) & ~(kCf | kOf);
  if (op >= 4) f = Szp<T>(v) | (flags & kAf);
  return {v, f | (cf ? kCf : 0) | (of ? kOf : 0)};
}

template <typename T>
void ExpectClosedFormsMatch() {
  const std::uint32_t values[] = {0,           1,           0x80,        0x7F,       0x81,
                                  0xA5,        0x8001,      0x7FFF,      0xC3A5,     0xFFFF,
                                  0x80000000u, 0x7FFFFFFFu, 0xDEADBEEFu, 0xFFFFFFFFu};
  for (unsigned op = 0; op < 8; ++op) {
    if (op == 6) continue;  // SETMO or SHL, decided before any shifting
    for (const std::uint32_t value : values) {
      for (const std::uint32_t flags : {0u, kCf | kAf, kArithmetic}) {
        for (unsigned count = 1; count < 256; ++count) {
          const Result expected = ShiftBitByBit<T>(op, value, count, flags);
          const Result actual = Shift<T>(op, value, count, flags, true);
          ASSERT_EQ(actual.value, expected.value)
              << "op " << op << " value " << value << " count " << count << " flags " << flags;
          ASSERT_EQ(actual.flags, expected.flags)
              << "op " << op << " value " << value << " count " << count << " flags " << flags;
        }
      }
    }
  }
}

TEST(Shifts, ClosedFormsGiveWhatOneBitAtATimeGives) {
  ExpectClosedFormsMatch<std::uint8_t>();
  ExpectClosedFormsMatch<std::uint16_t>();
  ExpectClosedFormsMatch<std::uint32_t>();
}

}  // namespace
}  // namespace vx::pc::alu
