// Multiplication, division and the decimal adjustments, with their flags. Division reports a
// divide error instead of a result when the quotient does not fit.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "pc/cpu/alu.h"

namespace vx::pc::muldiv {

struct Product {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint32_t flags = 0;  // arithmetic flags
};

template <typename T>
constexpr Product Mul(std::uint32_t a, std::uint32_t b) {
  constexpr unsigned kBits = sizeof(T) * 8;
  const std::uint64_t product = std::uint64_t(a & alu::kMask<T>) * (b & alu::kMask<T>);
  Product p;
  p.low = std::uint32_t(product) & alu::kMask<T>;
  p.high = std::uint32_t(product >> kBits) & alu::kMask<T>;
  p.flags = alu::Szp<T>(p.low) & ~alu::kZf;
  if (p.high != 0) p.flags |= alu::kCf | alu::kOf;
  return p;
}

template <typename T>
constexpr std::int64_t Signed(std::uint32_t value) {
  using S = std::make_signed_t<T>;
  return static_cast<S>(static_cast<T>(value));
}

template <typename T>
constexpr Product Imul(std::uint32_t a, std::uint32_t b, bool negate) {
  constexpr unsigned kBits = sizeof(T) * 8;
  std::int64_t product = Signed<T>(a) * Signed<T>(b);
  if (negate) product = -product;
  Product p;
  p.low = std::uint32_t(std::uint64_t(product)) & alu::kMask<T>;
  p.high = std::uint32_t(std::uint64_t(product) >> kBits) & alu::kMask<T>;
  p.flags = alu::Szp<T>(p.low) & ~alu::kZf;
  if (product != Signed<T>(p.low)) p.flags |= alu::kCf | alu::kOf;
  return p;
}

// Flags after a division are undefined. They are what the 8086's microcode leaves, which the
// flags pushed by a divide error show: the overflow test subtracts the divisor from the high
// half; past it, the loop's last trial subtraction sets them, with CF clear. Intel parts thus
// always change them (some clones are told apart by flags a division leaves alone).
struct Quotient {
  bool error = false;  // divide error: quotient does not fit, or division by zero
  bool early = false;  // found by the first test, before any quotient bit was worked out
  std::uint32_t quotient = 0;
  std::uint32_t remainder = 0;
  std::uint32_t flags = 0;
};

namespace detail {

// Unsigned division of magnitudes with the microcode's flags.
template <typename T>
constexpr Quotient Divide(std::uint64_t dividend, std::uint32_t divisor) {
  constexpr unsigned kBits = sizeof(T) * 8;
  Quotient result;
  const std::uint32_t high = std::uint32_t(dividend >> kBits) & alu::kMask<T>;
  if (high >= divisor) {
    result.error = true;
    result.early = true;
    result.flags = alu::Sub<T>(high, divisor, 0).flags;
    return result;
  }
  const std::uint64_t q = dividend / divisor;
  result.quotient = std::uint32_t(q);
  result.remainder = std::uint32_t(dividend % divisor);
  const std::uint32_t last_trial = result.remainder + ((q & 1) ? divisor : 0);
  result.flags = alu::Sub<T>(last_trial, divisor, 0).flags & ~alu::kCf;
  return result;
}
}  // namespace detail

template <typename T>
constexpr Quotient Div(std::uint64_t dividend, std::uint32_t divisor) {
  return detail::Divide<T>(dividend, divisor & alu::kMask<T>);
}

// `allow_most_negative`: the 8086 faults on a quotient of -2^(n-1), later parts do not.
template <typename T>
constexpr Quotient Idiv(std::int64_t dividend, std::uint32_t divisor_bits, bool allow_most_negative,
                        bool negate) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << (sizeof(T) * 8 - 1);
  const std::int64_t divisor = Signed<T>(divisor_bits);
  const std::uint64_t magnitude = dividend < 0 ? std::uint64_t(-dividend) : std::uint64_t(dividend);
  const std::uint32_t divisor_magnitude = std::uint32_t(divisor < 0 ? -divisor : divisor);
  Quotient result = detail::Divide<T>(magnitude, divisor_magnitude);
  if (result.error) return result;
  bool negative = (dividend < 0) != (divisor < 0);
  if (negate) negative = !negative;
  const std::uint64_t q = result.quotient;
  if (q > kLimit || (q == kLimit && !(negative && allow_most_negative))) {
    result.error = true;
    return result;
  }
  result.quotient = std::uint32_t(negative ? 0 - q : q) & alu::kMask<T>;
  const std::uint32_t r = result.remainder;
  result.remainder = std::uint32_t(dividend < 0 ? 0u - r : r) & alu::kMask<T>;
  return result;
}

// Operand-dependent clocks on 8086-class parts: the microcode loop takes longer per one bit.
constexpr unsigned OneBits(std::uint32_t value, unsigned cap) {
  const unsigned bits = unsigned(std::popcount(value));
  return bits < cap ? bits : cap;
}

}  // namespace vx::pc::muldiv
