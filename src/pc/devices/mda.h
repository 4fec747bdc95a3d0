// The IBM Monochrome Display Adapter and the Hercules cards (Graphics Card, Plus, InColor):
// a 6845 at 3B4h/3B5h, mode control 3B8h, status 3BAh, memory at B000h.
#pragma once

#include <cstdint>

#include "pc/devices/mc6845.h"
#include "pc/devices/raster.h"
#include "pc/devices/video_adapter.h"

namespace vx::pc {

class MdaAdapter : public VideoAdapter {
 public:
  explicit MdaAdapter(ClockRate rate);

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

 protected:
  MdaAdapter(AdapterKind kind, std::uint32_t memory_bytes, std::size_t extra_crtc_registers,
             ClockRate rate);
  // The status byte: the MDA keeps bit 7 still; Hercules cards show vertical retrace there.
  virtual std::uint8_t Status(Cycles now) const;

  Mc6845 crtc_;
  Raster raster_;
  std::uint8_t mode_control_ = 0x29;
  std::uint8_t mode_ = 7;
};

class HerculesAdapter : public MdaAdapter {
 public:
  // `kind` is one of the three Hercules kinds; the InColor may carry 256 KB.
  HerculesAdapter(AdapterKind kind, std::uint32_t memory_kb, ClockRate rate);

  bool Attach(PortBus& bus) override;
  ScreenState State() const override;
  VideoMemoryWindow window() const override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

  std::uint8_t configuration() const { return configuration_; }
  // Bits 4-6 of the status port: 000 Graphics Card, 001 Plus, 101 InColor.
  std::uint8_t model_id() const;

 protected:
  std::uint8_t Status(Cycles now) const override;

 private:
  std::uint8_t configuration_ = 0;  // 3BFh: bit 0 allows graphics, bit 1 maps page 1
};

}  // namespace vx::pc
