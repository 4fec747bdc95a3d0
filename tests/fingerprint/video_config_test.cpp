/*
 * Runs the video detection against simulated cards: a rig registers handlers for INT 10h and the
 * adapter ports on a FakePlatform, and DetectVideoConfig then probes that platform. A case
 * switches on only what its cards would answer. The parameterised suite compares the adapters
 * found and their order in the two slots, and two further tests examine the port traffic the
 * probes cause. The last group checks the lookup tables without a rig.
 */
#include "fingerprint/video_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/fake_platform.h"

namespace vx {
namespace {

using testing::FakePlatform;

// The cards a test installs, answering the BIOS calls and the register probes as real ones do.
struct Cards {
  // BL describes the active display and BH the other one: 0108h means code 08h, a VGA with a
  // colour display, in first place and code 01h, an MDA, in second. When empty, the call goes
  // unanswered and AX comes back unchanged.
  std::optional<std::uint16_t> display_combination;  // BH:BL of INT 10h AX=1A00h
  // The lowest bit doesn't matter to the display: 09h >> 1 = 4 is an EGA with a colour display,
  // 0Bh gives 5, monochrome, and 0Ch gives 6, no display.
  std::optional<std::uint8_t> ega_switches;          // CL of INT 10h AH=12h BL=10h
  bool colour_crtc = false;
  bool mono_crtc = false;
  // Bits 4-6 of port 3BAh of a Hercules card; none for an MDA, whose bit 7 stands still.
  std::optional<std::uint8_t> hercules_id;
  std::uint8_t video_mode = 3;
};

// The handlers hold this or a reference to colour_ or mono_, so a rig must stay where it was
// built: in a copy they would still point at the old object.
class VideoRig {
 public:
  explicit VideoRig(const Cards& cards) : cards_(cards) {
    platform_.OnInterrupt(0x10, [this](Registers& r) { Video(r); });
    if (cards_.colour_crtc) AddCrtc(0x3D4, colour_);
    if (cards_.mono_crtc) AddCrtc(0x3B4, mono_);
    if (cards_.mono_crtc) {
      platform_.OnIn(0x3BA, [this] {
        ++status_reads_;
        // Bit 7 flips after each 100 reads, low for reads 1 to 99 and high for 100 to 199. The
        // condition asks whether hercules_id is set, not what it holds, so a plain Hercules with
        // ID 00h still shows a moving bit while an MDA never does.
        const std::uint8_t retrace = cards_.hercules_id && (status_reads_ / 100) % 2 ? 0x80 : 0;
        return std::uint8_t(retrace | cards_.hercules_id.value_or(0) | 0x01);
      });
    }
  }

  VideoConfig Detect() { return DetectVideoConfig(platform_); }
  FakePlatform& platform() { return platform_; }
  int status_reads() const { return status_reads_; }

 private:
  // Just enough of a CRTC to be found: a register select and the one register, 0Fh, that keeps
  // what is written. The start value 50h differs from the probe's 66h, so a missing restore shows.
  struct Crtc {
    std::uint8_t index = 0;
    std::uint8_t cursor_low = 0x50;
  };

  // Joins an index port and the data port after it to the same Crtc. Writes to registers other
  // than 0Fh are dropped, and those registers read as zero.
  void AddCrtc(std::uint16_t port, Crtc& crtc) {
    platform_.OnOut(port, [&crtc](std::uint8_t v) { crtc.index = v; });
    platform_.OnOut(std::uint16_t(port + 1), [&crtc](std::uint8_t v) {
      if (crtc.index == 0x0F) crtc.cursor_low = v;
    });
    platform_.OnIn(std::uint16_t(port + 1),
                   [&crtc] { return crtc.index == 0x0F ? crtc.cursor_low : std::uint8_t{0}; });
  }

