/*
 * Does 80-bit floating-point arithmetic with integers and converts to and from 32-bit and 64-bit
 * reals, integers and packed decimal. The four basic operations and the square root settle NaNs,
 * infinities and zeros first, then Unpack the operands, form a result of up to 128 bits whose
 * lowest bit records what was lost, and let Pack round it once through RoundFields. Stores to the
 * narrower real formats share RoundFields, and conversions to integers share RoundWhole. The
 * transcendental functions go through the host's double instead. No state is kept: flags come back
 * in a Result or are added to the caller's variable.
 */
#include "pc/cpu/x87_number.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace vx::pc::x87 {
namespace {

__extension__ typedef unsigned __int128 U128;

constexpr std::uint64_t kQuietBit = 0x4000000000000000ull;

// Answers 128 for zero, and shifting by that much is undefined, so RoundFields returns early on a
// zero mantissa.
int LeadingZeros(U128 value) {
  const std::uint64_t high = std::uint64_t(value >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(std::uint64_t(value));
}

// Shifted right with every bit shifted out kept as a sticky bit 0.
U128 ShiftRightSticky(U128 value, int shift) {
  if (shift <= 0) return value;
  // A shift by the full width is undefined in C++, so it is answered here: a nonzero value leaves
  // just its sticky bit. For smaller shifts, binary 1011 moved right by 2 gives 10 with the lost
  // 11 recorded, so 11.
  if (shift >= 128) return value != 0 ? 1 : 0;
  const bool lost = (value & ((U128(1) << shift) - 1)) != 0;
  return (value >> shift) | (lost ? 1 : 0);
}

// A finite number as sign, unbiased exponent of the integer bit and a normalized significand.
struct Unpacked {
  bool sign = false;
  std::int32_t exponent = 0;
  std::uint64_t significand = 0;  // integer bit set unless the number is zero
};

// Exponent field 0 has the same scale as field 1, hence the replacement. A denormal is shifted up
// until its integer bit is set, with the exponent lowered to match. Zero keeps significand 0 and
// an exponent that says nothing about its size, so callers test for it.
Unpacked Unpack(const Real& value) {
  Unpacked u{value.sign, (value.exponent == 0 ? 1 : value.exponent) - kBias, value.significand};
  if (u.significand != 0) {
    const int lead = std::countl_zero(u.significand);
    u.significand <<= lead;
    u.exponent -= lead;
  }
  return u;
}

struct Fields {
  bool overflow = false;
  bool zero_or_tiny = false;   // the exponent field ends up 0 (denormal or zero)
  std::int32_t exponent = 0;   // unbiased, of the integer bit
  std::uint64_t mantissa = 0;  // `bits` bits, integer bit at bits-1 when normal
  std::uint16_t flags = 0;
};

// Rounds mant (value mant * 2^(exponent - 127), exponent unbiased) to `bits` significant
// bits within the exponent range [emin, emax], denormalizing below emin.
Fields RoundFields(bool sign, std::int32_t exponent, U128 mant, int bits, std::int32_t emin,
                   std::int32_t emax, std::uint8_t mode) {
  Fields out;
  if (mant == 0) {
    out.zero_or_tiny = true;
    return out;
  }
  const int lead = LeadingZeros(mant);
  mant <<= lead;
  exponent -= lead;
  bool tiny = false;
  // Tininess is decided before rounding. The shift lines the number up with emin, and the sticky
  // bit keeps the later rounding and inexact test right.
  if (exponent < emin) {
    tiny = true;
    mant = ShiftRightSticky(mant, emin - exponent);
    exponent = emin;
  }
  const int drop = 128 - bits;
  U128 kept = mant >> drop;
  const U128 rest = mant & ((U128(1) << drop) - 1);
  const U128 half = U128(1) << (drop - 1);
  const bool inexact = rest != 0;
  bool up = false;
  switch (mode & 3) {
    case 0:
      // A tie goes to the even neighbour: kept 101 with exactly half left over becomes 110, while
      // 100 stays.
      up = rest > half || (rest == half && (kept & 1) != 0);
      break;
    case 1:
      up = sign && inexact;
      break;
    case 2:
      up = !sign && inexact;
      break;
    default:
      break;
  }
  if (up) {
    // Rounding up all ones carries out of the field: with 24 bits 0xFFFFFF becomes 0x1000000,
    // which is halved to 0x800000 with the exponent one higher. The overflow test must therefore
    // follow this step.
    ++kept;
    if ((kept >> bits) != 0) {
      kept >>= 1;
      ++exponent;
    }
  }
  if (inexact) out.flags |= kPrecision;
  if (tiny && inexact) out.flags |= kUnderflow;
  if (exponent > emax) {
    out.overflow = true;
    out.flags |= kOverflow | kPrecision;
    return out;
  }
  out.mantissa = std::uint64_t(kept);
  out.exponent = exponent;
  // Looks at the rounded value, so a tiny number that rounds up to the smallest normal one is
  // reported as normal, with exponent emin.
  out.zero_or_tiny = (kept >> (bits - 1)) == 0;
  return out;
}

// The largest finite value or infinity, as the rounding mode answers an overflow.
bool OverflowToInfinity(bool sign, std::uint8_t mode) {
  // Directed modes go to infinity just on their own side: mode 1 rounds down, so a positive
  // overflow stops at the largest finite value.
  switch (mode & 3) {
    case 0:
      return true;
    case 1:
      return sign;
    case 2:
      return !sign;
    default:
      return false;
  }
}

// value = mant * 2^(exponent - kBias - 127), exponent biased.
Result Pack(bool sign, std::int32_t exponent, U128 mant, Rounding rounding, std::uint16_t flags) {
  // The exponent limits are those of the 80-bit format whatever rounding.bits says: reduced
  // precision shortens the significand but leaves the range alone.
  const Fields f = RoundFields(sign, exponent - kBias, mant, rounding.bits, 1 - kBias,
                               kMaxExponent - 1 - kBias, rounding.mode);
  Result out;
  out.flags = std::uint16_t(flags | f.flags);
  if (f.overflow) {
    if (OverflowToInfinity(sign, rounding.mode)) {
      out.value = Infinity(sign);
    } else {
      const std::uint64_t ones = ~0ull << (64 - rounding.bits);
      out.value = {sign, std::uint16_t(kMaxExponent - 1), ones};
    }
    return out;
  }
  const std::uint64_t significand = f.mantissa << (64 - rounding.bits);
  if (significand == 0) {
    out.value = Zero(sign);
  } else {
    out.value = {sign, std::uint16_t(f.zero_or_tiny ? 0 : f.exponent + kBias), significand};
  }
  return out;
}

U128 Wide(std::uint64_t significand) { return U128(significand) << 64; }

// NaN operands: a signaling one is invalid; the result is the first NaN, made quiet.
bool NanResult(const Real& a, const Real& b, bool b_used, Result& out) {
  // One-operand functions pass the same number twice with b_used false. `out` is written just when
  // the answer is true.
  const bool a_nan = a.IsNan();
  const bool b_nan = b_used && b.IsNan();
  if (!a_nan && !b_nan) return false;
  const bool signaling =
      (a_nan && (a.significand & kQuietBit) == 0) || (b_nan && (b.significand & kQuietBit) == 0);
  out.flags = signaling ? kInvalid : 0;
  out.value = a_nan ? a : b;
  out.value.significand |= kQuietBit;
  return true;
}

// Callers chain this after NanResult with ||, so a NaN operand wins over an unsupported one.
bool Unsupported(const Real& a, const Real& b, Result& out) {
  if (!a.IsUnsupported() && !b.IsUnsupported()) return false;
  out = {Indefinite(), kInvalid};
  return true;
}

std::uint16_t DenormalFlag(const Real& a, const Real& b, bool report) {
  return report && (a.IsDenormal() || b.IsDenormal()) ? kDenormal : 0;
}

Result AddSigned(const Real& a, Real b, bool negate, Rounding rounding, bool denormal_flag) {
  if (negate) b.sign = !b.sign;
  Result out;
  if (NanResult(a, b, true, out) || Unsupported(a, b, out)) return out;
  if (a.IsInfinity() || b.IsInfinity()) {
    if (a.IsInfinity() && b.IsInfinity() && a.sign != b.sign) return {Indefinite(), kInvalid};
    return {a.IsInfinity() ? a : b, 0};
  }
  const std::uint16_t flags = DenormalFlag(a, b, denormal_flag);
  if (a.IsZero() && b.IsZero()) {
    // Zeros of opposite sign add up to +0, except when rounding down, which gives -0.
    const bool sign = a.sign == b.sign ? a.sign : (rounding.mode & 3) == 1;
    return {Zero(sign), flags};
  }
  Unpacked x = Unpack(a), y = Unpack(b);
  // Afterwards x is nonzero and has the larger exponent unless y is zero, so the shift that aligns
  // y is not negative.
  if (x.significand == 0 || (y.significand != 0 && y.exponent > x.exponent)) std::swap(x, y);
  // The shift by one leaves room for a carry, and the + 1 on the exponent at the end makes up for
  // it. For 1 + 1 both halves are 2^126, the sum is 2^127, and exponent 0 + 1 gives 2.
  U128 mx = Wide(x.significand) >> 1;
  U128 my =
      y.significand == 0 ? 0 : ShiftRightSticky(Wide(y.significand) >> 1, x.exponent - y.exponent);
  U128 sum = 0;
  bool sign = x.sign;
  if (x.sign == y.sign) {
    sum = mx + my;
  } else if (mx >= my) {
    sum = mx - my;
  } else {
    sum = my - mx;
    sign = y.sign;
  }
  if (sum == 0) return {Zero((rounding.mode & 3) == 1), flags};
  return Pack(sign, x.exponent + 1 + kBias, sum, rounding, flags);
}

// |value| rounded to an integer: the magnitude, or none when it does not fit in 64 bits.
struct Whole {
  bool fits = true;
  bool inexact = false;
  std::uint64_t magnitude = 0;
};

Whole RoundWhole(const Real& value, std::uint8_t mode) {
  Whole w;
  if (value.IsZero()) return w;
  const Unpacked u = Unpack(value);
  if (u.exponent >= 64) {
    w.fits = false;
    return w;
  }
  std::uint64_t integer = 0;
  U128 rest = 0;  // the fraction, with bit 127 as its first bit
  if (u.exponent >= 0) {
    // For 2.5 the exponent is 1: the integer part is 2, and the fraction moved to the top equals
    // `half`, so mode 0 keeps the even 2. Exponent 63 has no fraction and is kept apart, because
    // the shift below would be by 64.
    integer = u.exponent == 63 ? u.significand : u.significand >> (63 - u.exponent);
    if (u.exponent < 63) rest = Wide(u.significand << (u.exponent + 1));
  } else {
    // Below 1 the integer part is 0. For 0.5 the exponent is -1, the shift is 0 and the rest
    // equals `half`.
    rest = ShiftRightSticky(Wide(u.significand), -u.exponent - 1);
  }
  w.inexact = rest != 0;
  const U128 half = U128(1) << 127;
  bool up = false;
  switch (mode & 3) {
    case 0:
      up = rest > half || (rest == half && (integer & 1) != 0);
      break;
    case 1:
      up = value.sign && w.inexact;
      break;
    case 2:
      up = !value.sign && w.inexact;
      break;
    default:
      break;
  }
  if (up) {
    if (integer == ~0ull) {
      w.fits = false;
      return w;
    }
    ++integer;
  }
  w.magnitude = integer;
  return w;
}

// Exact for any 64-bit magnitude. For 5 there are 61 leading zeros, so the exponent is kBias + 2
// and the significand 5 << 61. Zero has no leading one and is answered first.
Real FromMagnitude(bool sign, std::uint64_t magnitude) {
  if (magnitude == 0) return Zero(sign);
  const int lead = std::countl_zero(magnitude);
  return {sign, std::uint16_t(kBias + 63 - lead), magnitude << lead};
}

// Finds the root one binary digit at a time by subtraction, leaving value = root * root +
// remainder. For 10, `bit` starts at 4: taking 4 and then 5 leaves root 3 and remainder 1.
std::uint64_t IntegerSqrt(U128 value, U128& remainder) {
  U128 root = 0;
  U128 bit = U128(1) << 126;
  while (bit > value) bit >>= 2;
  while (bit != 0) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  remainder = value;
  return std::uint64_t(root);
}

}  // namespace

Real Zero(bool sign) { return {sign, 0, 0}; }
Real One(bool sign) { return {sign, std::uint16_t(kBias), kIntegerBit}; }
Real Infinity(bool sign) { return {sign, std::uint16_t(kMaxExponent), kIntegerBit}; }
Real Indefinite() { return {true, std::uint16_t(kMaxExponent), 0xC000000000000000ull}; }
Real Pi() { return {false, std::uint16_t(kBias + 1), 0xC90FDAA22168C235ull}; }

// Copies the memory image as it is, lowest byte first, without normalizing or checking, so
// unsupported encodings survive and ToBytes gives the same bytes back.
Real FromBytes(const std::array<std::uint8_t, 10>& bytes) {
  Real value;
  for (int i = 0; i < 8; ++i) value.significand |= std::uint64_t(bytes[i]) << (8 * i);
  const std::uint16_t top = std::uint16_t(bytes[8] | bytes[9] << 8);
  value.sign = (top & 0x8000) != 0;
  value.exponent = top & 0x7FFF;
  return value;
}

std::array<std::uint8_t, 10> ToBytes(const Real& value) {
  std::array<std::uint8_t, 10> bytes{};
  for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(value.significand >> (8 * i));
  const std::uint16_t top = std::uint16_t((value.sign ? 0x8000 : 0) | value.exponent);
  bytes[8] = std::uint8_t(top);
  bytes[9] = std::uint8_t(top >> 8);
  return bytes;
}

Result Add(const Real& a, const Real& b, Rounding rounding, bool denormal_flag) {
  return AddSigned(a, b, false, rounding, denormal_flag);
}

Result Subtract(const Real& a, const Real& b, Rounding rounding, bool denormal_flag) {
  return AddSigned(a, b, true, rounding, denormal_flag);
}

Result Multiply(const Real& a, const Real& b, Rounding rounding, bool denormal_flag) {
  Result out;
  if (NanResult(a, b, true, out) || Unsupported(a, b, out)) return out;
  const bool sign = a.sign != b.sign;
  if (a.IsInfinity() || b.IsInfinity()) {
    if (a.IsZero() || b.IsZero()) return {Indefinite(), kInvalid};
    return {Infinity(sign), 0};
  }
  const std::uint16_t flags = DenormalFlag(a, b, denormal_flag);
  if (a.IsZero() || b.IsZero()) return {Zero(sign), flags};
  const Unpacked x = Unpack(a), y = Unpack(b);
  // Two integer bits at 63 meet at bit 126, one below the place Pack expects, hence the + 1 on the
  // exponent. For 1 * 1 the product is 2^126, and normalizing takes that 1 off again.
  const U128 product = U128(x.significand) * y.significand;
  return Pack(sign, x.exponent + y.exponent + 1 + kBias, product, rounding, flags);
}

Result Divide(const Real& a, const Real& b, Rounding rounding, bool denormal_flag) {
  Result out;
  if (NanResult(a, b, true, out) || Unsupported(a, b, out)) return out;
  const bool sign = a.sign != b.sign;
  if (a.IsInfinity()) {
    if (b.IsInfinity()) return {Indefinite(), kInvalid};
    return {Infinity(sign), 0};
  }
  if (b.IsInfinity()) return {Zero(sign), 0};
  std::uint16_t flags = DenormalFlag(a, b, denormal_flag);
  if (b.IsZero()) {
    if (a.IsZero()) return {Indefinite(), kInvalid};
    return {Infinity(sign), std::uint16_t(flags | kZeroDivide)};
  }
  if (a.IsZero()) return {Zero(sign), flags};
  const Unpacked x = Unpack(a), y = Unpack(b);
  const U128 numerator = Wide(x.significand);
  // Long division in two steps of 64 bits, the second one dividing the remainder of the first;
  // together q1 and q2 hold more bits than rounding needs, and r2 tells whether something is still
  // left.
  const U128 q1 = numerator / y.significand;
  const std::uint64_t r1 = std::uint64_t(numerator % y.significand);
  const U128 q2 = Wide(r1) / y.significand;
  const bool r2 = (Wide(r1) % y.significand) != 0;
  U128 mant = 0;
  std::int32_t exponent = x.exponent - y.exponent;
  if ((q1 >> 64) != 0) {
    // Here q1 has 65 bits, so the quotient moves right by one to fit. The bit that falls out joins
    // the sticky bit, and the exponent goes up to match.
    mant = (q1 << 63) | (q2 >> 1) | ((q2 & 1) != 0 || r2 ? 1 : 0);
    exponent += 1;
  } else {
    mant = (q1 << 64) | q2 | (r2 ? 1 : 0);
  }
  return Pack(sign, exponent - 1 + kBias, mant, rounding, flags);
}

Result SquareRoot(const Real& a, Rounding rounding, bool denormal_flag) {
  Result out;
  if (NanResult(a, a, false, out) || Unsupported(a, a, out)) return out;
  // Comes before the sign test, so that -0 gives -0 and not the indefinite.
  if (a.IsZero()) return {a, 0};
  if (a.sign) return {Indefinite(), kInvalid};
  if (a.IsInfinity()) return {a, 0};
  const std::uint16_t flags = DenormalFlag(a, a, denormal_flag);
  const Unpacked u = Unpack(a);
  // value = significand * 2^(exponent - 63); make the power even.
  const std::int32_t power = u.exponent - 63;
  const bool odd = (power & 1) != 0;
  // The shift of 63 or 64 leaves an even power, so halving it is exact. For 4.0 the power is -61,
  // which is odd: the radicand is 2^126, its root 2^63, and half is -62, so the result is 2^1.
  const U128 radicand = U128(u.significand) << (odd ? 63 : 64);
  const std::int32_t half = (power - (odd ? 63 : 64)) / 2;
  U128 remainder = 0;
  const std::uint64_t root = IntegerSqrt(radicand, remainder);
  // The next bit of the root is set when the radicand exceeds (root + 1/2)^2, which for integers
  // means remainder > root. An exact tie cannot occur.
  const bool guard = remainder > root;
  const U128 mant = Wide(root) | (guard ? U128(1) << 63 : 0) | (remainder != 0 ? 1 : 0);
  return Pack(false, half + 63 + kBias, mant, rounding, flags);
}

Result RoundToInteger(const Real& a, std::uint8_t mode) {
  Result out;
  if (NanResult(a, a, false, out) || Unsupported(a, a, out)) return out;
  if (a.IsZero() || a.IsInfinity()) return {a, 0};
  const Whole w = RoundWhole(a, mode);
  if (!w.fits) return {a, 0};  // already an integer
  // The sign is kept even when the magnitude rounds to 0, so -0.3 to nearest becomes -0.
  return {FromMagnitude(a.sign, w.magnitude), std::uint16_t(w.inexact ? kPrecision : 0)};
}

Result Scale(const Real& a, const Real& by) {
  Result out;
  if (NanResult(a, by, true, out) || Unsupported(a, by, out)) return out;
  if (a.IsZero() || a.IsInfinity()) return {a, 0};
  if (by.IsInfinity()) return by.sign ? Result{Zero(a.sign), 0} : Result{Infinity(a.sign), 0};
  const Whole w = RoundWhole(by, 3);
  // The cap of 65536 is wider than the whole exponent range, so huge scales still overflow or
  // underflow while the sum stays small enough for 32 bits.
  const std::int64_t shift = !w.fits || w.magnitude > 0x10000 ? 0x10000 : std::int64_t(w.magnitude);
  const Unpacked u = Unpack(a);
  const std::int64_t exponent = u.exponent + (by.sign ? -shift : shift);
  return Pack(a.sign, std::int32_t(exponent) + kBias, Wide(u.significand), {64, 0}, 0);
}

Result TwoToXMinusOne(const Real& a) {
  Result out;
  if (NanResult(a, a, false, out) || Unsupported(a, a, out)) return out;
  if (a.IsZero()) return {a, 0};
  const double x = ToDouble(a);
  return {FromDouble(std::exp2(x) - 1.0), kPrecision};
}

Result ThroughDouble(const Real& a, double (*function)(double)) {
  Result out;
  if (NanResult(a, a, false, out) || Unsupported(a, a, out)) return out;
  const double value = function(ToDouble(a));
  // The operand was no NaN, so a NaN here means it lay outside the function's domain, as with log2
  // of -1. Other results are marked inexact without checking, and carry 53 bits at most.
  if (std::isnan(value)) return {Indefinite(), kInvalid};
  return {FromDouble(value), kPrecision};
}

int Compare(const Real& a, const Real& b, bool projective, std::uint16_t& flags) {
  if (a.IsNan() || b.IsNan() || a.IsUnsupported() || b.IsUnsupported()) {
    flags |= kInvalid;
    return 2;
  }
  if (projective && (a.IsInfinity() || b.IsInfinity())) {
    // In projective mode the two infinities are one point and compare equal whatever their signs;
    // against a finite number there is no order.
    if (a.IsInfinity() && b.IsInfinity()) return 0;
    flags |= kInvalid;
    return 2;
  }
  if (a.IsDenormal() || b.IsDenormal()) flags |= kDenormal;
  if (a.IsZero() && b.IsZero()) return 0;
  if (a.sign != b.sign) return a.sign ? -1 : 1;
  const Unpacked x = Unpack(a), y = Unpack(b);
  int order = 0;
  if (a.IsInfinity() || b.IsInfinity()) {
    order = a.IsInfinity() && b.IsInfinity() ? 0 : a.IsInfinity() ? 1 : -1;
  } else if (x.significand == 0 || y.significand == 0) {
    // Zero needs its own branch, because the exponent Unpack gives it is higher than that of a
    // normalized denormal.
    order = x.significand == 0 ? -1 : 1;
  } else if (x.exponent != y.exponent) {
    order = x.exponent > y.exponent ? 1 : -1;
  } else if (x.significand != y.significand) {
    order = x.significand > y.significand ? 1 : -1;
  }
  // The order so far is that of the magnitudes, so two negative numbers reverse it: -3 against -2
  // gives -1.
  return a.sign ? -order : order;
}

Result FromFloat32(std::uint32_t bits) {
  const bool sign = (bits >> 31) != 0;
  const std::uint32_t exponent = (bits >> 23) & 0xFF;
  const std::uint64_t fraction = bits & 0x7FFFFF;
  if (exponent == 0xFF) {
    if (fraction == 0) return {Infinity(sign), 0};
    Real nan{sign, std::uint16_t(kMaxExponent), kIntegerBit | fraction << 40};
    const bool signaling = (fraction & 0x400000) == 0;
    nan.significand |= kQuietBit;
    return {nan, std::uint16_t(signaling ? kInvalid : 0)};
  }
  if (exponent == 0) {
    if (fraction == 0) return {Zero(sign), 0};
    const Real denormal = FromMagnitude(sign, fraction);
    // The value is fraction * 2^-149. Fraction 1 comes back from FromMagnitude with exponent
    // kBias, and the correction makes it 2^-149, which is a normal number in the wider format.
    return {{sign, std::uint16_t(denormal.exponent - 149), denormal.significand}, kDenormal};
  }
  return {{sign, std::uint16_t(exponent - 127 + kBias), kIntegerBit | fraction << 40}, 0};
}

Result FromFloat64(std::uint64_t bits) {
  const bool sign = (bits >> 63) != 0;
  const std::uint32_t exponent = (bits >> 52) & 0x7FF;
  const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
  if (exponent == 0x7FF) {
    if (fraction == 0) return {Infinity(sign), 0};
    Real nan{sign, std::uint16_t(kMaxExponent), kIntegerBit | fraction << 11};
    const bool signaling = (fraction & (1ull << 51)) == 0;
    nan.significand |= kQuietBit;
    return {nan, std::uint16_t(signaling ? kInvalid : 0)};
  }
  if (exponent == 0) {
    if (fraction == 0) return {Zero(sign), 0};
    const Real denormal = FromMagnitude(sign, fraction);
    return {{sign, std::uint16_t(denormal.exponent - 1074), denormal.significand}, kDenormal};
  }
  return {{sign, std::uint16_t(exponent - 1023 + kBias), kIntegerBit | fraction << 11}, 0};
}

Real FromInteger(std::int64_t value) {
  const bool sign = value < 0;
  // Negating as unsigned avoids the signed overflow of the lowest value, whose magnitude is 2^63.
  const std::uint64_t magnitude = sign ? 0 - std::uint64_t(value) : std::uint64_t(value);
  return FromMagnitude(sign, magnitude);
}

// Nine bytes hold two digits each, the lowest pair first, and the top bit of the tenth is the
// sign: 25 01 followed by zeros reads as 125. Digits above 9 are not rejected but count at their
// value.
Result FromBcd(const std::array<std::uint8_t, 10>& bytes) {
  std::uint64_t magnitude = 0;
  for (int i = 8; i >= 0; --i) {
    magnitude = magnitude * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 15);
  }
  return {FromMagnitude((bytes[9] & 0x80) != 0, magnitude), 0};
}

