/*
 * Feeds machine profiles to the loader as text, by name and by path, and checks the machine or the
 * refusal that comes back. A ProfileResult carries either a profile or an error with file, line,
 * key and reason, and most tests look at one of these two sides. CanonicalText turns a profile
 * into one string, which the tests use to compare whole machines and to see whether a key left a
 * trace. The tests share no changing state and may run in any order, but those that select by name
 * need the profiles folder of the source tree, and some need Unix paths such as /dev/zero.
 */
#include "pc/profile/profile_loader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

// The build supplies VX_SOURCE_DIR, so the folder is found whatever the working directory is.
const std::filesystem::path kProfiles = std::filesystem::path(VX_SOURCE_DIR) / "profiles";

// For texts that must load. A refusal is recorded as a failure with the loader's message, but the
// test goes on with a default-constructed MachineProfile, since value_or avoids reading an empty
// optional. Texts expected to be refused call ParseProfile directly.
MachineProfile Parse(std::string_view text) {
  ProfileResult result = ParseProfile(text, "test.ini");
  EXPECT_TRUE(result.profile.has_value()) << result.error.Message();
  return result.profile.value_or(MachineProfile{});
}

TEST(ProfileLoaderTest, EmptyFileIsTheDefaultMachine) {
  const MachineProfile profile = Parse("; nothing but a comment\n\n");
  // This only shows that both machines agree. The literal values below pin what the default is, so
  // a change to DefaultProfile is noticed too.
  EXPECT_EQ(CanonicalText(profile), CanonicalText(DefaultProfile()));
  EXPECT_EQ(profile.name, "IBM PC/XT 5160");
  EXPECT_EQ(profile.processor.model, Processor::k8088);
  EXPECT_EQ(profile.processor.clock_hz, 4772727u);
  EXPECT_EQ(profile.memory.conventional_kb, 640u);
  ASSERT_EQ(profile.video.size(), 1u);
  EXPECT_EQ(profile.video[0].adapter, AdapterKind::kCga);
  EXPECT_EQ(profile.boot_video_mode, 3);
  EXPECT_EQ(profile.bios.model, 0xFE);
}

TEST(ProfileLoaderTest, CommentsBlanksLineEndsAndAByteOrderMark) {
  // One text gathers the tolerated variations: the three bytes of a UTF-8 byte order mark, CR LF
  // line ends, a tab before a comment, spaces around the key and value, and capitals in section
  // and key names.
  const auto profile =
      Parse("\xEF\xBB\xBF; a machine\r\n[Processor]\r\n  Model = 80286 \r\n\t; note\r\n");
  EXPECT_EQ(profile.processor.model, Processor::k80286);
}

TEST(ProfileLoaderTest, ClockTexts) {
  struct Case {
    const char* text;
    std::uint64_t hz;
  };
  // The unit may be missing (hertz), follow without a space, or be in any of the letter cases
  // shown. Fractions must come out to the exact hertz: 4.77 MHz is 4770000 and not the default
  // 4772727, and 66.666666 MHz is 66666666.
  const Case cases[] = {{"4772727", 4772727},  {"4772727 Hz", 4772727},     {"4.77 MHz", 4770000},
                        {"8MHz", 8000000},     {"66.666666 MHz", 66666666}, {"9545 kHz", 9545000},
                        {"33.3 mhz", 33300000}};
  for (const Case& c : cases) {
    const auto profile = Parse(std::string("[processor]\nclock=") + c.text + "\n");
    EXPECT_EQ(profile.processor.clock_hz, c.hz) << c.text;
  }
}

