// The IBM Color Graphics Adapter: a 6845 at 3D4h/3D5h, mode control 3D8h, colour select
// 3D9h, status 3DAh, 16 KB at B800h. Text modes 0-3, graphics modes 4-6.
#pragma once

#include <cstdint>

#include "pc/devices/mc6845.h"
#include "pc/devices/raster.h"
#include "pc/devices/video_adapter.h"

namespace vx::pc {

class CgaAdapter : public VideoAdapter {
 public:
  explicit CgaAdapter(ClockRate rate);

  bool Attach(PortBus& bus) override;
  bool SetMode(std::uint8_t mode, bool clear_memory) override;
  ScreenState State() const override;
  VideoMemoryWindow window() const override;
  void SetCursorAddress(std::uint16_t address) override { crtc_.SetCursorAddress(address); }
  void SetStartAddress(std::uint16_t address) override { crtc_.SetStartAddress(address); }
  void SetCursorShape(std::uint8_t start, std::uint8_t end) override;
  void SetBlink(bool blink) override;

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

  Mc6845& crtc() { return crtc_; }
  std::uint8_t mode_control() const { return mode_control_; }
  std::uint8_t colour_select() const { return colour_select_; }
  // The upper four bits of the status port, which some compatibles use (0 on IBM's card).
  void SetStatusHighBits(std::uint8_t bits) { status_high_bits_ = std::uint8_t(bits & 0x0F); }

 private:
  Mc6845 crtc_;
  Raster raster_;
  std::uint8_t mode_control_ = 0x29;
  std::uint8_t colour_select_ = 0x30;
  std::uint8_t mode_ = 3;
  std::uint8_t status_high_bits_ = 0;
};

}  // namespace vx::pc
