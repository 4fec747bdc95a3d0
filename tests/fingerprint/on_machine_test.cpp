// The start-up detections against the shipped machine profiles: each virtual PC must answer
// the probes as the real cards and BIOSes do.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fingerprint/bios_identity.h"
#include "fingerprint/video_config.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"

namespace vx {
namespace {

// Records a failure and returns null when the profile does not load or the machine does not boot,
// so tests assert on the result before use. Power-on is fixed at 3600 seconds after midnight,
// which gives a known starting time.
std::unique_ptr<pc::Machine> BootShipped(const std::string& name) {
  const std::vector<std::filesystem::path> folders = {std::filesystem::path(VX_SOURCE_DIR) /
                                                      "profiles"};
  const pc::ProfileResult loaded = pc::SelectProfile(name, folders);
  if (!loaded.profile) {
    ADD_FAILURE() << loaded.error.Message();
    return nullptr;
  }
  pc::MachineOptions options;
  options.power_on_time = pc::PowerOnTime{3600, 1990, 6, 1};
  auto booted = pc::Machine::Boot(*loaded.profile, options);
  EXPECT_TRUE(booted.machine) << booted.error;
  return std::move(booted.machine);
}

constexpr VideoDisplay kMdaMonochrome = VideoDisplay::kMdaMonochrome;
constexpr VideoDisplay kCgaColour = VideoDisplay::kCgaColour;
constexpr VideoDisplay kEgaColour = VideoDisplay::kEgaColour;
constexpr VideoDisplay kPs2Colour = VideoDisplay::kPs2Colour;
using enum VideoAdapter;

// An empty secondary slot means that no second adapter may be reported. The class and the adapter
// text can differ: for xt-hercules the class is MDA while the text is Hercules Graphics Card.
struct VideoCase {
  const char* profile;
  AdapterSlot primary;
  AdapterSlot secondary;
  const char* primary_class;
  const char* primary_adapter_text;
};

class ShippedVideoTest : public ::testing::TestWithParam<VideoCase> {};

TEST_P(ShippedVideoTest, DetectsTheProfilesAdapters) {
  const VideoCase& c = GetParam();
  auto machine = BootShipped(c.profile);
  ASSERT_TRUE(machine);
  const VideoConfig config = DetectVideoConfig(*machine);
  EXPECT_EQ(config.primary, c.primary);
  EXPECT_EQ(config.secondary, c.secondary);
  EXPECT_EQ(config.primary_class, c.primary_class);
  EXPECT_EQ(config.primary_adapter_text, c.primary_adapter_text);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ShippedVideoTest,
    ::testing::Values(
        VideoCase{"ibm-5150", {kCga, kCgaColour}, {}, "CGA", "CGA"},
        VideoCase{"xt-v20", {kCga, kCgaColour}, {}, "CGA", "CGA"},
        VideoCase{"xt-mda", {kMda, kMdaMonochrome}, {}, "MDA", "MDA"},
        VideoCase{"xt-hercules", {kHercules, kMdaMonochrome}, {}, "MDA", "Hercules Graphics Card"},
        VideoCase{"pc-at", {kEga, kEgaColour}, {}, "EGA", "EGA"},
        // Mode 7 is current: the MDA drives it and becomes the primary adapter.
        VideoCase{"ega-mda", {kMda, kMdaMonochrome}, {kEga, kEgaColour}, "MDA", "MDA"},
        // The BIOS reports the monochrome display as an MDA; the probe finds the Hercules card.
        VideoCase{"vga-hercules", {kVga, kPs2Colour}, {kHercules, kMdaMonochrome}, "VGA", "VGA"},
        VideoCase{"386dx-33", {kVga, kPs2Colour}, {}, "VGA", "VGA"},
        VideoCase{"486dx2-66", {kVga, kPs2Colour}, {}, "VGA", "VGA"},
        VideoCase{"pentium-100", {kVga, kPs2Colour}, {}, "VGA", "VGA"}),
    [](const auto& test_info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so the
      // hyphens are replaced: ibm-5150 runs as ibm_5150.
      std::string name = test_info.param.profile;
      for (char& c : name) c = (c == '-') ? '_' : c;
      return name;
    });

// The info text includes the date and revision suffix; the date field is the same day as a number,
// so 10/27/82 is 19821027.
struct BiosCase {
  const char* profile;
  const char* info;
  std::int32_t date;
};

class ShippedBiosTest : public ::testing::TestWithParam<BiosCase> {};

TEST_P(ShippedBiosTest, ReadsTheRomsIdentity) {
  auto machine = BootShipped(GetParam().profile);
  ASSERT_TRUE(machine);
  EXPECT_EQ(ReadBiosInfo(*machine), GetParam().info);
  EXPECT_EQ(ReadBiosDate(*machine), GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ShippedBiosTest,
    ::testing::Values(
        // The 5150's BIOS predates the configuration call: revision 0.
        BiosCase{"ibm-5150", "5700671 COPR. IBM 1981 (10/27/82, rev. 0)", 19821027},
        BiosCase{"pc-at", "62X0820 COPR. IBM 1981, 1985 (11/15/85, rev. 0)", 19851115},
        BiosCase{"386dx-33", "AMI 386 BIOS (C)1990 American Megatrends Inc. (04/09/90, rev. 0)",
                 19900409},
        BiosCase{"vga-hercules",
                 "Copyright (C) 1985-1989 Phoenix Technologies Ltd. (09/21/89, rev. 0)", 19890921}),
    [](const auto& test_info) {
      std::string name = test_info.param.profile;
      for (char& c : name) c = (c == '-') ? '_' : c;
      return name;
    });

// Two boots of one profile must agree, so nothing that varies from boot to boot may lie in the
// covered ROM range.
TEST(ShippedBiosTest, CrcCoversTheBiosCodeAndTellsRomsApart) {
  auto xt = BootShipped("xt-mda");
  auto xt_again = BootShipped("xt-mda");
  auto at = BootShipped("pc-at");
  ASSERT_TRUE(xt && xt_again && at);
  EXPECT_EQ(ComputeBiosCrc16(*xt), ComputeBiosCrc16(*xt_again));
  EXPECT_NE(ComputeBiosCrc16(*xt), ComputeBiosCrc16(*at));
  // The range starts at the reset vector's far jump target.
  const FarPointer entry{xt->Read16({0xFFFF, 3}), xt->Read16({0xFFFF, 1})};
  // The far jump at FFFF:0000 has its opcode at offset 0, the target's offset at 1 and its segment
  // at 3. Subtracting the offset from FFFFh leaves the byte at offset FFFFh out of the range.
  EXPECT_EQ(ComputeBiosCrc16(*xt), Crc16Update(*xt, 0, entry, 0xFFFFu - entry.offset));
}

TEST(ShippedBiosTest, UidCarriesTheTickCount) {
  auto machine = BootShipped("pc-at");
  ASSERT_TRUE(machine);
  // The high word is widened to 32 bits before the shift. MakeSystemUid reads the count again
  // later, so nothing between the two reads may advance the machine's clock.
  const std::uint32_t ticks =
      machine->Read16({0x40, 0x6C}) | std::uint32_t{machine->Read16({0x40, 0x6E})} << 16;
  // At about 18.2 ticks a second, 3600 seconds come to roughly 65,500 ticks.
  EXPECT_GT(ticks, 0u);  // an hour after midnight
  // The longest text is 3 letters, two values of up to 8 digits and the NUL, 20 bytes in all. %X
  // has no width because the UID carries no leading zeros.
  char expected[40];
  std::snprintf(expected, sizeof expected, "UID%X%X", 0x1EE4u, ticks);
  EXPECT_EQ(MakeSystemUid(*machine, 0x1EE4), expected);
}

}  // namespace
}  // namespace vx