TEST(ProfileLoaderTest, OverridesKeepTheRestAndDeriveWhatFollows) {
  // Only three things are given here. The integrated coprocessor follows from the model, and the
  // video memory, display and ROM texts follow from the adapter, while memory keeps its default of
  // 640 KB.
  const auto profile = Parse(
      "[processor]\nmodel=80486dx\n[video]\nadapter=VGA\n[bios]\n"
      "text_E100=\"  (C) 1993 Me \\x01\"\n");
  EXPECT_EQ(profile.processor.model, Processor::k80486DX);
  EXPECT_EQ(profile.processor.coprocessor, Coprocessor::kIntegrated);
  EXPECT_EQ(profile.video[0].memory_kb, 256u);
  EXPECT_EQ(profile.video[0].display, Monitor::kPs2Colour);
  EXPECT_FALSE(profile.video[0].rom_texts.empty());
  ASSERT_EQ(profile.bios.texts.size(), 1u);  // given texts replace the default ones
  // The offset is read as hexadecimal from the end of the key: text_E100 gives E100h.
  EXPECT_EQ(profile.bios.texts[0].offset, 0xE100);
  // The quotes keep the two leading spaces, and the four characters \x01 in the profile become a
  // single byte of value 1.
  EXPECT_EQ(profile.bios.texts[0].text, "  (C) 1993 Me \x01");
  EXPECT_EQ(profile.memory.conventional_kb, 640u);
}

TEST(ProfileLoaderTest, OsVariableOnlyWhenTheProfileSetsIt) {
  // Gives the value of the first OS entry, so an earlier duplicate would hide a later one. The
  // explicit std::string is needed because all returns of a lambda without a declared return type
  // must have the same type.
  auto has_os = [](const MachineProfile& profile) {
    for (const auto& [name, value] : profile.dos.environment) {
      if (name == "OS") return value;
    }
    return std::string("(none)");
  };
  EXPECT_EQ(has_os(Parse("")), "(none)");
  EXPECT_EQ(has_os(Parse("[dos]\nos=Windows_NT\n")), "Windows_NT");
  // The key in [dos] wins over the same variable in [environment], even though the latter comes
  // first.
  EXPECT_EQ(has_os(Parse("[environment]\nOS=DOS\n[dos]\nos=Windows_NT\n")), "Windows_NT");
}

TEST(ProfileLoaderTest, MonochromeFirstAdapterBootsInMode7) {
  EXPECT_EQ(Parse("[video]\nadapter=mda\n").boot_video_mode, 7);
  EXPECT_EQ(Parse("[video]\nadapter=ega\ndisplay=mono\n").boot_video_mode, 7);
  // Mode 7 is asked for explicitly and is acceptable because the second adapter is an MDA. The EGA
  // gets switch setting 9, which the table of broken profiles below refuses for a monochrome
  // display, so the second adapter has not turned the first one monochrome.
  const auto two = Parse("[machine]\nvideo_mode=7\n[video]\nadapter=ega\n[video2]\nadapter=mda\n");
  EXPECT_EQ(two.video.size(), 2u);
  EXPECT_EQ(two.video[0].ega_switches, 9);
}

