// The EGA and its successors MCGA and VGA: sequencer 3C4h/3C5h, graphics controller
// 3CEh/3CFh, attribute controller 3C0h, misc output 3C2h, CRT controller and status at 3B4h
// or 3D4h by misc output bit 0. The VGA family adds read-back of every register, the DAC
// (3C6h-3C9h) and misc output read at 3CCh. SVGA chipset models claim extra indexes of the
// register files through their extensions, and their own ports on the bus.
#pragma once

#include <array>
#include <cstdint>

#include "pc/devices/raster.h"
#include "pc/devices/register_file.h"
#include "pc/devices/video_adapter.h"

namespace vx::pc {

class EgaAdapter : public VideoAdapter {
 public:
  // `switches`: the four configuration switches (what INT 10h AH=12h BL=10h reports in CL).
  EgaAdapter(std::uint32_t memory_kb, Monitor monitor, std::uint8_t switches, ClockRate rate);

  bool Attach(PortBus& bus) override;
  bool SetMode(std::uint8_t mode, bool clear_memory) override;
  bool LoadFont8x8() override;
  ScreenState State() const override;
  VideoMemoryWindow window() const override;
  void SetCursorAddress(std::uint16_t address) override;
  void SetStartAddress(std::uint16_t address) override;
  void SetCursorShape(std::uint8_t start, std::uint8_t end) override;
  void SetBlink(bool blink) override;

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

  IndexedRegisterFile& sequencer() { return sequencer_; }
  IndexedRegisterFile& graphics() { return graphics_; }
  IndexedRegisterFile& crtc() { return crtc_; }
  std::uint8_t misc_output() const { return misc_output_; }
  std::uint8_t attribute(std::uint8_t index) const;
  std::uint8_t switches() const { return switches_; }
  Monitor monitor() const { return monitor_; }
  // True while the CRT controller answers at 3B4h (misc output bit 0 clear).
  bool at_monochrome_ports() const { return (misc_output_ & 0x01) == 0; }

 protected:
  EgaAdapter(AdapterKind kind, std::uint32_t memory_kb, Monitor monitor, std::uint8_t switches,
             RasterTiming raster, ClockRate rate);
  bool vga_family() const { return kind() != AdapterKind::kEga; }
  virtual std::uint8_t ReadVgaPort(std::uint16_t port);  // 3C0h-3CFh reads of the VGA family
  virtual void WriteDac(std::uint16_t port, std::uint8_t value);

  IndexedRegisterFile sequencer_;
  IndexedRegisterFile graphics_;
  IndexedRegisterFile crtc_;
  std::array<std::uint8_t, 0x15> attributes_{};
  std::uint8_t attribute_index_ = 0x20;
  bool attribute_data_next_ = false;  // the 3C0h flip-flop
  std::uint8_t misc_output_ = 0x00;
  std::uint8_t feature_control_ = 0;
  std::uint8_t switches_ = 0;
  Monitor monitor_;
  Raster raster_;
  std::uint8_t mode_ = 3;
  // DAC (VGA family).
  std::array<std::uint8_t, 256 * 3> dac_{};
  std::uint8_t dac_mask_ = 0xFF;
  std::uint16_t dac_read_ = 0;  // entry * 3 + component
  std::uint16_t dac_write_ = 0;
  bool dac_reading_ = false;

 private:
  bool ClaimPorts(PortBus& bus, std::uint16_t crtc_base, bool needed);
  std::uint8_t InputStatus1(Cycles now);
};

// MCGA and VGA: the EGA with readable registers and the DAC. MCGA kind answers as the VGA
// here (the probes tell it apart through the BIOS).
class VgaAdapter : public EgaAdapter {
 public:
  VgaAdapter(AdapterKind kind, std::uint32_t memory_kb, Monitor monitor, ClockRate rate);
};

}  // namespace vx::pc
