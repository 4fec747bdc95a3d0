// The coprocessor's numbers: 80-bit extended reals and the arithmetic on them, rounded as the
// control word asks and raising the exception flags of the status word. Exceptions are always
// answered as masked ones (the default result); the caller decides what an unmasked one does.
#pragma once

#include <array>
#include <cstdint>

namespace vx::pc::x87 {

// Status-word exception flags.
inline constexpr std::uint16_t kInvalid = 0x0001;
inline constexpr std::uint16_t kDenormal = 0x0002;
inline constexpr std::uint16_t kZeroDivide = 0x0004;
inline constexpr std::uint16_t kOverflow = 0x0008;
inline constexpr std::uint16_t kUnderflow = 0x0010;
inline constexpr std::uint16_t kPrecision = 0x0020;

inline constexpr std::int32_t kBias = 16383;
inline constexpr std::int32_t kMaxExponent = 0x7FFF;
inline constexpr std::uint64_t kIntegerBit = 0x8000000000000000ull;

struct Real {
  bool sign = false;
  std::uint16_t exponent = 0;     // biased; 7FFFh for infinities and NaNs
  std::uint64_t significand = 0;  // with its explicit integer bit

  bool IsZero() const { return exponent == 0 && significand == 0; }
  bool IsDenormal() const { return exponent == 0 && significand != 0; }
  bool IsSpecial() const { return exponent == kMaxExponent; }
  bool IsInfinity() const { return IsSpecial() && significand == kIntegerBit; }
  bool IsNan() const { return IsSpecial() && significand != kIntegerBit; }
  // An unnormal: a non-zero exponent without the integer bit. The 387 and later refuse it.
  bool IsUnsupported() const { return exponent != 0 && (significand & kIntegerBit) == 0; }
  friend bool operator==(const Real&, const Real&) = default;
};

// How results are rounded: precision (24, 53 or 64 bits) and the rounding control field.
struct Rounding {
  int bits = 64;
  std::uint8_t mode = 0;  // 0 nearest, 1 down, 2 up, 3 toward zero
};

struct Result {
  Real value;
  std::uint16_t flags = 0;
};

Real Zero(bool sign = false);
Real One(bool sign = false);
Real Infinity(bool sign);
Real Indefinite();  // the quiet NaN that masked invalid operations produce
Real Pi();
Real FromBytes(const std::array<std::uint8_t, 10>& bytes);
std::array<std::uint8_t, 10> ToBytes(const Real& value);

// Arithmetic; `denormal_flag` says whether the unit reports denormal operands.
Result Add(const Real& a, const Real& b, Rounding rounding, bool denormal_flag);
Result Subtract(const Real& a, const Real& b, Rounding rounding, bool denormal_flag);
Result Multiply(const Real& a, const Real& b, Rounding rounding, bool denormal_flag);
Result Divide(const Real& a, const Real& b, Rounding rounding, bool denormal_flag);
Result SquareRoot(const Real& a, Rounding rounding, bool denormal_flag);
Result RoundToInteger(const Real& a, std::uint8_t mode);
Result Scale(const Real& a, const Real& by);
Result TwoToXMinusOne(const Real& a);
// An approximation through the host's double for the functions the benchmarks never need.
Result ThroughDouble(const Real& a, double (*function)(double));

// -1 less, 0 equal, 1 greater, 2 unordered; `projective`: the two infinities are one.
int Compare(const Real& a, const Real& b, bool projective, std::uint16_t& flags);

// Conversions. Stores round with `rounding`; an integer that does not fit is invalid.
Result FromFloat32(std::uint32_t bits);
Result FromFloat64(std::uint64_t bits);
Real FromInteger(std::int64_t value);
Result FromBcd(const std::array<std::uint8_t, 10>& bytes);
std::uint32_t ToFloat32(const Real& value, Rounding rounding, std::uint16_t& flags);
std::uint64_t ToFloat64(const Real& value, Rounding rounding, std::uint16_t& flags);
// `bits` 16, 32 or 64; the integer indefinite (the most negative value) when it does not fit.
std::int64_t ToInteger(const Real& value, int bits, std::uint8_t mode, std::uint16_t& flags);
// Rounded to an integer first; none fits: the packed-decimal indefinite, whose third byte the
// caller gives (units differ there).
std::array<std::uint8_t, 10> ToBcd(const Real& value, std::uint8_t mode, std::uint16_t& flags,
                                   std::uint8_t indefinite_byte7);

double ToDouble(const Real& value);
Real FromDouble(double value);

}  // namespace vx::pc::x87
