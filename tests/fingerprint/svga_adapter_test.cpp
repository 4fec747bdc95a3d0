// IdentifySvgaAdapter on the shipped SVGA machines and on small variants: each family's text,
// each family found on its own machines only, the memory texts, XGA and the registers the
// probes leave behind.
#include "fingerprint/svga_adapter.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "fingerprint/svga_registers.h"
#include "fingerprint/video_config.h"
#include "fingerprint_machines.h"
#include "pc/devices/svga_chipset.h"

namespace vx {
namespace {

// A machine that fails to boot gives an empty text, which matches no expected string, so the
// failure shows as a mismatch instead of a null dereference.
std::string Identify(const std::string& profile) {
  auto machine = testing::BootShipped(profile);
  return machine ? IdentifySvgaAdapter(*machine) : "";
}

// Texts are compared whole, so the order of the parts, the commas and the spaces count as much as
// the names. A memory size marked (BIOS) is the BIOS fallback, one marked (VESA) comes from the
// VESA BIOS, and an unmarked one from the chip's own probe.
TEST(IdentifySvgaAdapterTest, ShippedMachines) {
  struct Case {
    const char* profile;
    const char* text;
  };
  const Case cases[] = {
      {"386dx-33", "VGA, unknown Chipset, 256kb Video Memory (BIOS)"},
      {"et4000-486",
       "VGA, Tseng ET 4000 with HiColor RAMDAC, DRAM, VESA, 1024kb Video Memory, 1024kb Video "
       "Memory (VESA)"},
      {"trident-8900c-386", "VGA, Trident TR8900C, 1024kb Video Memory"},
      {"everex-viewpoint-386",
       "VGA, Trident TR8900C, Everex Viewpoint, Monitor VGA, 512kb Video Memory"},
      {"s3-928-486", "VGA, S3 86c928 E, VESA, 1024kb Video Memory, 1024kb Video Memory (VESA)"},
      {"cirrus-5428-486", "VGA, Cirrus CL-GD5428, 256kb Video Memory (BIOS)"},
      {"cirrus-6440-486", "VGA, Cirrus CL-GD6440, 1024kb Video Memory"},
      {"cirrus-510-286", "VGA, Cirrus 510/520, 256kb Video Memory (BIOS)"},
      {"paradise-wd90c30-386",
       "VGA, Western Digital WD90C30, 16-Bit-Video, 16-Bit-ROMfixed-sync, 512kb Video Memory"},
      {"ati-28800-386", "VGA, ATI 28800-2VGAWonderBios : 1.5, 256kb Video Memory (BIOS)"},
      {"video7-386", "VGA, Video 7, VRAM, HT208 Version 1-3VRAM, 512kb Video Memory"},
      {"oak-067-386", "VGAOAK OTI-067, 512kb Video Memory"},
      {"tseng-et3000-286", "VGA, Tseng ET 3000, VRAM, 256kb Video Memory (BIOS)"},
      {"chips-82c452-386", "VGAChips&Technologies 82c452Rev : 3, 8-Bit DAC, 512kb Video Memory"},
      {"ahead-b-286", "VGA, Ahead B , 1024kb Video Memory"},
      {"genoa-6400-386", "VGA, Genoa 6400/6600, 256kb Video Memory (BIOS)"},
      {"zymos-286", "VGA, ZyMOS, 256kb Video Memory (BIOS)"},
      {"avance-2101-486", "VGA, Avance Logic AL2101, 1024kb Video Memory"},
      {"compaq-deskpro-486", "VGA, Compaq QVision 1024, 1024kb Video Memory"},
      {"mxic-86010-386", "VGA, MXIC MX86010, 256kb Video Memory (BIOS)"},
      {"ncr-77c22e-486", "VGA, NCR 77C22E, 256kb Video Memory (BIOS)"},
      {"primus-2000-486", "VGA, Primus 2000, 256kb Video Memory (BIOS)"},
      {"realtek-3106-486", "VGA, Realtek RT3106, 1024kb Video Memory"},
      {"umc-85c408-386", "VGA, UMC 85c408, 1024kb Video Memory"},
      {"weitek-5186-486", "VGA, Weitek, 256kb Video Memory (BIOS)"},
      {"yamaha-6388-386", "VGA, Yamaha 6388, 256kb Video Memory (BIOS)"},
      {"hualon-86304-386", "VGA, Hualon HM86304, 512kb Video Memory"},
      {"ps2-model-80", "VGA, XGA, unknown Chipset, 256kb Video Memory (BIOS)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Identify(c.profile), c.text) << c.profile;
}

// Works in two passes: it first notes which markers turn up in the text of each shipped VGA
// machine, then compares the collected sets with the table. A new shipped VGA profile with one of
// these chips must be added to its family's set, or the comparison fails.
TEST(IdentifySvgaAdapterTest, EachFamilyIsFoundOnItsOwnMachinesOnly) {
  // The text each probe family leaves, and the shipped machines that carry the family.
  const std::map<std::string, std::set<std::string>> families = {
      {", Video 7, ", {"video7-386"}},
      {", Ahead ", {"ahead-b-286"}},
      {", Genoa ", {"genoa-6400-386"}},
      {"Chips&Technologies ", {"chips-82c452-386"}},
      {", Trident ", {"trident-8900c-386", "everex-viewpoint-386", "ct-38600dx-33", "umc-u5s-33"}},
      {", Everex ", {"everex-viewpoint-386"}},
      {", Tseng ET 4000", {"et4000-486", "am386dx-40", "cyrix-486dlc-40", "rapidcad-33"}},
      {", Tseng ET 3000", {"tseng-et3000-286"}},
      {", ZyMOS", {"zymos-286"}},
      {"OAK OTI", {"oak-067-386"}},
      {", ATI ", {"ati-28800-386"}},
      {", Western Digital ", {"paradise-wd90c30-386"}},
      {", Avance Logic", {"avance-2101-486"}},
      {", Compaq ", {"compaq-deskpro-486"}},
      {", MXIC ", {"mxic-86010-386"}},
      {", NCR ", {"ncr-77c22e-486"}},
      {", Primus ", {"primus-2000-486"}},
      {", Realtek ", {"realtek-3106-486"}},
      {", UMC ", {"umc-85c408-386"}},
      {", Weitek", {"weitek-5186-486"}},
      {", Yamaha ", {"yamaha-6388-386"}},
      {", S3 ", {"s3-928-486", "am486dx4-100"}},
      {", Hualon ", {"hualon-86304-386"}},
      {", Cirrus CL-GD54", {"cirrus-5428-486", "486dx4-100"}},
      {", Cirrus CL-GD64", {"cirrus-6440-486"}},
      {", Cirrus 510", {"cirrus-510-286"}},
      {"XGA", {"ps2-model-80"}},
  };
  std::map<std::string, std::set<std::string>> seen;
  for (const std::string& name : testing::ShippedProfileNames()) {
    auto machine = testing::BootShipped(name);
    ASSERT_TRUE(machine) << name;
    // Machines whose primary adapter is of another class are passed over before identification, so
    // a profile named in the table must have a VGA as its primary.
    if (DetectVideoConfig(*machine).primary_class != "VGA") continue;
    const std::string text = IdentifySvgaAdapter(*machine);
    // There is no break after a hit because one text may carry several markers:
    // everex-viewpoint-386 gives both the Trident and the Everex marker and belongs to both sets.
    for (const auto& [marker, expected] : families) {
      if (text.find(marker) != std::string::npos) seen[marker].insert(name);
    }
  }
  for (const auto& [marker, expected] : families) {
    // Equality checks both directions, a machine missing from its family and a machine wrongly
    // placed in it. For a marker that never turned up, seen[marker] creates an empty set, which
    // then differs from the expected one.
    EXPECT_EQ(seen[marker], expected) << marker;
  }
}

// Takes the profile's text itself instead of a shipped name, so a test can vary a single register
// line.
std::string IdentifyText(const std::string& profile) {
  auto machine = testing::BootText(profile);
  return machine ? IdentifySvgaAdapter(*machine) : "";
}

TEST(IdentifySvgaAdapterTest, MemoryFromTheChipsRegisters) {
  // The profile claims 1024 KB in all three cases while the reported size follows CR 1Fh. The
  // results fit (low two bits + 1) * 256: 03h gives 4 * 256 = 1024, 00h gives 256, and FEh keeps
  // only 2, so 3 * 256 = 768.
  const std::string trident = "[video]\nadapter=vga\nmemory_kb=1024\nchipset=trident-8900c\n";
  EXPECT_EQ(IdentifyText(trident + "chipset_cr1f=03h\n"),
            "VGA, Trident TR8900C, 1024kb Video Memory");
  EXPECT_EQ(IdentifyText(trident + "chipset_cr1f=00h\n"),
            "VGA, Trident TR8900C, 256kb Video Memory");
  EXPECT_EQ(IdentifyText(trident + "chipset_cr1f=FEh\n"),
            "VGA, Trident TR8900C, 768kb Video Memory");
  // memory_kb again stays at 1024, so the 256 and 512 below can come only from the register lines.
  const std::string et4000 = "[video]\nadapter=vga\nmemory_kb=1024\nchipset=et4000\n";
  EXPECT_EQ(IdentifyText(et4000 + "chipset_cr37=03h\nchipset_cr36=80h\n"),
            "VGA, Tseng ET 4000, VRAM, 256kb Video Memory");
  EXPECT_EQ(IdentifyText(et4000 + "chipset_cr37=0Ah\n"),
            "VGA, Tseng ET 4000, DRAM, 512kb Video Memory");
}

// No chipset is named here, so no chip probe reports a size and the BIOS figure is used. That
// figure tops out at 256: a 512 KB card still reads 256kb.
TEST(IdentifySvgaAdapterTest, TheBiosReportsTheMemoryWhenNoProbeDid) {
  for (const auto& [memory_kb, text] :
       {std::pair{"64", "64kb"}, {"128", "128kb"}, {"192", "192kb"}, {"512", "256kb"}}) {
    EXPECT_EQ(IdentifyText(std::string("[video]\nadapter=vga\nmemory_kb=") + memory_kb + "\n"),
              std::string("VGA, unknown Chipset, ") + text + " Video Memory (BIOS)");
  }
  // A VESA BIOS marks the text; its memory is shown only beside a chip's own report.
  EXPECT_EQ(IdentifyText("[video]\nadapter=vga\nmemory_kb=512\nvesa=1.2\n"),
            "VGA, unknown Chipset, VESA, 256kb Video Memory (BIOS)");
}

TEST(IdentifySvgaAdapterTest, TheVesaBlockNamesTheChipAndItsMemory) {
  auto machine = testing::BootShipped("et4000-486");
  ASSERT_TRUE(machine);
  Registers r;
  // Function 4F00h fills a block at ES:DI, here 2000h:0100h, so the field at offset n of the block
  // is read below at 0100h + n. AX comes back as 004Fh: AL = 4Fh says the function exists and AH =
  // 0 that it succeeded.
  r.ax = 0x4F00;
  r.es = 0x2000;
  r.di = 0x0100;
  machine->Interrupt(0x10, r);
  EXPECT_EQ(r.ax, 0x004F);
  EXPECT_EQ(svga::RomText(*machine, 0x2000, 0x0100, 4), "VESA");
  EXPECT_EQ(machine->Read16({0x2000, 0x0104}), 0x0102);
  // The memory size counts blocks of 64 KB: 16 * 64 = 1024 KB, the figure shown with (VESA) in
  // this machine's text.
  EXPECT_EQ(machine->Read16({0x2000, 0x0112}), 16);
  // Far pointers lie in memory offset first, so the segment is taken from the higher word at 0108h
  // and the offset from 0106h. The mode list pointer below is read the same way.
  const FarPointer oem{machine->Read16({0x2000, 0x0108}), machine->Read16({0x2000, 0x0106})};
  EXPECT_EQ(svga::RomText(*machine, oem.segment, oem.offset, 17), "Tseng Labs ET4000");
  const FarPointer modes{machine->Read16({0x2000, 0x0110}), machine->Read16({0x2000, 0x010E})};
  EXPECT_EQ(machine->Read16(modes), 0x0100);
}

TEST(IdentifySvgaAdapterTest, AnXgaInItsOwnModeStartsTheText) {
  // This text ends inside the [bios] section, so a line appended before the [video] heading still
  // belongs to [bios]. That is how xga_mode=yes reaches its section in the first case.
  const std::string machine = "[processor]\nmodel=80386DX\n[bios]\npos=yes\npos_slot_4=8FDAh 02h\n";
  EXPECT_EQ(IdentifyText(machine + "xga_mode=yes\n[video]\nadapter=vga\n"),
            "XGA , unknown Chipset, 256kb Video Memory (BIOS)");
  // Without xga_mode the base text stays VGA and the XGA is listed after it. The chip search still
  // goes on and finds the S3 with its memory.
  EXPECT_EQ(IdentifyText(machine + "[video]\nadapter=vga\nchipset=s3-928\n"),
            "VGA, XGA, S3 86c928 E, 1024kb Video Memory");
  // Another adapter in the slot is no XGA.
  EXPECT_EQ(IdentifyText("[processor]\nmodel=80386DX\n[bios]\npos=yes\npos_slot_1=DDFFh 02h\n"
                         "[video]\nadapter=vga\n"),
            "VGA, unknown Chipset, 256kb Video Memory (BIOS)");
}

TEST(IdentifySvgaAdapterTest, AnyRegisterValuesGiveSomeTextAndTheSearchEnds) {
  // Every family with all its registers set to one value, as a careless profile might: the
  // probes must neither hang nor fail, and the text always starts from the base text.
  for (const pc::ChipsetFamily& family : pc::ChipsetFamilies()) {
    // These four values try each bit of a register as 0 and as 1, with equal and with opposite
    // neighbours.
    for (std::uint8_t value : {0x00, 0x55, 0xAA, 0xFF}) {
      // A fresh profile for each value keeps the register list from piling up, since the inner
      // loop appends to it.
      pc::MachineProfile profile = pc::DefaultProfile();
      profile.processor.model = pc::Processor::k80386DX;
      profile.processor.clock_hz = 25'000'000;
      profile.video.front().adapter = pc::AdapterKind::kVga;
      profile.video.front().display = pc::Monitor::kPs2Colour;
      profile.video.front().memory_kb = 512;
      profile.video.front().chipset = std::string(family.name);
      for (const pc::ChipRegister& entry : family.registers) {
        profile.video.front().chipset_registers.push_back({entry.address, value});
      }
      auto machine = testing::BootProfile(profile);
      ASSERT_TRUE(machine) << family.name;
      const std::string text = IdentifySvgaAdapter(*machine);
      EXPECT_EQ(text.substr(0, 3), "VGA") << family.name << " " << int(value);
      EXPECT_NE(text.find("Video Memory"), std::string::npos) << family.name << " " << text;
    }
  }
}

TEST(IdentifySvgaAdapterTest, ThePlainVgaKeepsItsRegisters) {
  auto machine = testing::BootShipped("386dx-33");
  ASSERT_TRUE(machine);
  // Reads indexes 00h to 18h behind each of the three index ports, 75 values in all. The snapshot
  // itself moves the index registers, so it says nothing about them; only the values behind them
  // are compared.
  auto snapshot = [&] {
    std::vector<std::uint8_t> values;
    for (std::uint16_t port : {0x3C4, 0x3CE, 0x3D4}) {
      for (std::uint8_t index = 0; index < 0x19; ++index) {
        machine->Out8(port, index);
        values.push_back(machine->In8(std::uint16_t(port + 1)));
      }
    }
    return values;
  };
  const auto before = snapshot();
  IdentifySvgaAdapter(*machine);
  EXPECT_EQ(snapshot(), before);
}

TEST(IdentifySvgaAdapterTest, TheProbesLeaveTheRegistersAsTheyState) {
  struct Case {
    const char* profile;
    std::uint16_t port;
    std::uint8_t index;
    std::uint8_t value;
    const char* why;
  };
  // The value is what must be left after identification, not always what was there before: the S3,
  // Cirrus and NCR rows pin down registers that their probes leave changed. The last column is
  // printed on failure.
  const Case cases[] = {
      {"s3-928-486", 0x3D4, 0x38, 0x48, "S3: CR 38h is not written back"},
      {"cirrus-5428-486", 0x3C4, 0x06, 0x12, "Cirrus: SR 06h stays 12h"},
      {"ncr-77c22e-486", 0x3C4, 0x05, 0x01, "NCR: SR 05h is not written back"},
      {"weitek-5186-486", 0x3C4, 0x11, 0x20, "Weitek: SR 11h written back"},
      {"avance-2101-486", 0x3D4, 0x1A, 0x00, "Avance: CR 1Ah written back"},
      {"paradise-wd90c30-386", 0x3D4, 0x29, 0x00, "Paradise: CR 29h written back"},
      {"paradise-wd90c30-386", 0x3CE, 0x0F, 0x00, "Paradise: GR 0Fh written back"},
      {"compaq-deskpro-486", 0x3CE, 0x0F, 0x00, "Compaq: GR 0Fh written back"},
      {"mxic-86010-386", 0x3C4, 0xA7, 0x00, "MXIC: SR A7h written back"},
  };
  for (const Case& c : cases) {
    // Each row boots its own machine, so no row sees registers touched by an earlier
    // identification, not even the second of the two paradise-wd90c30-386 rows.
    auto machine = testing::BootShipped(c.profile);
    ASSERT_TRUE(machine) << c.profile;
    IdentifySvgaAdapter(*machine);
    machine->Out8(c.port, c.index);
    EXPECT_EQ(machine->In8(std::uint16_t(c.port + 1)), c.value) << c.why;
  }
  // The Tseng probe writes the segment select back; the UMC probe its port 3BFh.
  auto tseng = testing::BootText(
      "[video]\nadapter=vga\nmemory_kb=1024\nchipset=et4000\nchipset_port3cd=42h\n");
  ASSERT_TRUE(tseng);
  IdentifySvgaAdapter(*tseng);
  EXPECT_EQ(tseng->In8(0x3CD), 0x42);
  auto umc = testing::BootShipped("umc-85c408-386");
  ASSERT_TRUE(umc);
  IdentifySvgaAdapter(*umc);
  EXPECT_EQ(umc->In8(0x3BF), 0x03);
}

}  // namespace
}  // namespace vx
