// Arithmetic, logic and shifts with their flags, for 8-, 16- and 32-bit operands. Each
// operation returns its result and the six arithmetic flags; the caller merges them.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace vx::pc::alu {

inline constexpr std::uint32_t kCf = 0x0001, kPf = 0x0004, kAf = 0x0010, kZf = 0x0040, kSf = 0x0080,
                               kOf = 0x0800;
inline constexpr std::uint32_t kArithmetic = kCf | kPf | kAf | kZf | kSf | kOf;

inline constexpr std::array<std::uint8_t, 256> kParity = [] {
  std::array<std::uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int bits = 0;
    for (int bit = 0; bit < 8; ++bit) bits += (value >> bit) & 1;
    table[std::size_t(value)] = (bits & 1) == 0 ? kPf : 0;
  }
  return table;
}();

// Zero, sign and parity of every 16-bit value (bytes use the first 256 with their own sign).
inline constexpr std::array<std::uint8_t, 65536> kSzp16 = [] {
  std::array<std::uint8_t, 65536> table{};
  for (std::uint32_t value = 0; value < 65536; ++value) {
    table[value] =
        std::uint8_t((value == 0 ? kZf : 0) | ((value & 0x8000) ? kSf : 0) | kParity[value & 0xFF]);
  }
  return table;
}();
inline constexpr std::array<std::uint8_t, 256> kSzp8 = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t value = 0; value < 256; ++value) {
    table[value] =
        std::uint8_t((value == 0 ? kZf : 0) | ((value & 0x80) ? kSf : 0) | kParity[value]);
  }
  return table;
}();

template <typename T>
inline constexpr std::uint32_t kSign = std::uint32_t(1) << (sizeof(T) * 8 - 1);
template <typename T>
inline constexpr std::uint32_t kMask = static_cast<T>(~T{0});

struct Result {
  std::uint32_t value = 0;
  std::uint32_t flags = 0;  // the arithmetic flags only
};

// Zero, sign and parity of a result.
template <typename T>
[[gnu::always_inline]] constexpr std::uint32_t Szp(std::uint32_t value) {
  if constexpr (sizeof(T) == 1) {
    return kSzp8[value & 0xFF];
  } else if constexpr (sizeof(T) == 2) {
    return kSzp16[value & 0xFFFF];
  } else {
    return (value == 0 ? kZf : 0) | ((value >> 24) & kSf) | kParity[value & 0xFF];
  }
}

// OF from a value whose sign bit (of the operand size) says overflow, without a branch.
template <typename T>
[[gnu::always_inline]] constexpr std::uint32_t OverflowFrom(std::uint32_t sign_bits) {
  if constexpr (sizeof(T) == 1) {
    return (sign_bits << 4) & kOf;
  } else if constexpr (sizeof(T) == 2) {
    return (sign_bits >> 4) & kOf;
  } else {
    return (sign_bits >> 20) & kOf;
  }
}

template <typename T>
[[gnu::always_inline]] constexpr Result Add(std::uint32_t a, std::uint32_t b, std::uint32_t carry) {
  a &= kMask<T>;
  b &= kMask<T>;
  // Narrow operands add in 32 bits with the carry out in bit 8 or 16.
  using Wide = std::conditional_t<sizeof(T) == 4, std::uint64_t, std::uint32_t>;
  const Wide wide = Wide(a) + b + carry;
  const std::uint32_t r = std::uint32_t(wide) & kMask<T>;
  return {r, Szp<T>(r) | std::uint32_t(wide >> (sizeof(T) * 8)) | ((a ^ b ^ r) & kAf) |
                 OverflowFrom<T>(~(a ^ b) & (a ^ r))};
}

template <typename T>
[[gnu::always_inline]] constexpr Result Sub(std::uint32_t a, std::uint32_t b,
                                            std::uint32_t borrow) {
  a &= kMask<T>;
  b &= kMask<T>;
  using Wide = std::conditional_t<sizeof(T) == 4, std::uint64_t, std::uint32_t>;
  // A borrow out shows as the bit above the operand size (all bits above are set then).
  const Wide wide = Wide(a) - b - borrow;
  const std::uint32_t r = std::uint32_t(wide) & kMask<T>;
  return {r, Szp<T>(r) | (std::uint32_t(wide >> (sizeof(T) * 8)) & kCf) | ((a ^ b ^ r) & kAf) |
                 OverflowFrom<T>((a ^ b) & (a ^ r))};
}

template <typename T>
[[gnu::always_inline]] constexpr Result Logic(std::uint32_t r) {
  r &= kMask<T>;
  return {r, Szp<T>(r)};
}