TEST(ProfileLoaderTest, BrokenProfilesNameLineAndKey) {
  // One refused text with the place it must be blamed on. Lines count from 1 and include blank
  // ones; key is empty when the fault lies in a section header; reason_part is only a fragment, so
  // the wording around it may change.
  struct Case {
    const char* text;
    int line;
    const char* key;
    const char* reason_part;
  };
  const Case cases[] = {
      {"[processor]\nclock=fast\n", 2, "clock", "not a clock"},
      {"[processor]\nmodel=Z80\n", 2, "model", "unknown processor"},
      {"[processor]\n\nmodel=8088\nmodel=8086\n", 4, "model", "given twice"},
      {"[processor]\nspeed=8\n", 2, "speed", "unknown key"},
      {"[memory]\nconventional_kb=704\n", 2, "conventional_kb", "128 to 640"},
      {"[memory]\nextended_kb=384\n", 2, "extended_kb", "beyond 1 MB"},
      {"[bios]\ndate=1/10/86\n", 2, "date", "exactly 8"},
      {"[bios]\nmodel=1FFh\n", 2, "model", "0 to 255"},
      {"[bios]\ntext_fff0=X\n", 2, "text_fff0", "would cover"},
      {"[bios]\ntext_e000=ABCD\ntext_e002=XY\n", 3, "text_e002", "overlaps"},
      {"[bios]\ntext_e000=bad \\q\n", 2, "text_e000", "backslash"},
      {"[bios]\ntext_e000=\"unclosed\n", 2, "text_e000", "closing double quote"},
      {"[bios]\ntext_e000=\"\n", 2, "text_e000", "closing double quote"},
      {"[video]\nadapter=cga\nmemory_kb=64\n", 3, "memory_kb", "memory size"},
      {"[video]\nadapter=mda\ndisplay=colour\n", 3, "display", "cannot drive"},
      {"[video]\nadapter=ega\ndisplay=mono\nega_switches=9\n", 4, "ega_switches",
       "does not select"},
      {"[video]\nadapter=cga\nrom_text_0010=X\n", 3, "rom_text_0010", "no video ROM"},
      {"[video]\nadapter=vga\n[video2]\nadapter=cga\n", 3, "adapter", "same ports"},
      {"[video]\nadapter=vga\n[video2]\ndisplay=mono\n", 3, "adapter", "must name"},
      {"[machine]\nvideo_mode=7\n", 2, "video_mode", "no adapter"},
      {"[processor]\nmodel=80286\ncoprocessor=8087\n", 3, "coprocessor", "cannot work"},
      {"[processor]\nmodel=8088\ncoprocessor=80387\n", 3, "coprocessor", "cannot work"},
      {"[processor]\nmodel=80386DX\ncoprocessor=4C87DLC\n", 3, "coprocessor", "cannot work"},
      {"[processor]\ncoprocessor=Nx587\nmodel=80386DX\n", 2, "coprocessor", "cannot work"},
      {"[processor]\nmodel=Pentium\ncoprocessor=none\n", 3, "coprocessor", "cannot work"},
      {"[processor]\nmodel=8086\ncoprocessor=emulated\n", 3, "coprocessor", "cannot work"},
      {"[processor]\ncoprocessor=80587\n", 2, "coprocessor", "unknown coprocessor"},
      {"[processor]\nclock=4001 MHz\n", 2, "clock", "not a clock"},
      {"[bios]\npci_host_bridge=82430FX\n", 2, "pci_host_bridge", "unknown host bridge"},
      {"[bios]\ncpu_identification=maybe\n", 2, "cpu_identification", "number"},
      {"[processor]\nvirtual_8086=yes\n", 2, "virtual_8086", "no virtual-8086"},
      {"[dos]\nversion=3.3\n", 2, "version", "DOS version"},
      {"[cpu]\nmodel=8088\n", 1, "", "unknown section"},
      {"[processor\n", 1, "", "end in ]"},
      {"model=8088\n", 1, "model", "before any"},
      {"[processor]\njust words\n", 2, "just words", "key=value"},
      {"[video]\nadapter=vga\nchipset=et5000\n", 3, "chipset", "unknown chipset"},
      {"[video]\nadapter=vga\nchipset=et4000 s3-928\n", 3, "chipset", "two chipset families"},
      {"[video]\nadapter=vga\nchipset=et4000, s3-928\n", 3, "chipset", "two chipset"},
      {"[video]\nadapter=ega\nchipset=et4000\n", 3, "chipset", "only a VGA"},
      {"[video]\nadapter=vga\nchipset=et4000\nchipset_cr37=100h\n", 4, "chipset_cr37", "0 to 255"},
      {"[video]\nadapter=vga\nchipset_cr99=0Bh\nchipset=et4000\n", 3, "chipset_cr99",
       "no such register"},
      {"[video]\nadapter=vga\nchipset=s3-928\nchipset_cr37=0Bh\n", 4, "chipset_cr37",
       "no such register"},
      {"[video]\nadapter=vga\nchipset_sr0b=04h\n", 3, "chipset_sr0b", "no chipset"},
      {"[video]\nadapter=vga\nvesa=2\n", 3, "vesa", "VESA version"},
      {"[video]\nadapter=cga\nvesa=1.2\n", 3, "vesa", "only a VGA"},
      {"[video]\nadapter=vga\nstatus_high_bits=2\n", 3, "status_high_bits", "CGA-class"},
      {"[video]\nadapter=cga\nstatus_high_bits=16\n", 3, "status_high_bits", "0 to 15"},
      {"[video]\nadapter=cga\nport_03da=40h\n", 3, "port_03da", "standard adapters"},
      {"[bios]\nint10_0000=AX=1\n", 2, "int10_0000", "not a vendor function"},
      {"[bios]\nint16_6f00=SI=4850h\n", 2, "int16_6f00", "registers returned"},
      {"[bios]\nint16_6f00=BX=10000h\n", 2, "int16_6f00", "up to FFFFh"},
      {"[bios]\npos_slot_9=8FDBh\n", 2, "pos_slot_9", "1 to 8"},
      {"[bios]\npos_slot_1=8FDBh 1 2 3 4 5\n", 2, "pos_slot_1", "up to four"},
      {"[memory]\nrefresh=sram\n", 2, "refresh", "known: dma, board"},
      {"[memory]\nrefresh_per_mille=501\n", 2, "refresh_per_mille", "0 to 500"},
      {"[memory]\nrefresh_interval_ns=999\n", 2, "refresh_interval_ns", "1000 to 1000000"},
      {"[memory]\nrefresh_interval_ns=2000\nrefresh_hold_ns=2000\n", 3, "refresh_hold_ns",
       "at most half the refresh interval"},
      {"[memory]\nrefresh_interval_ns=2000\nrefresh_hold_ns=1001\n", 3, "refresh_hold_ns",
       "at most half"},
      {"[memory]\nrefresh_hold_ns=16000\n", 2, "refresh_hold_ns", "at most half"},
      {"[memory]\nrefresh_per_mille=20\nrefresh_hold_ns=300\n", 3, "refresh_hold_ns", "not both"},
  };
  // The checks don't stop at a failure, and each prints its text, so one run shows every row that
  // is wrong.
  for (const Case& c : cases) {
    ProfileResult result = ParseProfile(c.text, "broken.ini");
    EXPECT_FALSE(result.profile.has_value()) << c.text;
    EXPECT_EQ(result.error.file, "broken.ini") << c.text;
    EXPECT_EQ(result.error.line, c.line) << c.text;
    EXPECT_EQ(result.error.key, c.key) << c.text;
    EXPECT_NE(result.error.reason.find(c.reason_part), std::string::npos)
        << c.text << " -> " << result.error.reason;
  }
}