namespace {

// A finite value in an IEEE format of `bits` significand bits and exponent bias `bias`.
std::uint64_t ToIeee(const Real& value, int bits, int exponent_bits, Rounding rounding,
                     std::uint16_t& flags) {
  const std::int32_t bias = (1 << (exponent_bits - 1)) - 1;
  const std::uint64_t sign = std::uint64_t(value.sign ? 1 : 0) << (bits - 1 + exponent_bits);
  const std::uint64_t all_ones = (std::uint64_t(1) << exponent_bits) - 1;
  const std::uint64_t fraction_mask = (std::uint64_t(1) << (bits - 1)) - 1;
  if (value.IsNan() || value.IsUnsupported()) {
    if (value.IsUnsupported() || (value.significand & kQuietBit) == 0) flags |= kInvalid;
    const std::uint64_t payload =
        value.IsUnsupported() ? kQuietBit : (value.significand | kQuietBit);
    // The shift left drops the integer bit, which these formats do not store, and the shift right
    // keeps the top bits - 1 of the payload.
    return sign | all_ones << (bits - 1) | ((payload << 1) >> (65 - bits));
  }
  if (value.IsInfinity()) return sign | all_ones << (bits - 1);
  if (value.IsZero()) return sign;
  if (value.IsDenormal()) flags |= kDenormal;
  const Unpacked u = Unpack(value);
  const Fields f =
      RoundFields(value.sign, u.exponent, Wide(u.significand), bits, 1 - bias, bias, rounding.mode);
  flags |= f.flags;
  if (f.overflow) {
    if (OverflowToInfinity(value.sign, rounding.mode)) return sign | all_ones << (bits - 1);
    return sign | (all_ones - 1) << (bits - 1) | fraction_mask;
  }
  if (f.zero_or_tiny) return sign | f.mantissa;
  // The integer bit is implied by a nonzero exponent field, so the mask removes it.
  return sign | std::uint64_t(f.exponent + bias) << (bits - 1) | (f.mantissa & fraction_mask);
}

}  // namespace

