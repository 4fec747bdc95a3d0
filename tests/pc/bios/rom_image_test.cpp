/*
 * Builds BIOS and video ROM images from machine profiles and checks their bytes. Two helpers,
 * BiosCrc and IdentityRun, read an image as the fingerprint would, so the tests can check what a
 * machine is recognised by as well as where its fixed parts lie. Several tests loop over
 * ShippedProfiles, so a new profile is covered without a change here.
 */
#include "pc/bios/rom_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "pc/profile/profile_loader.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

std::vector<std::filesystem::path> Folders() {
  return {std::filesystem::path(VX_SOURCE_DIR) / "profiles"};
}

std::vector<MachineProfile> ShippedProfiles() {
  std::vector<MachineProfile> profiles = {DefaultProfile()};
  for (const auto& name : KnownProfileNames(Folders())) {
    auto result = SelectProfile(name, Folders());
    // A profile that fails to load is reported here and left out, so the others are still checked.
    EXPECT_TRUE(result.profile) << result.error.Message();
    if (result.profile) profiles.push_back(*result.profile);
  }
  return profiles;
}

// The checksum the fingerprint takes: CCITT polynomial, table-driven, from the entry point
// to FFFEh.
std::uint16_t BiosCrc(const std::vector<std::uint8_t>& rom) {
  std::uint16_t table[256];
  for (int i = 0; i < 256; ++i) {
    // Each entry is the effect of one byte leaving the top of the register. For i = 1, 0100h
    // becomes 8000h after seven shifts, and the eighth pushes the bit out and leaves 1021h.
    std::uint16_t crc = std::uint16_t(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = std::uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  const std::uint16_t entry = std::uint16_t(rom[0xFFF1] | rom[0xFFF2] << 8);
  std::uint16_t crc = 0;
  // The last byte taken is the model byte at FFFEh; the submodel byte at FFFFh stays outside the
  // checksum.
  for (std::uint32_t at = entry; at < 0xFFFF; ++at) {
    // The new byte enters at the low end while the table is indexed by the byte leaving at the
    // top. From a CRC of 0, a first byte of 41h simply gives 0041h.
    crc = std::uint16_t(((crc << 8) | rom[at]) ^ table[crc >> 8]);
  }
  return crc;
}

// The identity text: the printable run around the first keyword found from E000h.
std::string IdentityRun(const std::vector<std::uint8_t>& rom) {
  auto printable = [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; };
  // The order of the keywords outranks their position: the whole range is searched for one keyword
  // before the next is tried.
  for (const char* keyword : kRomKeywords) {
    const std::size_t length = std::strlen(keyword);
    for (std::uint32_t at = 0xE000; at <= 0xFFFE; ++at) {
      bool match = true;
      for (std::size_t i = 0; i < length && match; ++i) {
        // A keyword may start near the end of the image, so bytes past it count as 0 and can't
        // match. Only the ROM's letters are raised to upper case, which means the keywords must
        // already be in it.
        std::uint8_t b = at + i < rom.size() ? rom[at + i] : 0;
        if (b >= 'a' && b <= 'z') b = std::uint8_t(b - 32);
        match = b == std::uint8_t(keyword[i]);
      }
      if (!match) continue;
      // The run may reach back below E000h; only the keyword itself has to start in the searched
      // range.
      std::uint32_t start = at;
      while (start > 0 && printable(rom[start - 1])) --start;
      std::string run;
      for (std::uint32_t i = start; i < rom.size() && printable(rom[i]); ++i) run += char(rom[i]);
      return run;
    }
  }
  return "unknown";
}

TEST(RomImageTest, SameProfileSameBytes) {
  const MachineProfile profile = DefaultProfile();
  EXPECT_EQ(BuildBiosRom(profile), BuildBiosRom(profile));
}

TEST(RomImageTest, FixedPartsSitWhereCompatiblesKeepThem) {
  for (const MachineProfile& profile : ShippedProfiles()) {
    const auto rom = BuildBiosRom(profile);
    // This must stop the test on a wrong size, because the fixed offsets below are read without a
    // bounds check.
    ASSERT_EQ(rom.size(), kBiosRomSize);
    const auto& bios = profile.bios;
    EXPECT_EQ(rom[0xFFF0], 0xEA) << profile.name;
    EXPECT_EQ(rom[0xFFF1] | rom[0xFFF2] << 8, bios.entry_offset);
    EXPECT_EQ(rom[0xFFF3] | rom[0xFFF4] << 8, 0xF000);
    EXPECT_EQ(std::string(rom.begin() + 0xFFF5, rom.begin() + 0xFFFD), bios.date_text);
    EXPECT_EQ(rom[0xFFFE], bios.model);
    EXPECT_EQ(rom[0xFFFF], bios.submodel);
    const std::uint8_t* table = rom.data() + kConfigTableOffset;
    EXPECT_EQ(table[0] | table[1] << 8, 8);
    EXPECT_EQ(table[2], bios.model);
    EXPECT_EQ(table[3], bios.submodel);
    EXPECT_EQ(table[4], bios.revision);
    for (const RomText& text : bios.texts) {
      EXPECT_EQ(std::string(rom.begin() + text.offset,
                            rom.begin() + text.offset + std::ptrdiff_t(text.text.size())),
                text.text);
    }
    for (const StubPlace& place : BiosStubPlaces()) EXPECT_EQ(rom[place.offset], kTrapByte);
    EXPECT_EQ(rom[kIretOffset], 0xCF);
    // The filler never gives a machine the Tandy 1000's mark; only a profile's own text does.
    const bool tandy_mark = std::any_of(bios.texts.begin(), bios.texts.end(), [](const RomText& t) {
      return t.offset == 0xC000 && t.text[0] == 0x21;
    });
    EXPECT_EQ(rom[0xC000] == 0x21, tandy_mark) << profile.name;
  }
}

TEST(RomImageTest, EveryProfileHasItsOwnChecksum) {
  std::set<std::uint16_t> crcs;
  const auto profiles = ShippedProfiles();
  for (const MachineProfile& profile : profiles) {
    // insert().second is false when the value is already in the set, so a clash is reported under
    // the later profile's name.
    EXPECT_TRUE(crcs.insert(BiosCrc(BuildBiosRom(profile))).second) << profile.name;
  }
  // Even a one-byte difference elsewhere in the profile changes the code.
  MachineProfile other = DefaultProfile();
  other.memory.conventional_kb = 512;
  EXPECT_NE(BiosCrc(BuildBiosRom(other)), BiosCrc(BuildBiosRom(DefaultProfile())));
}

TEST(RomImageTest, IdentitySearchFindsExactlyTheProfileText) {
  for (const MachineProfile& profile : ShippedProfiles()) {
    const auto rom = BuildBiosRom(profile);
    const std::string run = IdentityRun(rom);
    bool is_a_text = false;
    // The run has to equal one whole text, so a printable filler byte directly before or after it
    // would fail the test.
    for (const RomText& text : profile.bios.texts) is_a_text = is_a_text || text.text == run;
    EXPECT_TRUE(is_a_text) << profile.name << ": " << run;
  }
}

TEST(RomImageTest, FillerNeverSpellsAKeyword) {
  MachineProfile profile = DefaultProfile();
  profile.bios.texts.clear();
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    // The memory size serves only to vary the image, from 600 to 639 KB. With the texts cleared, a
    // keyword found could come only from the bytes the builder adds itself.
    profile.memory.conventional_kb = 600 + seed;
    EXPECT_EQ(IdentityRun(BuildBiosRom(profile)), "unknown") << seed;
  }
}

TEST(RomImageTest, VideoRomCarriesHeaderAndTexts) {
  VideoProfile cga;
  EXPECT_TRUE(BuildVideoRom(cga).empty());
  VideoProfile vga;
  vga.adapter = AdapterKind::kVga;
  vga.rom_texts = {{0x0031, "761295520"}, {0x0100, "VGA BIOS"}};
  const auto rom = BuildVideoRom(vga);
  ASSERT_EQ(rom.size(), 0x8000u);
  EXPECT_EQ(rom[0], 0x55);
  EXPECT_EQ(rom[1], 0xAA);
  // The length byte counts blocks of 512 bytes: 40h * 512 = 8000h, the size checked above.
  EXPECT_EQ(rom[2], 0x40);
  EXPECT_EQ(std::string(rom.begin() + 0x31, rom.begin() + 0x3A), "761295520");
  EXPECT_EQ(std::string(rom.begin() + 0x100, rom.begin() + 0x108), "VGA BIOS");
}

}  // namespace
}  // namespace vx::pc
