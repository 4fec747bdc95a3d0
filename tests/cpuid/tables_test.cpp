/*
 * Checks the per-class lookup tables with fixed inputs: a measured clock is snapped to the
 * standard clocks of its class, and clock factors and names are read by code, including codes that
 * have no entry. The snapping cases run as one parameterized suite and the lookups as plain tests.
 */
#include "cpuid/tables.h"

#include <gtest/gtest.h>

namespace vx::cpuid {
namespace {

struct SnapCase {
  std::uint8_t code;
  std::uint16_t measured;
  std::uint16_t expected;
};

class SnapTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapTest, SnapsToTheClassesStandardClock) {
  const SnapCase& c = GetParam();
  EXPECT_EQ(SnapToStandardClock(c.measured, StandardClocks(c.code)), c.expected);
}

// Snapping does not simply pick the nearest clock: 56 is 6 above 50 and 10 below 66, yet gives 66.
// Some values stay as measured, such as 1005, while 1004 still becomes 1000.
INSTANTIATE_TEST_SUITE_P(Lists, SnapTest,
                         ::testing::Values(SnapCase{0x12, 64, 66}, SnapCase{0x12, 55, 50},
                                           SnapCase{0x12, 56, 66}, SnapCase{0x12, 29, 25},
                                           SnapCase{0x12, 30, 33}, SnapCase{0x12, 110, 110},
                                           SnapCase{0x12, 10, 25}, SnapCase{0x20, 1004, 1000},
                                           SnapCase{0x20, 1005, 1005}, SnapCase{0x2B, 200, 266},
                                           SnapCase{0x1D, 133, 133}, SnapCase{0x09, 40, 40}));

TEST(TablesTest, EveryClassHasAFactorAndNoCodeBeyond2EhHasOne) {
  for (unsigned code = 0; code <= kLastClassCode; ++code) {
    EXPECT_GT(ClockFactor(std::uint8_t(code)), 0u) << code;
  }
  EXPECT_EQ(ClockFactor(0x2F), 0u);
  EXPECT_EQ(ClockFactor(0xFF), 0u);
}

TEST(TablesTest, ClassesNamedElsewhereHaveNoFallbackName) {
  for (std::uint8_t code : {0x17, 0x1B, 0x1C, 0x1D, 0x24, 0x2E, 0x2F, 0xFF}) {
    EXPECT_TRUE(ClassName(code).empty()) << int(code);
  }
  EXPECT_EQ(ClassName(0x00), "Intel 8088");
  EXPECT_EQ(ClassName(0x2D), "IDT/Centaur WinChip 3");
}

TEST(TablesTest, CoprocessorNamesWithTheGapsUnknown) {
  EXPECT_EQ(CoprocessorName(0), "None");
  EXPECT_EQ(CoprocessorName(17), "NexGen Nx587");
  EXPECT_EQ(CoprocessorName(100), "Internal");
  EXPECT_EQ(CoprocessorName(16), "Unknown FPU");
  EXPECT_EQ(CoprocessorName(19), "Unknown FPU");
}

}  // namespace
}  // namespace vx::cpuid
