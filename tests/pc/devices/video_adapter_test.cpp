/*
 * Runs video adapter models behind a port bus, probing them through their CRT controller, status
 * and register ports as detection code does, and checks the screen state that results. Rig builds
 * and attaches the adapters from their configurations and advances one clock on its port accesses,
 * because the status bits depend on the time passed in. Tables of cases repeat the same checks
 * over several adapter kinds, with a fresh Rig for each case so that no register contents carry
 * over. Later tests set modes, fonts and registers and compare State, the memory window and the
 * values read back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/devices/adapter_catalogue.h"
#include "pc/devices/cga.h"
#include "pc/devices/ega_vga.h"
#include "pc/devices/mda.h"
#include "pc/devices/video_adapter.h"

namespace vx::pc {
namespace {

constexpr ClockRate kRate{4772728};
constexpr Cycles kReadCost{20};  // one IN and its loop on a 4.77 MHz 8088

// A machine's ports with the given adapters attached, and a clock that advances per access.
class Rig {
 public:
  explicit Rig(std::vector<AdapterConfig> configs) {
    set = BuildAdapters(configs, kRate);
    // Attaching is tried only after a successful build, so error holds whichever step failed, and
    // an empty string means the ports are ready to use.
    error = set.ok() ? AttachAdapters(set.adapters, bus) : set.error;
  }
  std::uint8_t In(std::uint16_t port) {
    // The clock moves before the access, so consecutive reads are 20 cycles apart and a
    // time-driven status bit can change between them.
    now += kReadCost;
    return bus.In8(port, now);
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    now += kReadCost;
    bus.Out8(port, value, now);
  }
  // The detection's CRT controller probe: write 66h to the cursor low register, read it back,
  // restore the old value.
  bool ProbeCrtc(std::uint16_t port) {
    Out(port, 0x0F);
    const std::uint8_t saved = In(std::uint16_t(port + 1));
    Out(std::uint16_t(port + 1), 0x66);
    // The value has to survive 4352 cycles (256 * 17), not just an immediate read.
    now += Cycles{256 * 17};
    const std::uint8_t read = In(std::uint16_t(port + 1));
    // Done even when the probe fails; where no adapter decodes the port, the write is simply lost.
    Out(std::uint16_t(port + 1), saved);
    return read == 0x66;
  }
  // Whether status bit 7 at 3BAh changes within 32768 reads.
  bool MonoRetraceBitMoves() {
    const std::uint8_t first = In(0x3BA) & 0x80;
    // 32768 reads at 20 cycles each span 655360 cycles, about 137 ms or nearly seven frames at 50
    // Hz, so a retrace bit that moves at all is caught.
    for (int i = 0; i < 32768; ++i) {
      if ((In(0x3BA) & 0x80) != first) return true;
    }
    return false;
  }
  VideoAdapter& adapter(std::size_t i = 0) { return *set.adapters.at(i); }

  // Members are destroyed in reverse order, so the adapters in set go before the bus they were
  // attached to. Keep the bus declared first.
  PortBus bus;
  AdapterSet set;
  std::string error;
  Cycles now{1000};
};

// With no monitor given, an EGA comes up as a colour card with 14-line characters, which the
// tables below rely on.
AdapterConfig Config(AdapterKind kind, std::optional<Monitor> monitor = std::nullopt) {
  AdapterConfig config;
  config.kind = kind;
  config.monitor = monitor;
  return config;
}

// Expected probe results for one machine. A machine with two cards can have a CRT controller at
// both addresses, so the two flags are independent.
struct ProbeCase {
  const char* name;
  std::vector<AdapterConfig> adapters;
  bool crtc_at_3d4;
  bool crtc_at_3b4;
  bool retrace_bit_moves;
  std::uint8_t id_bits;  // status 3BAh AND 70h, when the bit moves
};

TEST(VideoProbeTest, AdaptersAnswerTheDetectionProbes) {
  const ProbeCase cases[] = {
      {"MDA", {Config(AdapterKind::kMda)}, false, true, false, 0},
      {"Hercules", {Config(AdapterKind::kHercules)}, false, true, true, 0x00},
      {"Hercules Plus", {Config(AdapterKind::kHerculesPlus)}, false, true, true, 0x10},
      {"InColor", {Config(AdapterKind::kHerculesInColor)}, false, true, true, 0x50},
      {"CGA", {Config(AdapterKind::kCga)}, true, false, false, 0},
      {"EGA colour", {Config(AdapterKind::kEga)}, true, false, false, 0},
      {"EGA mono", {Config(AdapterKind::kEga, Monitor::kMonochrome)}, false, true, false, 0},
      {"MCGA", {Config(AdapterKind::kMcga)}, true, false, false, 0},
      {"VGA", {Config(AdapterKind::kVga)}, true, false, false, 0},
      {"MDA and CGA", {Config(AdapterKind::kCga), Config(AdapterKind::kMda)}, true, true, false, 0},
      {"VGA and Hercules",
       {Config(AdapterKind::kVga), Config(AdapterKind::kHercules)},
       true,
       true,
       true,
       0x00},
      {"EGA and MDA", {Config(AdapterKind::kEga), Config(AdapterKind::kMda)}, true, true, false, 0},
  };
  for (const ProbeCase& test : cases) {
    SCOPED_TRACE(test.name);
    Rig rig(test.adapters);
    ASSERT_EQ(rig.error, "");
    EXPECT_EQ(rig.ProbeCrtc(0x3D4), test.crtc_at_3d4);
    EXPECT_EQ(rig.ProbeCrtc(0x3B4), test.crtc_at_3b4);
    // False covers both a status port whose bit 7 stands still, as on the MDA, and a port that
    // nothing answers, which reads 0xFF every time.
    EXPECT_EQ(rig.MonoRetraceBitMoves(), test.retrace_bit_moves);
    if (test.retrace_bit_moves) {
      // The mask keeps bits 4 to 6, which tell the Hercules cards apart: 0x00 for the plain card,
      // 0x10 for the Plus and 0x50 for the InColor.
      EXPECT_EQ(rig.In(0x3BA) & 0x70, test.id_bits);
    }
  }
}

TEST(VideoProbeTest, CursorLowRegisterHoldsAnyByteAndTheProbeRestoresIt) {
  const AdapterKind kinds[] = {AdapterKind::kMda, AdapterKind::kHercules, AdapterKind::kCga,
                               AdapterKind::kEga, AdapterKind::kVga};
  for (AdapterKind kind : kinds) {
    SCOPED_TRACE(std::string(AdapterKindName(kind)));
    Rig rig({Config(kind)});
    ASSERT_EQ(rig.error, "");
    // The index port; the data port is one above it. Monochrome cards decode the pair at 3B4h, the
    // colour adapters in this list at 3D4h.
    const std::uint16_t port =
        kind == AdapterKind::kMda || kind == AdapterKind::kHercules ? 0x3B4 : 0x3D4;
    // The order matters: 0xFF comes last and is the value the probe further down has to put back.
    for (int value : {0x00, 0x66, 0xA5, 0xFF}) {
      rig.Out(port, 0x0F);
      rig.Out(std::uint16_t(port + 1), std::uint8_t(value));
      EXPECT_EQ(rig.In(std::uint16_t(port + 1)), value);
    }
    // Cursor high byte 01h; together with the low byte FFh it makes cell address 0x1FF.
    rig.Out(port, 0x0E);
    rig.Out(std::uint16_t(port + 1), 0x01);
    ASSERT_TRUE(rig.ProbeCrtc(port));
    rig.Out(port, 0x0F);
    EXPECT_EQ(rig.In(std::uint16_t(port + 1)), 0xFF);  // the last value written before
    const ScreenState state = rig.adapter().State();
    // State splits the address into row and column. At 80 columns, 0x1FF = 511 is row 6, column
    // 31, and 6 * 80 + 31 gives 511 again.
    EXPECT_EQ(state.cursor_row * state.columns + state.cursor_column, 0x1FF);
  }
}

// One adapter's retrace bit and the number of retraces expected in an emulated second. With
// active_low set, the bit reads 0 during retrace. The limits are one apart because the second need
// not begin or end on a frame boundary.
struct RateCase {
  AdapterKind kind;
  std::uint16_t port;
  std::uint8_t bit;
  bool active_low;
  int min_frames;
  int max_frames;
};

TEST(VideoProbeTest, RetraceFollowsTheFrameRate) {
  const RateCase cases[] = {
      {AdapterKind::kCga, 0x3DA, 0x08, false, 59, 60},
      {AdapterKind::kHercules, 0x3BA, 0x80, true, 49, 50},
      {AdapterKind::kEga, 0x3DA, 0x08, false, 60, 61},
      {AdapterKind::kVga, 0x3DA, 0x08, false, 70, 71},
  };
  for (const RateCase& test : cases) {
    SCOPED_TRACE(std::string(AdapterKindName(test.kind)));
    Rig rig({Config(test.kind)});
    int frames = 0;
    bool was_in_retrace = true;  // a retrace under way at the start does not count
    // Covers one emulated second in steps of 200 cycles, about 42 microseconds. The step must stay
    // shorter than the retrace pulse or frames would be missed. This local clock hides no state of
    // the Rig: the bus is read directly, so the Rig's own clock stands still.
    for (Cycles now{0}; now.count < kRate.cpu_hz(); now += Cycles{200}) {
      const bool bit = (rig.bus.In8(test.port, now) & test.bit) != 0;
      // For an active-low bit the comparison inverts it: a bit of 0 gives false != true, which
      // counts as in retrace.
      const bool in_retrace = bit != test.active_low;
      // Counts only the step into retrace, since one pulse spans several samples.
      if (in_retrace && !was_in_retrace) ++frames;
      was_in_retrace = in_retrace;
    }
    EXPECT_GE(frames, test.min_frames);
    EXPECT_LE(frames, test.max_frames);
  }
}

TEST(VideoProbeTest, StatusIsAFunctionOfTime) {
  Rig first({Config(AdapterKind::kCga)});
  Rig second({Config(AdapterKind::kCga)});
  // Both machines are sampled at identical times, so a status that depended on anything but the
  // cycle count would make them differ.
  for (std::uint64_t at = 0; at < 100000; at += 37) {
    ASSERT_EQ(first.bus.In8(0x3DA, Cycles{at}), second.bus.In8(0x3DA, Cycles{at}));
  }
}

TEST(CgaAdapterTest, ModesAndRegistersGiveTheScreenLayout) {
  Rig rig({Config(AdapterKind::kCga)});
  VideoAdapter& cga = rig.adapter();
  ASSERT_TRUE(cga.SetMode(6, true));
  ScreenState state = cga.State();
  EXPECT_EQ(state.kind, ScreenKind::kCga640x200);
  EXPECT_EQ(state.columns, 640);
  EXPECT_EQ(state.rows, 200);
  // 16 KB of memory at segment B800h, answering across a 32 KB range.
  EXPECT_EQ(state.window, (VideoMemoryWindow{0xB800, 0x4000, 0x8000}));

  ASSERT_TRUE(cga.SetMode(3, true));
  // After this mode set, the first cell is a space with attribute 07h, light grey on black.
  EXPECT_EQ(cga.memory()[0], ' ');
  EXPECT_EQ(cga.memory()[1], 0x07);
  rig.Out(0x3D4, 0x0E);
  rig.Out(0x3D5, 0x01);
  rig.Out(0x3D4, 0x0F);
  rig.Out(0x3D5, 0x45);  // cell 325: row 4, column 5
  rig.Out(0x3D8, 0x09);  // bright backgrounds instead of blinking
  state = cga.State();
  EXPECT_EQ(state.kind, ScreenKind::kText);
  EXPECT_EQ(state.columns, 80);
  EXPECT_EQ(state.rows, 25);
  EXPECT_EQ(state.char_height, 8);
  EXPECT_EQ(state.cursor_row, 4);
  EXPECT_EQ(state.cursor_column, 5);
  EXPECT_FALSE(state.blink);
  EXPECT_EQ(state.mode, 3);

  cga.SetStartAddress(0x800);  // page 1
  cga.SetCursorAddress(0x800 + 81);
  cga.SetCursorShape(0x20, 0x07);
  state = cga.State();
  // The start address counts two-byte cells, so 0x800 becomes byte offset 0x1000. The cursor is
  // placed relative to that start: 81 cells on is row 1, column 1.
  EXPECT_EQ(state.page_start, 0x1000u);
  EXPECT_EQ(state.cursor_row, 1);
  EXPECT_EQ(state.cursor_column, 1);
  // Bit 5 of the cursor start value, 0x20, switches the cursor off.
  EXPECT_FALSE(state.cursor.visible);

  // Mode 7 is monochrome, so the CGA refuses it, and a refused mode leaves the current one in
  // place.
  EXPECT_FALSE(cga.SetMode(7, true));
  EXPECT_EQ(cga.State().mode, 3);
  ASSERT_TRUE(cga.SetMode(1, false));
  EXPECT_EQ(cga.State().columns, 40);
}

TEST(MdaAdapterTest, MonochromeTextAndHerculesPages) {
  Rig mda({Config(AdapterKind::kMda)});
  // No mode has been set yet: the card starts in mode 7 by itself.
  const ScreenState state = mda.adapter().State();
  EXPECT_TRUE(state.monochrome);
  EXPECT_EQ(state.mode, 7);
  EXPECT_EQ(state.columns, 80);
  EXPECT_EQ(state.rows, 25);
  EXPECT_EQ(state.char_height, 14);
  EXPECT_EQ(state.window, (VideoMemoryWindow{0xB000, 0x1000, 0x8000}));
  EXPECT_FALSE(mda.adapter().SetMode(3, true));

  Rig hercules({Config(AdapterKind::kHercules)});
  VideoAdapter& card = hercules.adapter();
  hercules.Out(0x3B8, 0x8A);  // graphics, page 1: refused until the configuration allows
  EXPECT_EQ(card.State().kind, ScreenKind::kText);
  // Once 03h is in the configuration register, the same mode byte is accepted. The display then
  // starts at the second 32 KB page, and the decoded window grows to 64 KB to reach it.
  hercules.Out(0x3BF, 0x03);
  hercules.Out(0x3B8, 0x8A);
  EXPECT_EQ(card.State().kind, ScreenKind::kOtherGraphics);
  EXPECT_EQ(card.State().page_start, 0x8000u);
  EXPECT_EQ(card.window().decoded_bytes, 0x10000u);
}

TEST(EgaAdapterTest, EightByEightFontGivesFortyThreeOrFiftyRows) {
  struct Case {
    AdapterConfig config;
    std::uint16_t rows;
    std::uint8_t char_height;
    CursorShape cursor;
    // Rows follow from the scan lines of the text mode divided by 8. The EGA's 25 * 14 = 350 lines
    // give 43 full rows, 25 * 8 = 200 lines stay at 25 rows, and 25 * 16 = 400 lines give 50.
    std::uint16_t rows_8x8;
  };
  const Case cases[] = {
      {Config(AdapterKind::kEga), 25, 14, {11, 12, true}, 43},
      {Config(AdapterKind::kEga, Monitor::kColour), 25, 8, {6, 7, true}, 25},
      {Config(AdapterKind::kVga), 25, 16, {13, 14, true}, 50},
      {Config(AdapterKind::kMcga), 25, 16, {13, 14, true}, 50},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(AdapterKindName(test.config.kind)));
    Rig rig({test.config});
    VideoAdapter& adapter = rig.adapter();
    ASSERT_TRUE(adapter.SetMode(3, true));
    EXPECT_EQ(adapter.State().rows, test.rows);
    EXPECT_EQ(adapter.State().columns, 80);
    EXPECT_EQ(adapter.State().char_height, test.char_height);
    EXPECT_EQ(adapter.State().cursor, test.cursor);
    ASSERT_TRUE(adapter.LoadFont8x8());
    EXPECT_EQ(adapter.State().rows, test.rows_8x8);
    EXPECT_EQ(adapter.State().char_height, 8);
    ASSERT_TRUE(adapter.SetMode(6, true));
    EXPECT_EQ(adapter.State().kind, ScreenKind::kCga640x200);
    EXPECT_EQ(adapter.State().window.segment, 0xB800);
    // The font call applies to text modes, so it fails while graphics mode 6 is set.
    EXPECT_FALSE(adapter.LoadFont8x8());
  }
}

TEST(EgaAdapterTest, SwitchesReadThroughTheClockSelectBits) {
  AdapterConfig config = Config(AdapterKind::kEga);
  config.ega_switches = 0x06;
  Rig rig({config});
  std::uint8_t switches = 0;
  for (int which = 0; which < 4; ++which) {
    // Bits 2 and 3 choose which switch is sensed, and bit 4 of the read at the same port returns
    // it. The shift binds tighter than the OR, so which = 1 writes 0x27.
    rig.Out(0x3C2, std::uint8_t(0x23 | which << 2));
    if ((rig.In(0x3C2) & 0x10) != 0) switches |= std::uint8_t(1 << which);
  }
  EXPECT_EQ(switches, 0x06);
}

TEST(EgaAdapterTest, OnlyTheVgaFamilyReadsBack) {
  Rig ega({Config(AdapterKind::kEga)});
  Rig vga({Config(AdapterKind::kVga)});
  for (Rig* rig : {&ega, &vga}) {
    rig->Out(0x3C4, 0x02);
    rig->Out(0x3C5, 0x0F);
    rig->Out(0x3D4, 0x13);
    rig->Out(0x3D5, 0x28);
  }
  // The EGA's registers are write-only, so reads give FFh even though the writes above were
  // accepted.
  EXPECT_EQ(ega.In(0x3C5), 0xFF);
  EXPECT_EQ(ega.In(0x3CC), 0xFF);
  EXPECT_EQ(ega.In(0x3D5), 0xFF);
  EXPECT_EQ(vga.In(0x3C5), 0x0F);
  EXPECT_EQ(vga.In(0x3CC), 0x67);  // mode 3: colour ports, 28 MHz clock
  EXPECT_EQ(vga.In(0x3D5), 0x28);
  EXPECT_EQ(vga.In(0x3D4), 0x13);
}

TEST(EgaAdapterTest, AttributeControllerSetsBlinkThroughTheFlipFlop) {
  for (AdapterKind kind : {AdapterKind::kEga, AdapterKind::kVga}) {
    SCOPED_TRACE(std::string(AdapterKindName(kind)));
    Rig rig({Config(kind)});
    EXPECT_TRUE(rig.adapter().State().blink);
    rig.Out(0x3C0, 0x12);  // leaves the flip-flop at data
    rig.In(0x3DA);         // resets it to the index
    // The byte is index 10h plus bit 5, which keeps the picture on. Without the status read before
    // it, 30h would be taken as data for index 12h. The following 00h clears the blink bit.
    rig.Out(0x3C0, 0x30);  // mode control, palette address source on
    rig.Out(0x3C0, 0x00);
    const ScreenState state = rig.adapter().State();
    EXPECT_FALSE(state.blink);
    EXPECT_TRUE(state.video_enabled);
  }
}

TEST(EgaAdapterTest, VgaMovesItsCrtcWithTheMonochromeMode) {
  Rig rig({Config(AdapterKind::kVga)});
  // Mode 7 moves the CRT controller to 3B4h and the window to B000h. The old address must stop
  // answering, so both ports are probed after each change.
  ASSERT_TRUE(rig.adapter().SetMode(7, true));
  EXPECT_TRUE(rig.adapter().State().monochrome);
  EXPECT_EQ(rig.adapter().window().segment, 0xB000);
  EXPECT_TRUE(rig.ProbeCrtc(0x3B4));
  EXPECT_FALSE(rig.ProbeCrtc(0x3D4));
  ASSERT_TRUE(rig.adapter().SetMode(3, true));
  EXPECT_FALSE(rig.ProbeCrtc(0x3B4));
  EXPECT_TRUE(rig.ProbeCrtc(0x3D4));
}

TEST(EgaAdapterTest, DacWritesAndReadsThreeComponentsPerEntry) {
  Rig rig({Config(AdapterKind::kVga)});
  rig.Out(0x3C8, 0x10);
  // Each third write completes an entry. Only the low six bits are kept, so 0xC1 comes back as
  // 0x01.
  for (std::uint8_t value : {0x3F, 0x20, 0xC1}) rig.Out(0x3C9, value);
  rig.Out(0x3C7, 0x10);
  // Reading 3C7h returns the DAC state rather than the index; 03h means it is set up for reading.
  EXPECT_EQ(rig.In(0x3C7), 0x03);
  EXPECT_EQ(rig.In(0x3C9), 0x3F);
  EXPECT_EQ(rig.In(0x3C9), 0x20);
  EXPECT_EQ(rig.In(0x3C9), 0x01);  // six bits per component
  // The VGA is an EgaAdapter too, and the cast is needed because dac_entry is not reached through
  // the general adapter interface here.
  auto* vga = dynamic_cast<EgaAdapter*>(&rig.adapter());
  ASSERT_NE(vga, nullptr);
  EXPECT_EQ(vga->dac_entry(0x10), (std::array<std::uint8_t, 3>{0x3F, 0x20, 0x01}));
}

// A chipset model with one extra sequencer register and an ID port.
class FakeChipset : public RegisterExtension, public ChipsetPorts {
 public:
  std::optional<std::uint8_t> ReadExtended(std::uint8_t index) override {
    // An empty result means the index is not claimed, and the adapter then answers as it would
    // alone. The write and port methods below signal the same with false or an empty result.
    if (index == 0x0B) return std::uint8_t(0x53);
    return std::nullopt;
  }
  bool WriteExtended(std::uint8_t index, std::uint8_t value) override {
    if (index != 0x0E) return false;
    written = value;
    return true;
  }
  std::optional<std::uint8_t> In(std::uint16_t port, Cycles) override {
    if (port == 0x3CD) return segment;
    return std::nullopt;
  }
  bool Out(std::uint16_t port, std::uint8_t value, Cycles) override {
    if (port != 0x3CD) return false;
    segment = value;
    return true;
  }
  std::uint8_t written = 0;
  std::uint8_t segment = 0;
};

TEST(EgaAdapterTest, ChipsetModelsClaimExtraIndexesAndPorts) {
  Rig rig({Config(AdapterKind::kVga)});
  rig.Out(0x3C4, 0x0B);
  EXPECT_EQ(rig.In(0x3C5), 0xFF);  // a plain VGA has no such register
  rig.Out(0x3CD, 0x55);
  EXPECT_EQ(rig.In(0x3CD), 0xFF);

  FakeChipset chipset;
  auto* vga = dynamic_cast<EgaAdapter*>(&rig.adapter());
  ASSERT_NE(vga, nullptr);
  // The adapter is given pointers to the test's own object, so that object has to exist for as
  // long as the ports are used.
  vga->sequencer().SetExtension(&chipset);
  vga->SetChipsetPorts(&chipset);
  rig.Out(0x3C4, 0x0B);
  EXPECT_EQ(rig.In(0x3C5), 0x53);
  rig.Out(0x3C4, 0x0E);
  rig.Out(0x3C5, 0x82);
  EXPECT_EQ(chipset.written, 0x82);
  // The model returns false for index 02h, so the write falls through to the VGA's own register.
  rig.Out(0x3C4, 0x02);
  rig.Out(0x3C5, 0x0F);
  EXPECT_EQ(rig.In(0x3C5), 0x0F);  // standard indexes are untouched
  rig.Out(0x3CD, 0x55);
  EXPECT_EQ(rig.In(0x3CD), 0x55);
}

TEST(EgaAdapterTest, ModesOutsideTheAdapterAreRefused) {
  struct Case {
    AdapterConfig config;
    std::uint8_t mode;
    bool supported;
  };
  // Support depends on the monitor as well as the adapter: a monochrome EGA refuses mode 3 but
  // accepts 0Fh, while the MCGA has 13h but not 12h.
  const Case cases[] = {
      {Config(AdapterKind::kEga), 0x07, false},
      {Config(AdapterKind::kEga), 0x10, true},
      {Config(AdapterKind::kEga), 0x13, false},
      {Config(AdapterKind::kEga, Monitor::kMonochrome), 0x03, false},
      {Config(AdapterKind::kEga, Monitor::kMonochrome), 0x0F, true},
      {Config(AdapterKind::kMcga), 0x13, true},
      {Config(AdapterKind::kMcga), 0x12, false},
      {Config(AdapterKind::kVga), 0x12, true},
      {Config(AdapterKind::kVga), 0x14, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message()
                 << AdapterKindName(test.config.kind) << " mode " << int(test.mode));
    Rig rig({test.config});
    EXPECT_EQ(rig.adapter().SetMode(test.mode, false), test.supported);
  }
}

}  // namespace
}  // namespace vx::pc
