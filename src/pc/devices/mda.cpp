/*
 * Models the monochrome text card and the Hercules cards built on it. Port writes and the mode
 * calls both end up in the CRT controller registers and mode_control_, and State derives the
 * screen description from those on request, so nothing has to be kept in step. HerculesAdapter
 * adds a configuration register that filters mode control writes, and replaces the status byte and
 * the memory window.
 */
#include "pc/devices/mda.h"

#include <array>

namespace vx::pc {
namespace {

// Sixteen values, so loading them leaves the light pen and extra registers alone. Through State,
// 0x50 gives 80 columns, 0x19 gives 25 rows and 0x0D gives 14 scan lines per character.
constexpr std::array<std::uint8_t, 16> kMode7Crtc = {
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00};
constexpr std::uint8_t kMode7Control = 0x29;  // high resolution, video on, blink

// Extra CRT controller registers of the later Hercules cards.
std::size_t ExtraRegisters(AdapterKind kind) {
  // The results count registers beyond the standard 18: 0x17 - 18 = 5 for the Plus, 0x1D - 18 = 11
  // for the InColor.
  switch (kind) {
    case AdapterKind::kHerculesPlus:
      return 0x17 - Mc6845::kRegisterCount;
    case AdapterKind::kHerculesInColor:
      return 0x1D - Mc6845::kRegisterCount;
    default:
      return 0;
  }
}

}  // namespace

MdaAdapter::MdaAdapter(ClockRate rate) : MdaAdapter(AdapterKind::kMda, 4 * 1024, 0, rate) {}

MdaAdapter::MdaAdapter(AdapterKind kind, std::uint32_t memory_bytes,
                       std::size_t extra_crtc_registers, ClockRate rate)
    : VideoAdapter(kind, memory_bytes), crtc_(extra_crtc_registers), raster_(kMdaRaster, rate) {
  // During construction no derived override can run, and the qualified call makes that explicit.
  // It leaves the card in text mode with cleared memory.
  MdaAdapter::SetMode(7, true);
}

bool MdaAdapter::Attach(PortBus& bus) {
  Detach();
  // 3BCh-3BEh stay free for the printer port on the same card.
  return Claim(bus, {0x3B0, 0x3BB});
}

bool MdaAdapter::SetMode(std::uint8_t mode, bool clear_memory) {
  // Other modes are refused before any register or memory changes.
  if (mode != 7) return false;
  crtc_.Load(kMode7Crtc);
  mode_control_ = kMode7Control;
  mode_ = 7;
  if (clear_memory) ClearText(0, std::uint32_t(memory().size()), 0x07);
  return true;
}

ScreenState MdaAdapter::State() const {
  ScreenState state;
  state.kind = ScreenKind::kText;
  state.mode = mode_;
  state.columns = crtc_.Get(Mc6845::kHorizontalDisplayed);
  state.rows = crtc_.Get(Mc6845::kVerticalDisplayed);
  // The register holds the number of the last scan line, counted from 0, hence the + 1.
  state.char_height = std::uint8_t((crtc_.Get(Mc6845::kMaxScanLine) & 0x1F) + 1);
  const std::uint8_t cursor_start = crtc_.Get(Mc6845::kCursorStart);
  // Bits 5-6 of the cursor start register are the 6845's cursor mode, where 01 turns the cursor
  // off: 0x20 tests true, 0x0B false.
  ApplyCrtcLayout(crtc_.start_address(), crtc_.cursor_address(), cursor_start,
                  crtc_.Get(Mc6845::kCursorEnd), (cursor_start & 0x60) == 0x20, state);
  state.blink = (mode_control_ & 0x20) != 0;
  state.monochrome = true;
  state.video_enabled = (mode_control_ & 0x08) != 0;
  state.window = window();
  return state;
}

VideoMemoryWindow MdaAdapter::window() const { return {0xB000, 0x1000, 0x8000}; }

void MdaAdapter::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  crtc_.Set(Mc6845::kCursorStart, start);
  crtc_.Set(Mc6845::kCursorEnd, end);
}

void MdaAdapter::SetBlink(bool blink) {
  // Only bit 5 changes, so video enable and the other mode bits survive: 0x29 becomes 0x09 with
  // blink off. State reads the same bit.
  mode_control_ = std::uint8_t(blink ? mode_control_ | 0x20 : mode_control_ & ~0x20);
}