// The processor is named with the article its name is spoken with.
TEST(ProfileLoaderTest, RefusalsNameTheProcessorAsItIsSaid) {
  // Here the whole reason is compared, since the article is the point. The first character is not
  // enough to choose it: 80286 and 386SLC both start with a digit but take "an" and "a", MII and
  // MediaGX share an M and differ, and U5S takes "a" despite its vowel.
  const std::pair<const char*, const char*> cases[] = {
      {"[processor]\nmodel=8088\ncoprocessor=80387\n",
       "an 8088 cannot work with the coprocessor 80387"},
      {"[processor]\nmodel=80286\nvirtual_8086=yes\n", "an 80286 has no virtual-8086 mode"},
      {"[processor]\nmodel=Am386DX\ncoprocessor=integrated\n",
       "an Am386DX cannot work with the coprocessor integrated"},
      {"[processor]\nmodel=i486SL\ncoprocessor=none\n",
       "an i486SL cannot work with the coprocessor none"},
      {"[processor]\nmodel=Itanium\ncoprocessor=none\n",
       "an Itanium cannot work with the coprocessor none"},
      {"[processor]\nmodel=MII\ncoprocessor=none\n",
       "an MII cannot work with the coprocessor none"},
      {"[processor]\nmodel=Nx586\ncoprocessor=80387\n",
       "an Nx586 cannot work with the coprocessor 80387"},
      {"[processor]\nmodel=V20\n[memory]\nextended_kb=64\n",
       "a V20 addresses no memory beyond 1 MB"},
      {"[processor]\nmodel=MediaGX\ncoprocessor=none\n",
       "a MediaGX cannot work with the coprocessor none"},
      {"[processor]\nmodel=U5S\ncoprocessor=80387\n",
       "a U5S cannot work with the coprocessor 80387"},
      {"[processor]\nmodel=386SLC\ncoprocessor=Nx587\n",
       "a 386SLC cannot work with the coprocessor Nx587"},
  };
  for (const auto& [text, reason] : cases) {
    EXPECT_EQ(ParseProfile(text, "x.ini").error.reason, reason) << text;
  }
}