// The eight ALU operations in encoding order: ADD OR ADC SBB AND SUB XOR CMP.
template <typename T>
[[gnu::always_inline]] constexpr Result Group1(unsigned op, std::uint32_t a, std::uint32_t b,
                                               std::uint32_t flags) {
  switch (op & 7) {
    case 0:
      return Add<T>(a, b, 0);
    case 1:
      return Logic<T>(a | b);
    case 2:
      return Add<T>(a, b, flags & kCf);
    case 3:
      return Sub<T>(a, b, flags & kCf);
    case 4:
      return Logic<T>(a & b);
    case 5:
    case 7:
      return Sub<T>(a, b, 0);
    default:
      return Logic<T>(a ^ b);
  }
}

// INC and DEC keep CF.
template <typename T>
[[gnu::always_inline]] constexpr Result Inc(std::uint32_t a, std::uint32_t flags) {
  Result r = Add<T>(a, 1, 0);
  r.flags = (r.flags & ~kCf) | (flags & kCf);
  return r;
}
template <typename T>
[[gnu::always_inline]] constexpr Result Dec(std::uint32_t a, std::uint32_t flags) {
  Result r = Sub<T>(a, 1, 0);
  r.flags = (r.flags & ~kCf) | (flags & kCf);
  return r;
}

// Shifts and rotates (group 2) by `count`, already masked as the model does. Rotates leave
// SF, ZF, PF and AF as they were. Op 6 is SETMO on 8086-class parts (all ones) unless
// `op6_is_shl`. A zero count changes nothing.
template <typename T>
[[gnu::always_inline]] constexpr Result Shift(unsigned op, std::uint32_t a, unsigned count,
                                              std::uint32_t flags, bool op6_is_shl) {
  constexpr unsigned kBits = sizeof(T) * 8;
  constexpr std::uint32_t kTop = kSign<T>;
  a &= kMask<T>;
  Result r{a, flags & kArithmetic};
  if (count == 0) return r;
  op &= 7;
  if (op == 6 && !op6_is_shl) {
    r.value = kMask<T>;
    r.flags = Szp<T>(r.value);
    return r;
  }
  if (op == 6) op = 4;
  // Closed forms of shifting one bit at a time `count` times (any count, past the width too).
  std::uint32_t cf = flags & kCf;
  std::uint32_t v = a;
  std::uint32_t of = 0;
  const std::uint64_t wide = a;
  switch (op) {
    case 0:  // ROL
    case 1:  // ROR
    {
      const unsigned n = count % kBits;
      v = n == 0 ? a
                 : std::uint32_t(((op == 0 ? wide << n | wide >> (kBits - n)
                                           : wide >> n | wide << (kBits - n))) &
                                 kMask<T>);
      cf = op == 0 ? v & 1 : (v & kTop) ? 1 : 0;
      of = op == 0 ? ((v & kTop) ? 1 : 0) ^ cf : ((v >> (kBits - 1)) ^ (v >> (kBits - 2))) & 1;
      break;
    }
    case 2:  // RCL: a rotation of kBits + 1 bits, the carry above the operand
    case 3:  // RCR
    {
      const unsigned n = count % (kBits + 1);
      const std::uint64_t all = wide | std::uint64_t(cf) << kBits;
      const std::uint64_t mask = (std::uint64_t{1} << (kBits + 1)) - 1;
      const std::uint64_t turned = n == 0 ? all
                                          : (op == 2 ? all << n | all >> (kBits + 1 - n)
                                                     : all >> n | all << (kBits + 1 - n)) &
                                                mask;
      v = std::uint32_t(turned & kMask<T>);
      cf = std::uint32_t(turned >> kBits) & 1;
      of = op == 2 ? ((v & kTop) ? 1 : 0) ^ cf : ((v >> (kBits - 1)) ^ (v >> (kBits - 2))) & 1;
      break;
    }
    case 4:  // SHL
      v = count > kBits ? 0 : std::uint32_t((wide << count) & kMask<T>);
      cf = count > kBits ? 0 : std::uint32_t(wide << count >> kBits) & 1;
      of = ((v & kTop) ? 1 : 0) ^ cf;
      break;
    case 5:  // SHR: OF is the top bit before the last step
      v = count >= kBits ? 0 : std::uint32_t(wide >> count);
      cf = count > kBits ? 0 : std::uint32_t(wide >> (count - 1)) & 1;
      of = count == 1 ? ((a & kTop) ? 1 : 0) : 0;
      break;
    default: {  // SAR
      const std::int64_t sign_extended =
          std::int64_t(std::int32_t(a << (32 - kBits))) >> (32 - kBits);
      const unsigned n = count > kBits ? kBits : count;
      v = std::uint32_t(sign_extended >> n) & kMask<T>;
      cf = std::uint32_t(sign_extended >> (n - 1)) & 1;
      of = 0;
      break;
    }
  }
  r.value = v;
  std::uint32_t f = (flags & kArithmetic) & ~(kCf | kOf);
  if (op >= 4) f = Szp<T>(v) | (flags & kAf);
  r.flags = f | (cf ? kCf : 0) | (of ? kOf : 0);
  return r;
}

}  // namespace vx::pc::alu
