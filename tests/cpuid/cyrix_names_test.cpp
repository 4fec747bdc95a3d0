/*
 * Checks how two identification bytes and a CPUID family become a device name, an optional class
 * code and a coprocessor flag. A table of rows feeds one parameterized test, which calls
 * NameFromDirs once per row and compares all three results. No port or detection object is
 * involved and the rows share no state, so their order does not matter.
 */
#include "cpuid/cyrix_names.h"

#include <gtest/gtest.h>

namespace vx::cpuid {
namespace {

struct DirCase {
  std::uint8_t dir0, dir1;
  unsigned family;
  const char* name;
  // Held as an int so that -1 lies outside the class codes used in the table.
  int code;  // -1: none
  bool fpu;
};

class DirNameTest : public ::testing::TestWithParam<DirCase> {};

TEST_P(DirNameTest, NamesTheDevice) {
  const DirCase& c = GetParam();
  const CyrixName named = NameFromDirs(c.dir0, c.dir1, c.family);
  EXPECT_EQ(named.name, c.name);
  // The optional is tested before it is read, so a missing code compares as -1 and an unexpected
  // one shows its value.
  EXPECT_EQ(named.code ? int(*named.code) : -1, c.code);
  EXPECT_EQ(named.fpu_on_chip, c.fpu);
}

// Pairs of rows isolate one input. For 1Bh, DIR1 B2h names Texas Instruments and 32h names Cyrix,
// which differ in bit 7. For 31h, DIR1 22h adds the L that 21h lacks. For 45h, family 4 adds the
// clock multiplier that family 0 leaves out. The last row, 60h, shares the general name of FFh,
// with no code and no coprocessor. The rows are numbered by position, so inserting one renames the
// tests after it.
INSTANTIATE_TEST_SUITE_P(
    Table, DirNameTest,
    ::testing::Values(DirCase{0x00, 0x00, 0, "Cyrix Cx486SLC", -1, false},
                      DirCase{0x0B, 0x00, 0, "Cyrix Cx486DRu2", -1, false},
                      DirCase{0x16, 0x00, 0, "Cyrix Cx486Se", -1, false},
                      DirCase{0x17, 0x00, 0, "Cyrix Cx486S2e", -1, false},
                      DirCase{0x1A, 0x80, 0, "Texas Instruments Ti486DX", -1, true},
                      DirCase{0x1B, 0xB2, 0, "Texas Instruments Ti486DX2", -1, true},
                      DirCase{0x1B, 0x32, 0, "Cyrix Cx486DX2", -1, true},
                      DirCase{0x1F, 0x00, 0, "Cyrix Cx486DX4", -1, true},
                      DirCase{0x24, 0x00, 0, "Cyrix 5x86 (M1sc)", 0x1D, true},
                      DirCase{0x2D, 0x00, 0, "Cyrix 5x86-S (clock x3 mode)", 0x1D, true},
                      DirCase{0x2E, 0x00, 0, "Cyrix 5x86-P (clock x4 mode)", 0x1D, true},
                      DirCase{0x31, 0x21, 5, "Cyrix 6x86-S (clock x2 mode)", 0x1D, true},
                      DirCase{0x31, 0x22, 5, "Cyrix 6x86L-S (clock x2 mode)", 0x1D, true},
                      DirCase{0x37, 0x00, 0, "Cyrix 6x86-P (clock x3 mode)", 0x1D, true},
                      DirCase{0x3A, 0x00, 0, "Cyrix 6x86 (M1)", 0x1D, true},
                      DirCase{0x45, 0x00, 0, "Cyrix MediaGX", 0x1D, true},
                      DirCase{0x45, 0x00, 4, "Cyrix MediaGX (clock x3 mode)", 0x1D, true},
                      DirCase{0x40, 0x00, 4, "Cyrix MediaGX", 0x1D, true},
                      DirCase{0x44, 0x00, 5, "Cyrix GXm (clock x7 mode)", 0x1D, true},
                      DirCase{0x47, 0x00, 5, "Cyrix GXm (clock x5 mode)", 0x1D, true},
                      DirCase{0x52, 0x00, 6, "VIA Cyrix 6x86MX-S (clock x2.5 mode)", 0x24, true},
                      DirCase{0x5C, 0x00, 6, "VIA Cyrix 6x86MX-P (clock x3.5 mode)", 0x24, true},
                      DirCase{0x84, 0x00, 6, "VIA Cyrix III (clock x6.0 mode)", 0x2E, true},
                      DirCase{0x88, 0x00, 6, "VIA Cyrix III (clock x6.0 mode)", 0x2E, true},
                      DirCase{0x8B, 0x00, 6, "VIA Cyrix III (clock x7.5 mode)", 0x2E, true},
                      DirCase{0x80, 0x00, 6, "VIA Cyrix III", 0x2E, true},
                      DirCase{0xEF, 0x00, 0, "Cyrix Cx486S_a", -1, false},
                      DirCase{0xFD, 0x00, 0, "Cyrix OverDrive", -1, true},
                      DirCase{0xFE, 0x00, 0, "Texas Instruments Ti486SXL (Potomac)", -1, false},
                      DirCase{0xFF, 0x00, 0, "Cyrix/TI 486-class processor", -1, false},
                      DirCase{0x60, 0x00, 0, "Cyrix/TI 486-class processor", -1, false}));

}  // namespace
}  // namespace vx::cpuid