TEST(ProfileLoaderTest, ProcessorIdentificationKeys) {
  // With "yes" the profile gives no identification value, so the 4310h expected below must come
  // from the processor model.
  const auto profile = Parse(
      "[processor]\nmodel=i386SL\nclock=1500 MHz\n[bios]\ncpu_identification=yes\n"
      "pci_host_bridge=82443bx\n");
  EXPECT_EQ(profile.processor.clock_hz, 1'500'000'000u);
  EXPECT_EQ(profile.bios.cpu_identification, 0x4310);
  EXPECT_EQ(profile.bios.pci_host_bridge, HostBridge::k82443Bx);
  // "none" leaves the optional empty, which is distinct from an identification of zero.
  EXPECT_FALSE(Parse("[bios]\ncpu_identification=none\n").bios.cpu_identification.has_value());
}

TEST(ProfileLoaderTest, RefreshKeysSayWhoRefreshesAndHow) {
  // Unsaid, the processor's kind of board decides.
  EXPECT_EQ(RefreshOf(Parse("")), RefreshKind::kDma);
  // The three unsaid cases split by processor: the default 8088 and the V20 refresh by DMA, the
  // 80286 by the board.
  EXPECT_EQ(RefreshOf(Parse("[processor]\nmodel=V20\n")), RefreshKind::kDma);
  EXPECT_EQ(RefreshOf(Parse("[processor]\nmodel=80286\n")), RefreshKind::kBoard);
  // The hold of 400 is well within the limit of half the interval, here 31250.
  const auto board =
      Parse("[memory]\nrefresh=Board\nrefresh_interval_ns=62500\nrefresh_hold_ns=400\n");
  EXPECT_EQ(RefreshOf(board), RefreshKind::kBoard);
  EXPECT_EQ(board.memory.refresh_interval_ns, 62500u);
  EXPECT_EQ(board.memory.refresh_hold_ns, 400u);
  // An older profile's share still loads, and the new keys change the ROM only when given.
  const auto share = Parse("[processor]\nmodel=80386DX\n[memory]\nrefresh_per_mille=20\n");
  EXPECT_EQ(share.memory.refresh_per_mille, 20u);
  // The searched text includes the equals sign, so a "refresh_per_mille=" in the canonical text
  // would not match it.
  EXPECT_EQ(CanonicalText(share).find("refresh="), std::string::npos);
  EXPECT_NE(CanonicalText(board).find("refresh=board,62500,400"), std::string::npos);
}

TEST(ProfileLoaderTest, FingerprintHardwareKeys) {
  // Covers keys whose names carry numbers. int16_6f00 stands for vector 16h with AX=6F00h,
  // pos_slot_3 for slot 3, chipset_cr37 for register 37h and port_1bc6 for port 1BC6h. The first
  // vendor call is quoted and the second is not, and both forms must load.
  const auto profile = Parse(
      "[bios]\nint16_6f00=\"BX=4850h CF=0\"\nint15_4dd4=BX=4850h CX=0101h CF=1\npos=yes\n"
      "pos_slot_3=8FDBh 0Ch\nxga_mode=yes\n"
      "[video]\nadapter=vga\nchipset=ET4000\nchipset_cr37=0Fh\nchipset_port3cd=40h\n"
      "vesa=1.2\n[video2]\nadapter=mda\nport_1bc6=40h\n");
  const BiosProfile& bios = profile.bios;
  // ASSERT rather than EXPECT, because the lines below index into the vector and must not run if
  // an entry is absent.
  ASSERT_EQ(bios.vendor_calls.size(), 2u);
  EXPECT_EQ(bios.vendor_calls[0].vector, 0x16);
  EXPECT_EQ(bios.vendor_calls[0].ax, 0x6F00);
  // Registers are indexed AX, BX, CX from 0, so BX is entry 1 and CX entry 2. One that the profile
  // doesn't name stays empty instead of becoming zero, as AX does here.
  EXPECT_EQ(bios.vendor_calls[0].registers[1], 0x4850);
  EXPECT_FALSE(bios.vendor_calls[0].registers[0].has_value());
  EXPECT_FALSE(bios.vendor_calls[0].carry);
  EXPECT_EQ(bios.vendor_calls[1].registers[2], 0x0101);
  EXPECT_TRUE(bios.vendor_calls[1].carry);
  EXPECT_TRUE(bios.pos_registers);
  ASSERT_EQ(bios.pos_adapters.size(), 1u);
  EXPECT_EQ(bios.pos_adapters[0].slot, 3);
  // The first number after the equals sign is the adapter's id, and those after it fill pos from
  // index 0.
  EXPECT_EQ(bios.pos_adapters[0].id, 0x8FDB);
  EXPECT_EQ(bios.pos_adapters[0].pos[0], 0x0C);
  EXPECT_TRUE(bios.xga_mode);
  const VideoProfile& vga = profile.video[0];
  EXPECT_EQ(vga.chipset, "et4000");
  // Values keep the order of the profile. An indexed register stores its index in the third field
  // and leaves the second 0, while a plain port stores its number in the second and leaves the
  // third 0.
  const std::vector<ChipsetRegisterValue> values = {{{RegisterSpace::kCrtc, 0, 0x37}, 0x0F},
                                                    {{RegisterSpace::kPort, 0x3CD, 0}, 0x40}};
  EXPECT_EQ(vga.chipset_registers, values);
  // The major version is in the high byte and the minor in the low byte: 1.2 becomes 0102h.
  EXPECT_EQ(vga.vesa_version, 0x0102);
  // The expected vector needs its outer parentheses: the macro would otherwise take the commas
  // inside the template arguments and braces as separators between its own arguments.
  EXPECT_EQ(profile.video[1].fixed_ports,
            (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x1BC6, 0x40}}));
  // The new keys enter the canonical text, and so the ROM filler, only when given.
  EXPECT_NE(CanonicalText(profile).find("chipset=et4000"), std::string::npos);
  EXPECT_EQ(CanonicalText(DefaultProfile()).find("chipset"), std::string::npos);
}

