// The chipset engine over a VGA: open-bus answers where a table holds nothing, writable and
// read-only bits, gates, answer codes, mirrors, mode flags and the chip's own ports.
#include "pc/devices/svga_chipset.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "pc/devices/ega_vga.h"

namespace vx::pc {
namespace {

constexpr ClockRate kRate{25000000};

class ChipsetTest : public ::testing::Test {
 protected:
  void Fit(const char* family, std::vector<ChipsetRegisterValue> values = {}) {
    const ChipsetFamily* found = FindChipsetFamily(family);
    ASSERT_NE(found, nullptr) << family;
    chip_ = std::make_unique<SvgaChipset>(*found, vga_, values);
    ASSERT_TRUE(vga_.Attach(bus_));
    ASSERT_TRUE(chip_->Attach(bus_));
  }
  std::uint8_t In(std::uint16_t port) { return bus_.In8(port, Cycles{0}); }
  void Out(std::uint16_t port, std::uint8_t value) { bus_.Out8(port, value, Cycles{0}); }
  std::uint8_t Get(std::uint16_t port, std::uint8_t index) {
    Out(port, index);
    return In(std::uint16_t(port + 1));
  }
  void Set(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
    Out(port, index);
    Out(std::uint16_t(port + 1), value);
  }

  PortBus bus_;
  VgaAdapter vga_{AdapterKind::kVga, 1024, Monitor::kPs2Colour, kRate};
  std::unique_ptr<SvgaChipset> chip_;
};

TEST_F(ChipsetTest, WhatNoTableHoldsIsAnOpenBus) {
  Fit("s3-928");
  Set(0x3C4, 0x99, 0x12);
  EXPECT_EQ(Get(0x3C4, 0x99), 0xFF);
  Set(0x3D4, 0x60, 0x00);
  EXPECT_EQ(Get(0x3D4, 0x60), 0xFF);
  EXPECT_EQ(In(0x3CD), 0xFF);
  // The standard registers still answer as the VGA's.
  Set(0x3D4, 0x0C, 0x5A);
  EXPECT_EQ(Get(0x3D4, 0x0C), 0x5A);
}

TEST_F(ChipsetTest, AGateLocksWritesAndAnIdentificationIsReadOnly) {
  Fit("s3-928");
  Set(0x3D4, 0x38, 0x00);
  Set(0x3D4, 0x35, 0x0F);
  EXPECT_EQ(Get(0x3D4, 0x35), 0x00);  // locked: the write is lost
  Set(0x3D4, 0x38, 0x48);
  Set(0x3D4, 0x35, 0xFF);
  EXPECT_EQ(Get(0x3D4, 0x35), 0x0F);  // only the low four bits store
  Set(0x3D4, 0x30, 0x00);
  EXPECT_EQ(Get(0x3D4, 0x30), 0x95);
}

TEST_F(ChipsetTest, AShutGateCanHideARegister) {
  Fit("et4000");
  EXPECT_EQ(Get(0x3D4, 0x37), 0xFF);
  Out(0x3BF, 0x03);
  Out(0x3D8, 0xA0);
  EXPECT_EQ(Get(0x3D4, 0x37), 0x0B);
  EXPECT_EQ(In(0x3BF), 0xFF);  // the key's ports are write-only
}

TEST_F(ChipsetTest, ProfileValuesReplaceResetValues) {
  Fit("et4000", {{{RegisterSpace::kCrtc, 0, 0x37}, 0x0D}});
  Out(0x3BF, 0x03);
  Out(0x3D8, 0xA0);
  EXPECT_EQ(Get(0x3D4, 0x37), 0x0D);
}

TEST_F(ChipsetTest, RegistersThatAnswerWithCodes) {
  Fit("cirrus-5428");
  Set(0x3C4, 0x06, 0x00);
  EXPECT_EQ(Get(0x3C4, 0x06), 0x0F);
  Set(0x3C4, 0x06, 0x12);
  EXPECT_EQ(Get(0x3C4, 0x06), 0x12);
}

TEST_F(ChipsetTest, AMirrorAndAModeFlag) {
  Fit("video7");
  Set(0x3D4, 0x0C, 0x55);
  EXPECT_EQ(Get(0x3D4, 0x1F), 0xBF);
  chip_.reset();
  Fit("trident-8900c");
  EXPECT_EQ(Get(0x3C4, 0x0B), 0x04);  // reading the version selects the new registers
  Set(0x3C4, 0x0E, 0x00);
  EXPECT_EQ(Get(0x3C4, 0x0E), 0x02);  // which invert bit 1 of what is written
  Set(0x3C4, 0x0B, 0x00);             // writing it selects the old ones
  Set(0x3C4, 0x0E, 0x00);
  EXPECT_EQ(Get(0x3C4, 0x0E), 0x00);
}

TEST_F(ChipsetTest, OwnIndexedPortsAndAnIndexPortWithTheChipInItsTopBits) {
  Fit("oak-067");
  Out(0x3DE, 0x0D);
  EXPECT_EQ(In(0x3DE), 0x40 | 0x0D);
  EXPECT_EQ(In(0x3DF), 0x80);
  Out(0x3DF, 0x38);
  EXPECT_EQ(Get(0x3DE, 0x0D), 0x38);
  EXPECT_EQ(Get(0x3DE, 0x23), 0xFF);
}

TEST_F(ChipsetTest, TheChipsPortsCannotBeTakenTwice) {
  Fit("chips-82c452");
  const ChipsetFamily* family = FindChipsetFamily("chips-82c452");
  VgaAdapter other{AdapterKind::kVga, 512, Monitor::kPs2Colour, kRate};
  SvgaChipset second(*family, other, {});
  EXPECT_FALSE(second.Attach(bus_));
}

TEST(ChipsetFamiliesTest, NamesAreUniqueAndFound) {
  std::set<std::string_view> names;
  for (const ChipsetFamily& family : ChipsetFamilies()) {
    EXPECT_TRUE(names.insert(family.name).second) << family.name;
    EXPECT_EQ(FindChipsetFamily(family.name), &family);
  }
  EXPECT_EQ(FindChipsetFamily("et5000"), nullptr);
}

}  // namespace
}  // namespace vx::pc
