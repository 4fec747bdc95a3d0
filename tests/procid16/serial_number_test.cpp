/*
 * Checks that SerialNumberText writes its three 32-bit values in order, as six dash-separated
 * groups of four upper-case hexadecimal digits.
 */
#include "procid16/serial_number.h"

#include <gtest/gtest.h>

namespace vx::procid16 {
namespace {

struct SerialCase {
  std::uint32_t level1_eax, level3_edx, level3_ecx;
  const char* text;
};

class SerialNumberTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialNumberTest, SixGroupsHighHalfFirst) {
  const SerialCase& c = GetParam();
  EXPECT_EQ(SerialNumberText(c.level1_eax, c.level3_edx, c.level3_ecx), c.text);
}

// In the second row 0xFEDCBA98 becomes FEDC-BA98, so the high half leads. The first and last rows
// show that leading zeros are kept.
INSTANTIATE_TEST_SUITE_P(Texts, SerialNumberTest,
                         ::testing::Values(SerialCase{0x00000673, 0x0001E2A7, 0x0C4F31B9,
                                                      "0000-0673-0001-E2A7-0C4F-31B9"},
                                           SerialCase{0xFEDCBA98, 0x76543210, 0xABCDEF01,
                                                      "FEDC-BA98-7654-3210-ABCD-EF01"},
                                           SerialCase{0, 0, 0, "0000-0000-0000-0000-0000-0000"}));

}  // namespace
}  // namespace vx::procid16