TEST(ProfileLoaderTest, MessageNamesFileLineAndKey) {
  ProfileResult result = ParseProfile("[processor]\nclock=fast\n", "profiles/x.ini");
  // The first 38 characters reach two letters into the quoted value "fast", so file, line, key and
  // their order are fixed while the explanation after them stays free.
  EXPECT_EQ(result.error.Message().substr(0, 38), "profiles/x.ini, line 2, key clock: \"fa");
}

TEST(ProfileLoaderTest, AFailureLateInTheFileLeavesNothingLoaded) {
  // The name and model before the bad key are valid and would have been read by then. The result
  // must still hold no profile, not a partly filled one.
  ProfileResult result =
      ParseProfile("[machine]\nname=Half\n[processor]\nmodel=80286\n[memory]\nbad=1\n", "x.ini");
  EXPECT_FALSE(result.profile.has_value());
  EXPECT_EQ(result.error.line, 6);
}

TEST(ProfileLoaderTest, OversizedFileIsRefused) {
  // The text is one long comment, which would load if it were shorter, so its size, one byte above
  // the limit, is the only ground for refusal.
  const std::string big(kMaxProfileBytes + 1, ';');
  ProfileResult result = ParseProfile(big, "big.ini");
  EXPECT_FALSE(result.profile.has_value());
  EXPECT_NE(result.error.reason.find("larger"), std::string::npos);
}

