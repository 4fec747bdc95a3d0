/*
 * Checks the x87 number routines as plain functions on Real values, bit for bit and flag for flag,
 * without a coprocessor object. One table drives a parameterised test for the four basic
 * operations; separate tests cover square root, conversions, comparison and scaling. Arithmetic
 * returns a Result holding value and flags, while the narrowing conversions and Compare report
 * through a flags variable that the caller supplies and must clear before a fresh check.
 */
#include "pc/cpu/x87_number.h"

#include <gtest/gtest.h>

namespace vx::pc::x87 {
namespace {

// Fields are taken as given, with no normalising. The integer bit is explicit, so a normal value
// is significand / 2^63 times 2^(exponent - 0x3FFF): 0x4000 with 0xC000000000000000 is 1.5 * 2 =
// 3.
Real Make(std::uint16_t exponent, std::uint64_t significand, bool sign = false) {
  return {sign, exponent, significand};
}

// Precision in bits, then rounding control: 0 nearest, 1 down, 2 up, 3 toward zero.
constexpr Rounding kNearest64{64, 0};

struct ArithmeticCase {
  const char* what;
  Result (*operation)(const Real&, const Real&, Rounding, bool);
  Real a, b;
  Rounding rounding;
  Real expected;
  std::uint16_t flags;
};

class ArithmeticTest : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(ArithmeticTest, RoundsAndFlagsAsTheUnitDoes) {
  const ArithmeticCase& c = GetParam();
  // The last argument turns denormal reporting on; the doubled-denormal case depends on it.
  const Result r = c.operation(c.a, c.b, c.rounding, true);
  EXPECT_EQ(r.value.sign, c.expected.sign) << c.what;
  EXPECT_EQ(r.value.exponent, c.expected.exponent) << c.what;
  EXPECT_EQ(r.value.significand, c.expected.significand) << std::hex << r.value.significand;
  // Compared whole, so an extra flag fails just as a missing one does.
  EXPECT_EQ(r.flags, c.flags) << c.what;
}

const Real kOne = One();
const Real kTwo = Make(0x4000, 0x8000000000000000);
const Real kThree = Make(0x4000, 0xC000000000000000);
// 2 - 2^-59. Adding 1 gives 3 - 2^-59, which fits in 64 bits but lies far less than half a unit
// from 3 at 53 bits.
const Real kBelowTwo = Make(0x3FFF, 0xFFFFFFFFFFFFFFF0);
// Half of the last place of 1.0, so 1 + 2^-64 is an exact tie: nearest keeps the even significand,
// rounding up adds one.
const Real kTiny = Make(0x3FBF, 0x8000000000000000);  // 2^-64
const Real kSmallest = Make(0, 1);                    // the smallest denormal
const Real kHuge = Make(0x7FFE, 0xFFFFFFFFFFFFFFFF);

// Several results hang on the rounding mode: overflow yields infinity to nearest but the largest
// finite value toward zero, and an exact zero difference is negative only when rounding down. In
// the underflow case, halving 0x8000000000000001 at exponent 1 leaves a tie that goes to the even
// 0x4000000000000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArithmeticTest,
    ::testing::Values(
        ArithmeticCase{"1 + 2", Add, kOne, kTwo, kNearest64, kThree, 0},
        ArithmeticCase{"1 + 2^-64 to nearest", Add, kOne, kTiny, kNearest64, kOne, kPrecision},
        ArithmeticCase{"1 + 2^-64 up",
                       Add,
                       kOne,
                       kTiny,
                       {64, 2},
                       Make(0x3FFF, 0x8000000000000001),
                       kPrecision},
        // The coprocessor probe's sum: at 64 bits exact, at 53 bits rounded to 3.
        ArithmeticCase{"just below 2, plus 1", Add, kBelowTwo, kOne, kNearest64,
                       Make(0x4000, 0xBFFFFFFFFFFFFFF8), 0},
        ArithmeticCase{"the same at 53 bits", Add, kBelowTwo, kOne, {53, 0}, kThree, kPrecision},
        ArithmeticCase{"1 - 1 is +0", Subtract, kOne, kOne, kNearest64, Zero(false), 0},
        ArithmeticCase{"1 - 1 rounding down is -0", Subtract, kOne, kOne, {64, 1}, Zero(true), 0},
        ArithmeticCase{"1 / 3 to nearest", Divide, kOne, kThree, kNearest64,
                       Make(0x3FFD, 0xAAAAAAAAAAAAAAAB), kPrecision},
        ArithmeticCase{"1 / 3 toward zero",
                       Divide,
                       kOne,
                       kThree,
                       {64, 3},
                       Make(0x3FFD, 0xAAAAAAAAAAAAAAAA),
                       kPrecision},
        ArithmeticCase{"1 / 0", Divide, kOne, Zero(), kNearest64, Infinity(false), kZeroDivide},
        ArithmeticCase{"0 / 0", Divide, Zero(), Zero(), kNearest64, Indefinite(), kInvalid},
        ArithmeticCase{"a denormal doubled", Add, kSmallest, kSmallest, kNearest64, Make(0, 2),
                       kDenormal},
        ArithmeticCase{"overflow", Multiply, kHuge, kTwo, kNearest64, Infinity(false),
                       kOverflow | kPrecision},
        ArithmeticCase{
            "overflow toward zero", Multiply, kHuge, kTwo, {64, 3}, kHuge, kOverflow | kPrecision},
        ArithmeticCase{"underflow to a denormal", Divide, Make(1, 0x8000000000000001), kTwo,
                       kNearest64, Make(0, 0x4000000000000000), kUnderflow | kPrecision},
        ArithmeticCase{"infinity minus infinity", Subtract, Infinity(false), Infinity(false),
                       kNearest64, Indefinite(), kInvalid}));

// The same sum as the doubled denormal in the table, with reporting off.
TEST(X87NumberTest, DenormalsAreReportedOnlyByUnitsThatDoSo) {
  EXPECT_EQ(Add(kSmallest, kSmallest, kNearest64, false).flags, 0);
}

TEST(X87NumberTest, SquareRootRoundsItsLastBit) {
  const Result root = SquareRoot(kTwo, kNearest64, true);
  EXPECT_EQ(root.value.exponent, 0x3FFF);
  // The root's next bits are below one half, so nearest rounds down here.
  EXPECT_EQ(root.value.significand, 0xB504F333F9DE6484ull);
  EXPECT_EQ(root.flags, kPrecision);
  EXPECT_EQ(SquareRoot(Make(0x4001, 0x8000000000000000), kNearest64, true).value, kTwo);
  EXPECT_EQ(SquareRoot(One(true), kNearest64, true).flags, kInvalid);
}

TEST(X87NumberTest, RealFormatsRoundTrip) {
  std::uint16_t flags = 0;
  EXPECT_EQ(ToFloat32(Pi(), kNearest64, flags), 0x40490FDBu);
  EXPECT_EQ(ToFloat64(Pi(), kNearest64, flags), 0x400921FB54442D18ull);
  EXPECT_EQ(flags, kPrecision);
  // Pi/2, the smallest denormal, negative zero and infinity: sign and special encodings must
  // survive the trip.
  for (const std::uint32_t bits : {0x3FC90FDBu, 0x00000001u, 0x80000000u, 0x7F800000u}) {
    flags = 0;
    EXPECT_EQ(ToFloat32(FromFloat32(bits).value, kNearest64, flags), bits) << std::hex << bits;
  }
  EXPECT_EQ(FromFloat32(0x00000001).flags, kDenormal);
  EXPECT_EQ(FromFloat64(0x3FF0000000000000ull).value, One());
  EXPECT_EQ(FromBytes(ToBytes(kBelowTwo)), kBelowTwo);
}

TEST(X87NumberTest, IntegersRoundByTheRoundingControl) {
  std::uint16_t flags = 0;
  // 1.25 * 2 = 2.5, a tie: nearest picks the even 2, up gives 3. Likewise -3.5 goes to -4.
  const Real two_and_half = Make(0x4000, 0xA000000000000000);
  EXPECT_EQ(ToInteger(two_and_half, 16, 0, flags), 2);
  EXPECT_EQ(ToInteger(two_and_half, 16, 2, flags), 3);
  EXPECT_EQ(ToInteger(Make(0x4000, 0xE000000000000000, true), 16, 0, flags), -4);
  EXPECT_EQ(flags, kPrecision);
  flags = 0;
  // One past the 16-bit maximum: the result is the most negative integer, with invalid raised and
  // precision not.
  EXPECT_EQ(ToInteger(Make(0x400E, 0x8000000000000000), 16, 0, flags), -32768);  // 32768
  EXPECT_EQ(flags, kInvalid);
  EXPECT_EQ(FromInteger(-5), Make(0x4001, 0xA000000000000000, true));
}

TEST(X87NumberTest, PackedDecimalWithTheUnitsOwnIndefinite) {
  std::uint16_t flags = 0;
  // Two digits a byte, lowest pair first: 90 lands in byte 0, 12 in byte 4, and the sign in the
  // top bit of byte 9. The last argument shows up only in the indefinite, as its byte 7.
  const auto bytes = ToBcd(FromInteger(-1234567890), 0, flags, 0xC0);
  EXPECT_EQ(bytes[0], 0x90);
  EXPECT_EQ(bytes[4], 0x12);
  EXPECT_EQ(bytes[9], 0x80);
  EXPECT_EQ(FromBcd(bytes).value, FromInteger(-1234567890));
  const auto indefinite = ToBcd(Indefinite(), 0, flags, 0xC0);
  EXPECT_EQ(indefinite[9], 0xFF);
  EXPECT_EQ(indefinite[8], 0xFF);
  EXPECT_EQ(indefinite[7], 0xC0);
  EXPECT_EQ(flags, kInvalid);
}

// The bool selects projective infinity, where the sign is ignored. Results are -1, 0 or 1, and 2
// for unordered, which also raises invalid.
TEST(X87NumberTest, InfinitiesCompareEqualOnlyWhenProjective) {
  std::uint16_t flags = 0;
  EXPECT_EQ(Compare(Infinity(false), Infinity(true), true, flags), 0);
  EXPECT_EQ(Compare(Infinity(false), Infinity(true), false, flags), 1);
  EXPECT_EQ(Compare(kOne, kTwo, false, flags), -1);
  EXPECT_EQ(Compare(Zero(true), Zero(false), false, flags), 0);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(Compare(Indefinite(), kOne, false, flags), 2);
  EXPECT_EQ(flags, kInvalid);
}

TEST(X87NumberTest, ScaleAddsToTheExponentExactly) {
  // Scaling by -1 lowers the exponent from 0x4000 to 0x3FFF and leaves the significand alone, so
  // nothing is rounded.
  const Result half_pi = Scale(Pi(), One(true));
  EXPECT_EQ(half_pi.value, Make(0x3FFF, Pi().significand));
  EXPECT_EQ(half_pi.flags, 0);
}

}  // namespace
}  // namespace vx::pc::x87