std::uint32_t ToFloat32(const Real& value, Rounding rounding, std::uint16_t& flags) {
  return std::uint32_t(ToIeee(value, 24, 8, rounding, flags));
}

std::uint64_t ToFloat64(const Real& value, Rounding rounding, std::uint16_t& flags) {
  return ToIeee(value, 53, 11, rounding, flags);
}

std::int64_t ToInteger(const Real& value, int bits, std::uint8_t mode, std::uint16_t& flags) {
  const std::int64_t indefinite = std::int64_t(~0ull << (bits - 1));
  if (value.IsNan() || value.IsInfinity() || value.IsUnsupported()) {
    flags |= kInvalid;
    return indefinite;
  }
  if (value.IsDenormal()) flags |= kDenormal;
  const Whole w = RoundWhole(value, mode);
  const std::uint64_t limit = std::uint64_t(1) << (bits - 1);
  // The test follows rounding and is lopsided like two's complement: with 16 bits -32768 fits, but
  // 32768 does not, nor does 32767.5 rounded to nearest.
  if (!w.fits || w.magnitude > limit || (w.magnitude == limit && !value.sign)) {
    flags |= kInvalid;
    return indefinite;
  }
  if (w.inexact) flags |= kPrecision;
  return value.sign ? std::int64_t(0 - w.magnitude) : std::int64_t(w.magnitude);
}

