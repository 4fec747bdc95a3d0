/*
 * Emulates the register side of the CGA and turns it into a description of the screen. SetMode
 * loads the 6845 and both control registers for a BIOS mode, port writes change the same registers
 * directly, and State derives the layout from them, so a program that bypasses SetMode still shows
 * up correctly. The raster turns the time passed to In into the beam position for the status port.
 */
#include "pc/devices/cga.h"

#include <array>

namespace vx::pc {
namespace {

using CrtcTable = std::array<std::uint8_t, 16>;
constexpr CrtcTable kText40 = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                               0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr CrtcTable kText80 = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                               0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr CrtcTable kGraphics = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                                 0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
// Mode control values of modes 0-6.
constexpr std::array<std::uint8_t, 7> kModeControl = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E};

constexpr std::uint8_t kGraphicsBit = 0x02;
constexpr std::uint8_t kHighResGraphicsBit = 0x10;

}  // namespace

CgaAdapter::CgaAdapter(ClockRate rate)
    : VideoAdapter(AdapterKind::kCga, 16 * 1024), raster_(kCgaRaster, rate) {
  // The qualified name makes plain that no override in a derived class can run from here. The call
  // gives registers and memory a valid text screen before the adapter is attached.
  CgaAdapter::SetMode(3, true);
}

bool CgaAdapter::Attach(PortBus& bus) {
  Detach();
  return Claim(bus, {0x3D0, 0x3DC});
}

bool CgaAdapter::SetMode(std::uint8_t mode, bool clear_memory) {
  // A mode above 6 is refused before any register changes, which also keeps the index into
  // kModeControl in range.
  if (mode > 6) return false;
  crtc_.Load(mode < 2 ? kText40 : mode < 4 ? kText80 : kGraphics);
  mode_control_ = kModeControl[mode];
  colour_select_ = mode == 6 ? 0x3F : 0x30;
  mode_ = mode;
  if (clear_memory) {
    if (mode < 4) {
      ClearText(0, std::uint32_t(memory().size()), 0x07);
    } else {
      ClearBytes(0, std::uint32_t(memory().size()));
    }
  }
  return true;
}

ScreenState CgaAdapter::State() const {
  ScreenState state;
  state.mode = mode_;
  // The register holds the last scan line of a row, so the height is one more: 7 gives 8 lines.
  state.char_height = std::uint8_t((crtc_.Get(Mc6845::kMaxScanLine) & 0x1F) + 1);
  const std::uint8_t cursor_start = crtc_.Get(Mc6845::kCursorStart);
  // Text or graphics follows the mode control bits, so after a direct write to 3D8h the kind can
  // differ from what state.mode suggests.
  if ((mode_control_ & kGraphicsBit) != 0) {
    const bool high_res = (mode_control_ & kHighResGraphicsBit) != 0;
    state.kind = high_res ? ScreenKind::kCga640x200 : ScreenKind::kCga320x200;
    state.columns = high_res ? 640 : 320;
    state.rows = 200;
    // The 6845 counts in words; a start address of 800h is byte 1000h.
    state.page_start = std::uint32_t(crtc_.start_address()) * 2;
    state.cursor_on_screen = false;
  } else {
    state.kind = ScreenKind::kText;
    state.columns = crtc_.Get(Mc6845::kHorizontalDisplayed);
    state.rows = crtc_.Get(Mc6845::kVerticalDisplayed);
    ApplyCrtcLayout(crtc_.start_address(), crtc_.cursor_address(), cursor_start,
                    crtc_.Get(Mc6845::kCursorEnd), (cursor_start & 0x60) == 0x20, state);
  }
  state.blink = (mode_control_ & 0x20) != 0;
  state.monochrome = false;
  state.video_enabled = (mode_control_ & 0x08) != 0;
  state.window = window();
  return state;
}

VideoMemoryWindow CgaAdapter::window() const { return {0xB800, 0x4000, 0x8000}; }

void CgaAdapter::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  crtc_.Set(Mc6845::kCursorStart, start);
  crtc_.Set(Mc6845::kCursorEnd, end);
}

void CgaAdapter::SetBlink(bool blink) {
  mode_control_ = std::uint8_t(blink ? mode_control_ | 0x20 : mode_control_ & ~0x20);
}

std::uint8_t CgaAdapter::In(std::uint16_t port, Cycles now) {
  // The 6845 repeats through 3D0h-3D7h: even ports are the index, which cannot be read back, and
  // odd ports the data.
  if (port >= 0x3D0 && port <= 0x3D7) return (port & 1) != 0 ? crtc_.ReadData() : 0xFF;
  if (port == 0x3DA) {
    const BeamPosition beam = raster_.At(now);
    // Bit 0: memory may be accessed without snow (outside the visible area); bit 3: retrace.
    return std::uint8_t((beam.display_active ? 0x00 : 0x01) | (beam.vsync ? 0x08 : 0x00) |
                        status_high_bits_ << 4);
  }
  return 0xFF;
}

void CgaAdapter::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  if (port >= 0x3D0 && port <= 0x3D7) {
    if ((port & 1) != 0) {
      crtc_.WriteData(value);
    } else {
      crtc_.WriteIndex(value);
    }
  } else if (port == 0x3D8) {
    // The port has six bits; mode_ keeps the last mode that SetMode loaded.
    mode_control_ = value & 0x3F;
  } else if (port == 0x3D9) {
    colour_select_ = value & 0x3F;
  }
}

}  // namespace vx::pc