TEST(ProfileLoaderTest, EveryShippedProfileLoads) {
  const std::vector<std::filesystem::path> folders = {kProfiles};
  const auto names = KnownProfileNames(folders);
  // The exact result for the shipped folder, in sorted order: adding, removing or renaming a
  // profile means changing this list too.
  const std::vector<std::string> expected = {
      "386dx-33",
      "386sl-laptop",
      "486dx2-66",
      "486dx4-100",
      "ahead-b-286",
      "am386dx-40",
      "am486dx4-100",
      "athlon-700",
      "ati-28800-386",
      "att-6300",
      "avance-2101-486",
      "chips-82c452-386",
      "cirrus-510-286",
      "cirrus-5428-486",
      "cirrus-6440-486",
      "compaq-deskpro-386",
      "compaq-deskpro-486",
      "compaq-portable-3",
      "ct-38600dx-33",
      "cyrix-486dlc-40",
      "cyrix-6x86-p166",
      "cyrix-iii-400",
      "cyrix-mii-300",
      "dell-310",
      "ega-mda",
      "et4000-486",
      "everex-viewpoint-386",
      "genoa-6400-386",
      "hp-vectra",
      "hualon-86304-386",
      "ibm-486slc2-50",
      "ibm-5150",
      "k5-pr133",
      "k6-2-300",
      "mxic-86010-386",
      "ncr-77c22e-486",
      "nx586-p100",
      "oak-067-386",
      "paradise-wd90c30-386",
      "pc-at",
      "pcjr",
      "pentium-100",
      "pentium-4-1500",
      "pentium-ii-400",
      "pentium-mmx-233",
      "primus-2000-486",
      "ps2-model-30",
      "ps2-model-50",
      "ps2-model-80",
      "rapidcad-33",
      "realtek-3106-486",
      "rise-mp6-266",
      "s3-928-486",
      "tandy-1000",
      "tandy-1000sl",
      "trident-8900c-386",
      "tseng-et3000-286",
      "umc-85c408-386",
      "umc-u5s-33",
      "vga-hercules",
      "video7-386",
      "weitek-5186-486",
      "winchip-c6-200",
      "xt-hercules",
      "xt-mda",
      "xt-v20",
      "yamaha-6388-386",
      "zymos-286",
  };
  EXPECT_EQ(names, expected);
  std::set<std::string> canonical;
  for (const auto& name : names) {
    ProfileResult result = SelectProfile(name, folders);
    ASSERT_TRUE(result.profile.has_value()) << result.error.Message();
    // insert reports false for a text already in the set, so this fails when two shipped profiles
    // describe the same machine. The name printed is that of the later one.
    EXPECT_TRUE(canonical.insert(CanonicalText(*result.profile)).second) << name;
  }
}

TEST(ProfileLoaderTest, ShippedIbmMachinesCarryIbmModelBytes) {
  const std::vector<std::filesystem::path> folders = {kProfiles};
  struct Case {
    const char* name;
    std::uint8_t model;
    const char* date;
  };
  // The model byte is what software reads to tell these machines apart: FFh for the PC, FEh for
  // the XT and FCh for the AT. The dates have the eight characters that the loader demands.
  for (const Case& c : {Case{"ibm-5150", 0xFF, "10/27/82"}, Case{"xt-mda", 0xFE, "01/10/86"},
                        Case{"pc-at", 0xFC, "11/15/85"}}) {
    auto result = SelectProfile(c.name, folders);
    ASSERT_TRUE(result.profile) << result.error.Message();
    EXPECT_EQ(result.profile->bios.model, c.model) << c.name;
    EXPECT_EQ(result.profile->bios.date_text, c.date) << c.name;
  }
}