  // Calls the cards don't support fall through with the registers untouched, as on a BIOS that
  // lacks the function. Only 0Fh is answered in every rig, so even the case without cards has a
  // current mode.
  void Video(Registers& r) {
    if (r.ax == 0x1A00 && cards_.display_combination) {
      r.ax = 0x001A;
      r.bx = *cards_.display_combination;
    } else if (r.ah() == 0x12 && r.bl() == 0x10 && cards_.ega_switches) {
      r.bx = 0x0003;  // colour mode, 256 KB
      r.cx = *cards_.ega_switches;
    } else if (r.ah() == 0x0F) {
      r.ax = Registers::Word(80, cards_.video_mode);
    }
  }

  Cards cards_;
  FakePlatform platform_;
  Crtc colour_;
  Crtc mono_;
  int status_reads_ = 0;
};

struct ProbeCase {
  const char* name;
  Cards cards;
  AdapterSlot primary;
  AdapterSlot secondary;
  const char* primary_class;
  const char* primary_adapter_text;
};

using enum VideoAdapter;
// The display names are brought in one by one because a second using enum would clash:
// VideoAdapter and VideoDisplay both have a kNone, and the unqualified name here means the
// adapter's.
constexpr VideoDisplay kNoDisplay = VideoDisplay::kNone;
constexpr VideoDisplay kMdaMonochrome = VideoDisplay::kMdaMonochrome;
constexpr VideoDisplay kCgaColour = VideoDisplay::kCgaColour;
constexpr VideoDisplay kEgaColour = VideoDisplay::kEgaColour;
constexpr VideoDisplay kPs2Monochrome = VideoDisplay::kPs2Monochrome;
constexpr VideoDisplay kPs2Colour = VideoDisplay::kPs2Colour;

class DetectVideoConfigTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(DetectVideoConfigTest, FindsAdaptersAndTheActiveOne) {
  const ProbeCase& c = GetParam();
  VideoRig rig(c.cards);
  const VideoConfig config = rig.Detect();
  EXPECT_EQ(config.primary, c.primary);
  EXPECT_EQ(config.secondary, c.secondary);
  EXPECT_EQ(config.primary_class, c.primary_class);
  EXPECT_EQ(config.primary_adapter_text, c.primary_adapter_text);
}

// With two cards present the video mode may decide which is primary: CGA and MDA trade places
// between mode 3 and mode 7, while a VGA keeps the slot its combination code gave it. A row's name
// becomes part of the test's name, so it must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Machines, DetectVideoConfigTest,
    ::testing::Values(
        ProbeCase{"Nothing", {}, {}, {}, "(unknown)", "(unknown)"},
        ProbeCase{"CgaAlone", {.colour_crtc = true}, {kCga, kCgaColour}, {}, "CGA", "CGA"},
        ProbeCase{"MdaAlone",
                  {.mono_crtc = true, .video_mode = 7},
                  {kMda, kMdaMonochrome},
                  {},
                  "MDA",
                  "MDA"},
        ProbeCase{"HerculesAlone",
                  {.mono_crtc = true, .hercules_id = 0x00, .video_mode = 7},
                  {kHercules, kMdaMonochrome},
                  {},
                  "MDA",
                  "Hercules Graphics Card"},
        ProbeCase{"HerculesPlusAlone",
                  {.mono_crtc = true, .hercules_id = 0x10, .video_mode = 7},
                  {kHerculesPlus, kMdaMonochrome},
                  {},
                  "MDA",
                  "Hercules Graphics Card Plus+"},
        ProbeCase{"InColorAlone",
                  {.mono_crtc = true, .hercules_id = 0x50, .video_mode = 7},
                  {kHerculesInColor, kEgaColour},
                  {},
                  "MDA",
                  "Hercules InColor Card"},
        ProbeCase{"CgaAndMdaInColourMode",
                  {.colour_crtc = true, .mono_crtc = true, .video_mode = 3},
                  {kCga, kCgaColour},
                  {kMda, kMdaMonochrome},
                  "CGA",
                  "CGA"},
        ProbeCase{"CgaAndMdaInMonoMode",
                  {.colour_crtc = true, .mono_crtc = true, .video_mode = 7},
                  {kMda, kMdaMonochrome},
                  {kCga, kCgaColour},
                  "MDA",
                  "MDA"},
        // The EGA is found first; mode 7 is current and its display is colour: swapped.
        ProbeCase{"EgaColourAndMdaInMode7",
                  {.ega_switches = 0x09, .colour_crtc = true, .mono_crtc = true, .video_mode = 7},
                  {kMda, kMdaMonochrome},
                  {kEga, kEgaColour},
                  "MDA",
                  "MDA"},
        ProbeCase{"EgaColourAndMdaInMode3",
                  {.ega_switches = 0x09, .colour_crtc = true, .mono_crtc = true, .video_mode = 3},
                  {kEga, kEgaColour},
                  {kMda, kMdaMonochrome},
                  "EGA",
                  "EGA"},
        // A monochrome EGA rules out the MDA probe; the CGA is the second adapter.
        ProbeCase{"EgaMonoAndCga",
                  {.ega_switches = 0x0B, .colour_crtc = true, .mono_crtc = true, .video_mode = 7},
                  {kEga, kMdaMonochrome},
                  {kCga, kCgaColour},
                  "EGA",
                  "EGA"},
        ProbeCase{"EgaSwitchesWithoutDisplay",
                  {.ega_switches = 0x0C},
                  {kEga, kNoDisplay},
                  {},
                  "EGA",
                  "EGA"},
        ProbeCase{"VgaAlone",
                  {.display_combination = 0x0008, .colour_crtc = true},
                  {kVga, kPs2Colour},
                  {},
                  "VGA",
                  "VGA"},
        // The combination code says MDA; the monochrome probe finds the Hercules card.
        ProbeCase{"VgaAndHercules",
                  {.display_combination = 0x0108,
                   .colour_crtc = true,
                   .mono_crtc = true,
                   .hercules_id = 0x00,
                   .video_mode = 3},
                  {kVga, kPs2Colour},
                  {kHercules, kMdaMonochrome},
                  "VGA",
                  "VGA"},
        // The BIOS names the MDA active; the monochrome probe puts it back in the primary slot.
        ProbeCase{"MdaActiveBesideVga",
                  {.display_combination = 0x0801,
                   .colour_crtc = true,
                   .mono_crtc = true,
                   .video_mode = 7},
                  {kMda, kMdaMonochrome},
                  {kVga, kPs2Colour},
                  "MDA",
                  "MDA"},
        // With a VGA among them the slots are never swapped, whatever the mode.
        ProbeCase{"VgaKeptPrimaryInMode7",
                  {.display_combination = 0x0108,
                   .colour_crtc = true,
                   .mono_crtc = true,
                   .video_mode = 7},
                  {kVga, kPs2Colour},
                  {kMda, kMdaMonochrome},
                  "VGA",
                  "VGA"},
        ProbeCase{"McgaMono",
                  {.display_combination = 0x000B},
                  {kMcga, kPs2Monochrome},
                  {},
                  "MCGA",
                  "MCGA"},
        ProbeCase{"CombinationFFh",
                  {.display_combination = 0x00FF, .colour_crtc = true},
                  {},
                  {},
                  "(unknown)",
                  "(unknown)"},
        ProbeCase{"CombinationAboveTwelve",
                  {.display_combination = 0x000D},
                  {},
                  {},
                  "(unknown)",
                  "(unknown)"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(DetectVideoConfigTest, CrtcProbeRestoresTheCursorRegister) {
  VideoRig rig({.colour_crtc = true});
  rig.Detect();
  std::vector<std::uint8_t> data_writes;
  for (const auto& [port, value] : rig.platform().port_writes()) {
    if (port == 0x3D5) data_writes.push_back(value);
  }
  // Exactly two data writes are allowed, the trial value 66h and then the old 50h. The restore
  // must come last, or the cursor would stay moved.
  EXPECT_EQ(data_writes, (std::vector<std::uint8_t>{0x66, 0x50}));
}

TEST(DetectVideoConfigTest, MdaRetracePollGivesUpAfter32768Reads) {
  VideoRig rig({.mono_crtc = true, .video_mode = 7});
  rig.Detect();
  // An MDA's bit 7 never moves, so the poll runs to its limit of 32768 reads; the extra one is a
  // read outside that count. Without a limit the detection would hang on this card.
  EXPECT_EQ(rig.status_reads(), 1 + 32768);
}

TEST(VideoTablesTest, DisplayCombinationTable) {
  // The place in the array is the BIOS code. Codes 0, 3, 6 and 9 name no adapter and give an empty
  // slot.
  const AdapterSlot expected[13] = {{},
                                    {kMda, kMdaMonochrome},
                                    {kCga, kCgaColour},
                                    {},
                                    {kEga, kEgaColour},
                                    {kEga, kMdaMonochrome},
                                    {},
                                    {kVga, kPs2Monochrome},
                                    {kVga, kPs2Colour},
                                    {},
                                    {kMcga, kEgaColour},
                                    {kMcga, kPs2Monochrome},
                                    {kMcga, kPs2Colour}};
  for (std::uint8_t code = 0; code < 13; ++code)
    EXPECT_EQ(DisplayCombination(code), expected[code]);
  // 13 is the first code past the end of the table and FFh the largest byte; both must give an
  // empty slot, not an access beyond the table.
  EXPECT_EQ(DisplayCombination(13), AdapterSlot{});
  EXPECT_EQ(DisplayCombination(0xFF), AdapterSlot{});
}

TEST(VideoTablesTest, EgaSwitchTable) {
  const VideoDisplay expected[8] = {kCgaColour, kEgaColour,     kMdaMonochrome, kCgaColour,
                                    kEgaColour, kMdaMonochrome, kNoDisplay,     kNoDisplay};
  for (std::uint8_t setting = 0; setting < 16; ++setting) {
    // Two neighbouring settings share an entry because the lowest bit is shifted out: 8 and 9 both
    // lead to entry 4, the EGA colour display.
    EXPECT_EQ(EgaSwitchDisplay(setting), expected[setting >> 1]) << int(setting);
  }
}

TEST(VideoTablesTest, ClassAndAdapterTexts) {
  // The three Hercules cards share the class text MDA and differ only in the adapter text, so code
  // that compares classes sees them as an MDA.
  struct {
    VideoAdapter adapter;
    const char* class_name;
    const char* text;
  } const cases[] = {{kNone, "(unknown)", "(unknown)"},
                     {kMda, "MDA", "MDA"},
                     {kCga, "CGA", "CGA"},
                     {kEga, "EGA", "EGA"},
                     {kMcga, "MCGA", "MCGA"},
                     {kVga, "VGA", "VGA"},
                     {kHercules, "MDA", "Hercules Graphics Card"},
                     {kHerculesPlus, "MDA", "Hercules Graphics Card Plus+"},
                     {kHerculesInColor, "MDA", "Hercules InColor Card"}};
  for (const auto& c : cases) {
    EXPECT_EQ(VideoClassName(c.adapter), c.class_name);
    EXPECT_EQ(VideoAdapterText(c.adapter), c.text);
  }
}

TEST(VideoTablesTest, VideoSystemNumberOfAClassText) {
  // The whole text must match, though case doesn't matter: "vga" gives 5 but "VGA 2" gives 0. The
  // empty text and names that are no class, such as "Hercules", give 0 too.
  const std::pair<const char*, int> cases[] = {
      {"MDA", 1}, {"CGA", 2},       {"EGA", 3},   {"MCGA", 4}, {"VGA", 5},
      {"vga", 5}, {"(unknown)", 0}, {"VGA 2", 0}, {"", 0},     {"Hercules", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(VideoSystemIndex(text), number) << text;
}

}  // namespace
}  // namespace vx