std::uint8_t MdaAdapter::Status(Cycles now) const {
  const BeamPosition beam = raster_.At(now);
  // Bits 4-7 are not driven; bit 7 never moves on the MDA.
  return std::uint8_t(0xF0 | (beam.display_active ? 0x08 : 0x00) | (beam.hsync ? 0x01 : 0x00));
}

std::uint8_t MdaAdapter::In(std::uint16_t port, Cycles now) {
  if (port >= 0x3B0 && port <= 0x3B7) {
    // The 6845 decodes only address bit 0: odd ports read the data register.
    return (port & 1) != 0 ? crtc_.ReadData() : 0xFF;
  }
  // Status is virtual, so a Hercules card answers here with its own byte.
  if (port == 0x3BA) return Status(now);
  return 0xFF;
}

void MdaAdapter::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  if (port >= 0x3B0 && port <= 0x3B7) {
    if ((port & 1) != 0) {
      crtc_.WriteData(value);
    } else {
      crtc_.WriteIndex(value);
    }
  } else if (port == 0x3B8) {
    mode_control_ = value;
  }
}

// At least 64 KB is allocated, enough for both 32 KB pages that window() can expose.
HerculesAdapter::HerculesAdapter(AdapterKind kind, std::uint32_t memory_kb, ClockRate rate)
    : MdaAdapter(kind, (memory_kb < 64 ? 64 : memory_kb) * 1024, ExtraRegisters(kind), rate) {}

bool HerculesAdapter::Attach(PortBus& bus) {
  if (!MdaAdapter::Attach(bus)) return false;
  // 3BFh is claimed separately because the printer ports lie between. If that fails the first
  // range is given up too, so the card is never half attached.
  if (!Claim(bus, {0x3BF, 0x3BF})) {
    Detach();
    return false;
  }
  return true;
}

std::uint8_t HerculesAdapter::model_id() const {
  switch (kind()) {
    case AdapterKind::kHerculesPlus:
      return 0x1;
    case AdapterKind::kHerculesInColor:
      return 0x5;
    default:
      return 0x0;
  }
}

std::uint8_t HerculesAdapter::Status(Cycles now) const {
  const BeamPosition beam = raster_.At(now);
  // Bit 7 is low during vertical retrace; bits 4-6 name the card.
  return std::uint8_t((beam.vsync ? 0x00 : 0x80) | model_id() << 4 |
                      (beam.display_active ? 0x08 : 0x00) | (beam.hsync ? 0x01 : 0x00));
}

void HerculesAdapter::Out(std::uint16_t port, std::uint8_t value, Cycles now) {
  if (port == 0x3BF) {
    configuration_ = value & 0x03;
    return;
  }
  if (port == 0x3B8) {
    // Graphics and the second page only work when the configuration switch allows them.
    std::uint8_t allowed = 0x7D;
    if ((configuration_ & 0x01) != 0) allowed |= 0x02;
    if ((configuration_ & 0x02) != 0) allowed |= 0x80;
    // The switch is applied at the moment of this write, so software must set 3BFh first; refused
    // bits are not remembered. Writing 0x8A with configuration 0 stores 0x08, and with
    // configuration 3 stores 0x8A.
    mode_control_ = value & allowed;
    return;
  }
  MdaAdapter::Out(port, value, now);
}

ScreenState HerculesAdapter::State() const {
  ScreenState state = MdaAdapter::State();
  // In graphics the text layout from the base class is overridden: columns and rows now count
  // pixels, and bit 7 picks the page at offset 0x8000.
  if ((mode_control_ & 0x02) != 0) {
    state.kind = ScreenKind::kOtherGraphics;
    state.columns = 720;
    state.rows = 348;
    state.page_start = (mode_control_ & 0x80) != 0 ? 0x8000 : 0;
    state.cursor_on_screen = false;
  }
  state.window = window();
  return state;
}

VideoMemoryWindow HerculesAdapter::window() const {
  // Page 1 at B800h is decoded only when the configuration maps it.
  return {0xB000, 0x10000, (configuration_ & 0x02) != 0 ? 0x10000u : 0x8000u};
}

}  // namespace vx::pc