TEST(ProfileLoaderTest, UnknownNameListsTheKnownOnes) {
  const std::vector<std::filesystem::path> folders = {kProfiles};
  // A near miss of the shipped name "pcjr". It must be refused, not matched loosely, and the
  // message then helps by listing the names that exist.
  ProfileResult result = SelectProfile("pc-jr", folders);
  EXPECT_FALSE(result.profile.has_value());
  const std::string message = result.error.Message();
  EXPECT_NE(message.find("unknown machine profile \"pc-jr\""), std::string::npos) << message;
  EXPECT_NE(message.find("ibm-5150"), std::string::npos) << message;
  EXPECT_NE(message.find("xt-v20"), std::string::npos) << message;
}

TEST(ProfileLoaderTest, PathsLoadAndMissingFilesAreNamed) {
  // With no folders to search, the first two calls can't succeed or fail by name lookup, so the
  // text must be treated as a path.
  const std::vector<std::filesystem::path> folders;
  auto loaded = SelectProfile((kProfiles / "pc-at.ini").string(), folders);
  ASSERT_TRUE(loaded.profile) << loaded.error.Message();
  EXPECT_EQ(loaded.profile->processor.model, Processor::k80286);
  auto missing = SelectProfile("/nonexistent/machine.ini", folders);
  EXPECT_FALSE(missing.profile);
  EXPECT_EQ(missing.error.file, "/nonexistent/machine.ini");
  // No selection at all still gives a machine with a name, even without folders.
  EXPECT_FALSE(SelectProfile(std::nullopt, folders).profile->name.empty());
}

// A file whose reading fails is an error with its name, not an exception.
TEST(ProfileLoaderTest, AFileThatFailsToReadIsRefusedByName) {
  // On Linux this is a regular file that opens normally, but reading it from the start fails
  // because nothing is mapped at address 0. It therefore gets past the checks on existence and
  // file type and reaches the read itself.
  const ProfileResult failing = LoadProfileFile("/proc/self/mem");
  EXPECT_FALSE(failing.profile);
  EXPECT_TRUE(failing.read_failed);
  EXPECT_EQ(failing.error.file, "/proc/self/mem");
  // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
  // rest of the reason open.
  EXPECT_EQ(failing.error.reason.rfind("cannot be read", 0), 0u) << failing.error.reason;
  const ProfileResult missing = LoadProfileFile("/nonexistent/machine.ini");
  EXPECT_FALSE(missing.read_failed) << "a missing file is not a read failure";
}

// The reference database sits among the profiles but is none: its name is not taken for one.
TEST(ProfileLoaderTest, TheReferenceDatabaseIsNoProfileName) {
  const std::vector<std::filesystem::path> folders = {kProfiles};
  // LocateProfile only resolves a name to a path or an error text, so the refusal here comes
  // before anything is loaded.
  const ProfileLocation location = LocateProfile(kReferenceDatabaseStem, folders);
  EXPECT_FALSE(location.path);
  EXPECT_EQ(location.error.rfind("unknown machine profile \"reference\"", 0), 0u) << location.error;
}

// What is there but is no file is not called missing.
TEST(ProfileLoaderTest, WhatIsNotAFileIsToldApartFromAMissingFile) {
  // /dev/zero never reaches an end, so it has to be refused by its type before it is read. The
  // root directory covers a path that exists but has no contents to read as text.
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {{"/nonexistent/machine.ini", "no such profile file"},
               {"/dev/zero", "not a regular file"},
               {"/", "not a regular file"}};
  for (const auto& each : cases) {
    const ProfileResult loaded = LoadProfileFile(each.path);
    EXPECT_FALSE(loaded.profile) << each.path;
    EXPECT_EQ(loaded.error.reason, each.reason) << each.path;
  }
}

}  // namespace
}  // namespace vx::pc