std::array<std::uint8_t, 10> ToBcd(const Real& value, std::uint8_t mode, std::uint16_t& flags,
                                   std::uint8_t indefinite_byte7) {
  std::array<std::uint8_t, 10> bytes{};
  const Whole w = value.IsNan() || value.IsInfinity() || value.IsUnsupported()
                      ? Whole{false, false, 0}
                      : RoundWhole(value, mode);
  // Eighteen digits are the most that fit. NaNs and infinities come here with `fits` false and
  // share the indefinite answer, in which bytes 0 to 6 stay zero.
  if (!w.fits || w.magnitude >= 1000000000000000000ull) {
    flags |= kInvalid;
    bytes[9] = 0xFF;
    bytes[8] = 0xFF;
    bytes[7] = indefinite_byte7;
    return bytes;
  }
  if (w.inexact) flags |= kPrecision;
  std::uint64_t rest = w.magnitude;
  for (int i = 0; i < 9; ++i) {
    const unsigned pair = unsigned(rest % 100);
    rest /= 100;
    bytes[i] = std::uint8_t((pair / 10) << 4 | pair % 10);
  }
  bytes[9] = value.sign ? 0x80 : 0x00;
  return bytes;
}

// Rounds to nearest whatever the control word says and drops the flags. A finite number beyond the
// range of a double becomes an infinity, so callers see that and not the original value.
double ToDouble(const Real& value) {
  std::uint16_t ignored = 0;
  const std::uint64_t bits = ToFloat64(value, {53, 0}, ignored);
  double result = 0;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

Real FromDouble(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return FromFloat64(bits).value;
}

}  // namespace vx::pc::x87
