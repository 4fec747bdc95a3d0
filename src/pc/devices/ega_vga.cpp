/*
 * Emulates the EGA, and with wider abilities the VGA and MCGA, at register level. SetMode
 * translates a BIOS mode into sequencer, graphics, CRT controller and attribute values; port
 * writes reach the same registers, and State and window read them back to describe the screen.
 * Port accesses go first to an optional chipset object and then to the standard registers. The
 * attribute flip-flop and the DAC positions are shared between reads and writes, so the order of
 * port accesses matters.
 */
#include "pc/devices/ega_vga.h"

#include <algorithm>
#include <vector>

namespace vx::pc {
namespace {

// One BIOS mode as the table describes it. For text modes SetMode replaces the height with the
// scan lines that the adapter and monitor really use; State reports width and height for graphics
// modes only.
struct ModeInfo {
  std::uint8_t mode = 0;
  bool graphics = false;
  std::uint8_t columns = 80;  // character cells across
  ScreenKind kind = ScreenKind::kText;
  std::uint16_t width = 640;  // pixels
  std::uint16_t height = 200;
  bool mono = false;
};

constexpr std::array kModes = {
    ModeInfo{0x00, false, 40, ScreenKind::kText, 320, 200, false},
    ModeInfo{0x01, false, 40, ScreenKind::kText, 320, 200, false},
    ModeInfo{0x02, false, 80, ScreenKind::kText, 640, 200, false},
    ModeInfo{0x03, false, 80, ScreenKind::kText, 640, 200, false},
    ModeInfo{0x04, true, 40, ScreenKind::kCga320x200, 320, 200, false},
    ModeInfo{0x05, true, 40, ScreenKind::kCga320x200, 320, 200, false},
    ModeInfo{0x06, true, 80, ScreenKind::kCga640x200, 640, 200, false},
    ModeInfo{0x07, false, 80, ScreenKind::kText, 720, 350, true},
    ModeInfo{0x0D, true, 40, ScreenKind::kOtherGraphics, 320, 200, false},
    ModeInfo{0x0E, true, 80, ScreenKind::kOtherGraphics, 640, 200, false},
    ModeInfo{0x0F, true, 80, ScreenKind::kOtherGraphics, 640, 350, true},
    ModeInfo{0x10, true, 80, ScreenKind::kOtherGraphics, 640, 350, false},
    ModeInfo{0x11, true, 80, ScreenKind::kOtherGraphics, 640, 480, false},
    ModeInfo{0x12, true, 80, ScreenKind::kOtherGraphics, 640, 480, false},
    ModeInfo{0x13, true, 40, ScreenKind::kOtherGraphics, 320, 200, false},
};

// Returns null for a number that is not in the table, such as 08h. SetMode may dereference the
// result because Supports has already turned those numbers down.
const ModeInfo* FindMode(std::uint8_t mode) {
  for (const ModeInfo& info : kModes) {
    if (info.mode == mode) return &info;
  }
  return nullptr;
}

using CrtcTable = std::array<std::uint8_t, 25>;
// Timing registers the mode set starts from; the layout registers are then set per mode.
constexpr CrtcTable kVgaCrtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr CrtcTable kEga350Crtc = {0x5B, 0x4F, 0x53, 0x37, 0x51, 0x5B, 0x6C, 0x1F, 0x00,
                                   0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x2B,
                                   0x5D, 0x28, 0x0F, 0x5E, 0x0A, 0xA3, 0xFF};
constexpr CrtcTable kEga200Crtc = {0x70, 0x4F, 0x5C, 0x2F, 0x5F, 0x07, 0x04, 0x11, 0x00,
                                   0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00, 0xE1, 0x24,
                                   0xC7, 0x28, 0x08, 0xE0, 0xF0, 0xA3, 0xFF};

constexpr std::array<std::uint8_t, 16> kColourPalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr std::array<std::uint8_t, 16> kMonoPalette = {
    0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
constexpr std::array<std::uint8_t, 16> kCga4Palette = {
    0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

constexpr std::uint8_t kSequencerCount = 5;
constexpr std::uint8_t kGraphicsCount = 9;
constexpr std::uint8_t kCrtcCount = 25;
constexpr std::uint8_t kAttributeModeControl = 0x10;

bool IsMonochrome(Monitor monitor) {
  return monitor == Monitor::kMonochrome || monitor == Monitor::kPs2Monochrome;
}

// Used for a plain EGA only; VgaAdapter hands its own raster to the shared constructor.
RasterTiming RasterFor(Monitor monitor) {
  switch (monitor) {
    case Monitor::kMonochrome:
      return kMdaRaster;
    case Monitor::kColour:
      return kCgaRaster;
    default:
      return kEgaRaster;
  }
}

std::vector<IndexedRegisterFile::StandardRegister> StandardRegisters(std::uint8_t count,
                                                                     bool readable) {
  return std::vector<IndexedRegisterFile::StandardRegister>(count, {0xFF, readable});
}

// On the VGA family the whole set reads back, so the loop below changes nothing there.
std::vector<IndexedRegisterFile::StandardRegister> CrtcRegisters(bool vga) {
  auto registers = StandardRegisters(kCrtcCount, vga);
  // The EGA reads back only the start, cursor and light pen registers.
  for (std::uint8_t i = 0x0C; i <= 0x11; ++i) registers[i].readable = true;
  return registers;
}

}  // namespace

EgaAdapter::EgaAdapter(std::uint32_t memory_kb, Monitor monitor, std::uint8_t switches,
                       ClockRate rate)
    : EgaAdapter(AdapterKind::kEga, memory_kb, monitor, switches, RasterFor(monitor), rate) {}

// The constructor that both adapter classes end in. Memory is raised to at least 64 KB, and the
// kind decides whether the register files can be read back. The kind goes to the base class first,
// because SetMode at the end depends on it.
EgaAdapter::EgaAdapter(AdapterKind kind, std::uint32_t memory_kb, Monitor monitor,
                       std::uint8_t switches, RasterTiming raster, ClockRate rate)
    : VideoAdapter(kind, std::max<std::uint32_t>(memory_kb, 64) * 1024),
      sequencer_(StandardRegisters(kSequencerCount, kind != AdapterKind::kEga), 0xFF),
      graphics_(StandardRegisters(kGraphicsCount, kind != AdapterKind::kEga), 0xFF),
      crtc_(CrtcRegisters(kind != AdapterKind::kEga), 0xFF),
      switches_(switches & 0x0F),
      monitor_(monitor),
      raster_(raster, rate) {
  // The DAC starts with the 64 colours of the EGA palette (rgbRGB).
  for (int i = 0; i < 64; ++i) {
    // Two bits make one colour component: the first weighs 2, the second 1, and 21 spreads the
    // result over 0, 21, 42 and 63, the range of a 6-bit DAC. Entry 14h has bits 2 and 4 set, so
    // red is 42, green 21 and blue 0, which is brown.
    const auto level = [i](int high, int low) {
      return std::uint8_t(((i >> high & 1) * 2 + (i >> low & 1)) * 21);
    };
    dac_[i * 3] = level(2, 5);
    dac_[i * 3 + 1] = level(1, 4);
    dac_[i * 3 + 2] = level(0, 3);
  }
  // Monochrome displays start in mode 7, but the MCGA does not support that mode and would be left
  // without a mode set, so it starts in mode 3.
  EgaAdapter::SetMode(IsMonochrome(monitor) && kind != AdapterKind::kMcga ? 7 : 3, true);
}

bool EgaAdapter::Attach(PortBus& bus) {
  Detach();
  const bool mono = IsMonochrome(monitor_);
  const std::uint16_t base = mono && kind() != AdapterKind::kMcga ? 0x3B0 : 0x3D0;
  // These three ranges are required. If one is refused, the ones already claimed are released
  // again, so a failed Attach leaves no partial claim.
  const bool ok = Claim(bus, {0x3C0, 0x3CF}) &&
                  Claim(bus, {std::uint16_t(base + 4), std::uint16_t(base + 5)}) &&
                  Claim(bus, {std::uint16_t(base + 0xA), std::uint16_t(base + 0xA)});
  if (!ok) Detach();
  return ok;
}

void EgaAdapter::AttachOptional(PortBus& bus) {
  // The VGA moves its CRT controller with the mode; the EGA is fixed by its display.
  if (kind() != AdapterKind::kVga) return;
  const std::uint16_t other = IsMonochrome(monitor_) ? 0x3D0 : 0x3B0;
  // Failure is not reported, as this set is optional. The status port is requested only when the
  // CRT controller pair was granted.
  if (Claim(bus, {std::uint16_t(other + 4), std::uint16_t(other + 5)})) {
    Claim(bus, {std::uint16_t(other + 0xA), std::uint16_t(other + 0xA)});
  }
}

bool EgaAdapter::Supports(std::uint8_t mode) const {
  const ModeInfo* info = FindMode(mode);
  if (info == nullptr) return false;
  switch (kind()) {
    case AdapterKind::kEga:
      // A monochrome EGA display takes modes 7 and 0Fh only. Colour displays take the remaining
      // modes up to 10h, and mode 10h itself needs more than the 200 lines of the plain colour
      // monitor.
      if (IsMonochrome(monitor_)) return info->mono;
      if (info->mono || mode > 0x10) return false;
      return monitor_ != Monitor::kColour || mode != 0x10;
    case AdapterKind::kMcga:
      return mode <= 0x06 || mode == 0x11 || mode == 0x13;
    default:
      return true;
  }
}

// Refuses an unsupported mode before touching any state. Otherwise it works out scan lines and
// cell size, then writes each register group, and clears memory last. The return value tells
// whether the mode was set.
bool EgaAdapter::SetMode(std::uint8_t mode, bool clear_memory) {
  if (!Supports(mode)) return false;
  const ModeInfo& info = *FindMode(mode);
  const bool vga = vga_family();
  const bool cga_graphics =
      info.kind == ScreenKind::kCga320x200 || info.kind == ScreenKind::kCga640x200;
  // Scan lines shown, and the character height of text modes.
  std::uint16_t lines = info.height;
  std::uint8_t char_height = 8;
  // Each combination gives 25 rows: 400 / 16 on the VGA family, 350 / 14 on the better EGA
  // displays and 200 / 8 on the plain colour monitor.
  if (!info.graphics) {
    if (vga) {
      lines = 400;
      char_height = 16;
    } else {
      lines = monitor_ == Monitor::kColour ? 200 : 350;
      char_height = monitor_ == Monitor::kColour ? 8 : 14;
    }
  } else if (vga && info.height == 200) {
    lines = 400;  // 200-line modes are double scanned
  }
  // Nine-dot cells turn 80 columns into 720 pixels. The EGA uses them for monochrome text only,
  // the VGA family for text in general.
  const bool nine_dot = !info.graphics && (vga || info.mono);
  const bool half_clock = info.columns == 40;

  misc_output_ = std::uint8_t((info.mono ? 0x00 : 0x01) | 0x02 | 0x20);
  if ((vga && nine_dot) || (!vga && lines == 350)) misc_output_ |= 0x04;
  // On the VGA the two top bits, the sync polarities, tell the monitor the line count. Mode 3 ends
  // up with 67h (400 lines) and mode 12h with E3h (480 lines).
  if (lines == 400) misc_output_ |= 0x40;
  if (lines == 350) misc_output_ |= 0x80;
  if (lines == 480) misc_output_ |= 0xC0;

  sequencer_.Set(0, 0x03);
  sequencer_.Set(1, std::uint8_t((nine_dot ? 0x00 : 0x01) | (half_clock ? 0x08 : 0x00)));
  // The plane write mask: text uses plane 0 for characters and plane 1 for attributes, while the
  // 16-colour modes and mode 13h need all four planes.
  sequencer_.Set(2, !info.graphics || mode == 4 || mode == 5 ? 0x03 : mode == 6 ? 0x01 : 0x0F);
  sequencer_.Set(3, 0x00);
  sequencer_.Set(4, !info.graphics || cga_graphics ? 0x02 : mode == 0x13 ? 0x0E : 0x06);

  for (std::uint8_t i = 0; i < 5; ++i) graphics_.Set(i, 0x00);
  graphics_.Set(5, !info.graphics ? 0x10 : mode == 4 || mode == 5 ? 0x30 : mode == 0x13 ? 0x40 : 0);
  // Bits 2-3 select the address range that window reports: 0Eh gives B800h, 0Ah gives B000h and
  // 05h gives A000h.
  graphics_.Set(6, !info.graphics ? (info.mono ? 0x0A : 0x0E)
                   : cga_graphics ? (mode == 6 ? 0x0D : 0x0F)
                                  : 0x05);
  graphics_.Set(7, info.graphics ? 0x0F : 0x00);
  graphics_.Set(8, 0xFF);

  const CrtcTable& table = vga ? kVgaCrtc : lines == 200 ? kEga200Crtc : kEga350Crtc;
  for (std::uint8_t i = 0; i < kCrtcCount; ++i) crtc_.Set(i, table[i]);
  const std::uint16_t end = std::uint16_t(lines - 1);
  // The last visible line needs more than eight bits. Register 12h takes the low byte, and bits 1
  // and 6 here take its bits 8 and 9, so the table's own values for them are cleared first. For
  // 400 lines the end is 18Fh: 8Fh goes to register 12h and bit 1 is set. State puts the number
  // together again.
  std::uint8_t overflow = std::uint8_t(table[7] & ~0x42);
  overflow |= std::uint8_t((end >> 8 & 1) << 1);
  if (vga) overflow |= std::uint8_t((end >> 9 & 1) << 6);
  crtc_.Set(0x01, std::uint8_t(info.columns - 1));
  crtc_.Set(0x07, overflow);
  crtc_.Set(0x12, std::uint8_t(end));
  crtc_.Set(0x13, std::uint8_t(info.columns / 2));
  // Scan lines per row: the text font, or two for the CGA interleave and mode 13h's doubling.
  std::uint8_t max_scan = 0;
  if (!info.graphics) {
    max_scan = std::uint8_t(char_height - 1);
  } else if (cga_graphics || (vga && mode == 0x13)) {
    max_scan = 1;
  }
  // 200-line graphics are double scanned.
  if (vga && info.graphics && info.height == 200 && mode != 0x13) max_scan |= 0x80;
  // This is the top bit of the VGA's line compare. With the bits already loaded from the table the
  // compare value is 3FFh, beyond the last line of these modes, so the screen is not split.
  if (vga) max_scan |= 0x40;
  crtc_.Set(0x09, max_scan);
  // The BIOS cursor: the last two lines of an 8-line cell, one line higher in taller cells.
  const std::uint8_t cursor_end = std::uint8_t(char_height - (char_height > 8 ? 2 : 1));
  crtc_.Set(0x0A, info.graphics ? 0x00 : std::uint8_t(cursor_end - 1));
  crtc_.Set(0x0B, info.graphics ? 0x00 : cursor_end);
  for (std::uint8_t i = 0x0C; i <= 0x0F; ++i) crtc_.Set(i, 0x00);
  crtc_.Set(0x14, info.mono && !info.graphics ? std::uint8_t(char_height - 1)
                  : info.graphics             ? 0x00
                                              : 0x1F);
  crtc_.Set(0x17, !info.graphics ? 0xA3 : cga_graphics ? (mode == 6 ? 0xC2 : 0xA2) : 0xE3);

  const auto& palette = info.mono                ? kMonoPalette
                        : mode == 4 || mode == 5 ? kCga4Palette
                                                 : kColourPalette;
  for (std::uint8_t i = 0; i < 16; ++i) {
    // Mode 13h maps each index to itself. In mode 6 every index but 0 gives the same foreground
    // colour.
    attributes_[i] = mode == 6 ? (i == 0 ? 0x00 : 0x17) : mode == 0x13 ? i : palette[i];
  }
  std::uint8_t attribute_mode = 0x01;
  // Bit 0 separates graphics from text, and LoadFont8x8 and State test it. Bit 3 is blinking,
  // which is on in each of the text values.
  if (!info.graphics) attribute_mode = info.mono ? 0x0E : vga ? 0x0C : 0x08;
  if (mode == 0x13) attribute_mode = 0x41;
  attributes_[kAttributeModeControl] = attribute_mode;
  attributes_[0x11] = 0x00;
  attributes_[0x12] = 0x0F;
  // With nine-dot cells a panning value of 8 means no shift; with eight-dot cells it is 0.
  attributes_[0x13] = nine_dot ? 0x08 : 0x00;
  attributes_[0x14] = 0x00;
  // Bit 5 keeps the display on, and the cleared flip-flop makes the next write to 3C0h an index.
  attribute_index_ = 0x20;
  attribute_data_next_ = false;

  mode_ = mode;
  if (clear_memory) {
    if (info.graphics) {
      ClearBytes(0, std::uint32_t(memory().size()));
    } else {
      // The size comes from window, which reads graphics register 6, so this has to follow the
      // register writes above. Text modes clear 32 KB and not the whole memory.
      ClearText(0, window().size_bytes, 0x07);
    }
  }
  return true;
}

// Switches a text mode to 8-line cells, for 50 rows of 400 lines or 43 of 350. It refuses graphics
// modes. The upper three bits of register 9 are kept because they do not belong to the cell
// height.
bool EgaAdapter::LoadFont8x8() {
  if ((attributes_[kAttributeModeControl] & 0x01) != 0) return false;
  crtc_.Set(0x09, std::uint8_t((crtc_.Get(0x09) & 0xE0) | 0x07));
  crtc_.Set(0x0A, 0x06);
  crtc_.Set(0x0B, 0x07);
  // The underline set for a 14 or 16-line cell would fall outside the shorter cell.
  if (at_monochrome_ports()) crtc_.Set(0x14, 0x07);
  return true;
}

// Text geometry is computed from the registers, so it follows a program that changes them
// directly. In graphics the size comes from the table entry of the last mode set.
ScreenState EgaAdapter::State() const {
  ScreenState state;
  state.mode = mode_;
  const std::uint8_t max_scan = crtc_.Get(0x09);
  state.char_height = std::uint8_t((max_scan & 0x1F) + 1);
  const bool graphics = (attributes_[kAttributeModeControl] & 0x01) != 0;
  if (graphics) {
    const ModeInfo* info = FindMode(mode_);
    state.kind = info != nullptr ? info->kind : ScreenKind::kOtherGraphics;
    state.columns = info != nullptr ? info->width : 640;
    state.rows = info != nullptr ? info->height : 350;
    state.page_start = std::uint32_t(crtc_.Get(0x0C) << 8 | crtc_.Get(0x0D)) * 2;
    state.cursor_on_screen = false;
  } else {
    state.kind = ScreenKind::kText;
    state.columns = std::uint16_t(crtc_.Get(0x01) + 1);
    const std::uint8_t overflow = crtc_.Get(0x07);
    // Reverses the split made in SetMode: 8Fh with overflow bit 1 gives 399, plus one is 400
    // lines, and 16-line cells make 25 rows. Bit 6 counts for the VGA family only. The cell height
    // is at least 1, so the division cannot fail.
    std::uint32_t lines = std::uint32_t(crtc_.Get(0x12) | (overflow >> 1 & 1) << 8);
    if (vga_family()) lines |= std::uint32_t(overflow >> 6 & 1) << 9;
    lines += 1;
    if ((max_scan & 0x80) != 0) lines /= 2;
    state.rows = std::uint16_t(lines / state.char_height);
    const std::uint8_t cursor_start = crtc_.Get(0x0A);
    ApplyCrtcLayout(std::uint16_t(crtc_.Get(0x0C) << 8 | crtc_.Get(0x0D)),
                    std::uint16_t(crtc_.Get(0x0E) << 8 | crtc_.Get(0x0F)), cursor_start,
                    crtc_.Get(0x0B), (cursor_start & 0x20) != 0, state);
  }
  state.blink = (attributes_[kAttributeModeControl] & 0x08) != 0;
  state.monochrome = at_monochrome_ports();
  // Two switches can blank the screen: bit 5 of the attribute index, which a program clears while
  // it loads the palette, and the screen-off bit in sequencer register 1.
  state.video_enabled = (attribute_index_ & 0x20) != 0 && (sequencer_.Get(1) & 0x20) == 0;
  state.window = window();
  return state;
}

VideoMemoryWindow EgaAdapter::window() const {
  const auto stored = std::uint32_t(memory().size());
  switch (graphics_.Get(6) >> 2 & 3) {
    // The second figure is capped by the memory fitted, so a 64 KB card reports 64 KB within the
    // 128 KB range.
    case 0:
      return {0xA000, std::min<std::uint32_t>(stored, 0x20000), 0x20000};
    case 1:
      return {0xA000, std::min<std::uint32_t>(stored, 0x10000), 0x10000};
    case 2:
      return {0xB000, 0x8000, 0x8000};
    default:
      return {0xB800, 0x8000, 0x8000};
  }
}

void EgaAdapter::SetCursorAddress(std::uint16_t address) {
  crtc_.Set(0x0E, std::uint8_t(address >> 8));
  crtc_.Set(0x0F, std::uint8_t(address));
}

void EgaAdapter::SetStartAddress(std::uint16_t address) {
  crtc_.Set(0x0C, std::uint8_t(address >> 8));
  crtc_.Set(0x0D, std::uint8_t(address));
}

void EgaAdapter::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  // The mask keeps bit 5, which turns the cursor off.
  crtc_.Set(0x0A, start & 0x3F);
  crtc_.Set(0x0B, end & 0x1F);
}

void EgaAdapter::SetBlink(bool blink) {
  auto& control = attributes_[kAttributeModeControl];
  control = std::uint8_t(blink ? control | 0x08 : control & ~0x08);
}

std::uint8_t EgaAdapter::attribute(std::uint8_t index) const {
  return index < attributes_.size() ? attributes_[index] : 0;
}

std::array<std::uint8_t, 3> EgaAdapter::dac_entry(std::uint8_t index) const {
  return {dac_[index * 3], dac_[index * 3 + 1], dac_[index * 3 + 2]};
}

bool EgaAdapter::IsActiveCrtcPort(std::uint16_t port) const {
  // A VGA may hold both port sets, but only the one in use answers: reads on the other give FFh
  // and writes are dropped.
  return (port & 0xFFF0) == (at_monochrome_ports() ? 0x3B0 : 0x3D0);
}

std::uint8_t EgaAdapter::InputStatus1(Cycles now) {
  attribute_data_next_ = false;  // reading the status resets the 3C0h flip-flop
  const BeamPosition beam = raster_.At(now);
  return std::uint8_t((beam.display_active ? 0x00 : 0x01) | (beam.vsync ? 0x08 : 0x00));
}

std::uint8_t EgaAdapter::InputStatus0(Cycles) const {
  if (vga_family()) return 0x10;  // a monitor is connected
  // The clock select bits of the misc output choose which switch bit 4 shows.
  const int which = misc_output_ >> 2 & 3;
  return std::uint8_t((switches_ >> which & 1) << 4);
}

std::uint8_t EgaAdapter::In(std::uint16_t port, Cycles now) {
  if (chipset_ != nullptr) {
    // An empty result means that the chipset leaves the port to the standard registers; Out uses
    // false for the same purpose.
    if (auto value = chipset_->In(port, now)) return *value;
  }
  return StandardIn(port, now);
}

void EgaAdapter::Out(std::uint16_t port, std::uint8_t value, Cycles now) {
  if (chipset_ != nullptr && chipset_->Out(port, value, now)) return;
  StandardOut(port, value);
}

std::uint8_t EgaAdapter::StandardIn(std::uint16_t port, Cycles now) {
  if (port >= 0x3C0 && port <= 0x3CF) {
    if (port == 0x3C2) return InputStatus0(now);
    if (!vga_family()) return 0xFF;  // the EGA's other registers are write-only
    switch (port) {
      case 0x3C0:
        return attribute_index_;
      case 0x3C1: {
        const std::uint8_t index = attribute_index_ & 0x1F;
        return index < attributes_.size() ? attributes_[index] : 0x00;
      }
      case 0x3C4:
        return sequencer_.index();
      case 0x3C5:
        return sequencer_.ReadData();
      case 0x3C6:
        return dac_mask_;
      case 0x3C7:
        return dac_reading_ ? 0x03 : 0x00;
      case 0x3C8:
        return std::uint8_t(dac_write_ / 3);
      case 0x3C9: {
        // The position counts bytes, not entries: three reads deliver red, green and blue, then
        // the next entry follows, and the end wraps to entry 0.
        const std::uint8_t value = dac_[dac_read_];
        dac_read_ = std::uint16_t((dac_read_ + 1) % dac_.size());
        return value;
      }
      case 0x3CA:
        return feature_control_;
      case 0x3CC:
        return misc_output_;
      case 0x3CE:
        return graphics_.index();
      case 0x3CF:
        return graphics_.ReadData();
      default:
        return 0xFF;
    }
  }
  if (!IsActiveCrtcPort(port)) return 0xFF;
  switch (port & 0x0F) {
    case 0x4:
      return vga_family() ? crtc_.index() : 0xFF;
    case 0x5:
      return crtc_.ReadData();
    case 0xA:
      return InputStatus1(now);
    default:
      return 0xFF;
  }
}

void EgaAdapter::StandardOut(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C0:
      // Port 3C0h takes index and data in turn. An index past the last register loses its data,
      // but the flip-flop still changes, so the sequence stays in step.
      if (!attribute_data_next_) {
        attribute_index_ = value & 0x3F;
      } else if ((attribute_index_ & 0x1F) < attributes_.size()) {
        attributes_[attribute_index_ & 0x1F] = value;
      }
      attribute_data_next_ = !attribute_data_next_;
      return;
    case 0x3C2:
      misc_output_ = value;
      return;
    case 0x3C4:
      sequencer_.SetIndex(value);
      return;
    case 0x3C5:
      sequencer_.WriteData(value);
      return;
    case 0x3CE:
      graphics_.SetIndex(value);
      return;
    case 0x3CF:
      graphics_.WriteData(value);
      return;
    default:
      break;
  }
  // On an EGA the DAC ports fall through to the CRT controller check below, which discards them.
  if (vga_family()) {
    switch (port) {
      case 0x3C6:
        dac_mask_ = value;
        return;
      case 0x3C7:
        // Entry 5 starts at byte 15. Reads and writes keep separate positions, and dac_reading_
        // records which was set last for reads of 3C7h.
        dac_read_ = std::uint16_t(value * 3);
        dac_reading_ = true;
        return;
      case 0x3C8:
        dac_write_ = std::uint16_t(value * 3);
        dac_reading_ = false;
        return;
      case 0x3C9:
        dac_[dac_write_] = value & 0x3F;
        dac_write_ = std::uint16_t((dac_write_ + 1) % dac_.size());
        return;
      default:
        break;
    }
  }
  if (!IsActiveCrtcPort(port)) return;
  switch (port & 0x0F) {
    case 0x4:
      crtc_.SetIndex(value);
      break;
    case 0x5:
      crtc_.WriteData(value);
      break;
    case 0xA:
      feature_control_ = value;
      break;
    default:
      break;
  }
}

// The shared constructor does all the work, including the first mode set; the kind passed on
// selects the VGA or MCGA behaviour there.
VgaAdapter::VgaAdapter(AdapterKind kind, std::uint32_t memory_kb, Monitor monitor, ClockRate rate)
    : EgaAdapter(kind, memory_kb, monitor, 0x09, kVgaRaster, rate) {}

}  // namespace vx::pc
