// The EGA and its successors MCGA and VGA: sequencer 3C4h/3C5h, graphics controller
// 3CEh/3CFh, attribute controller 3C0h, misc output 3C2h, CRT controller and status at 3B4h
// or 3D4h by misc output bit 0. The VGA family adds read-back of every register, the DAC
// (3C6h-3C9h) and misc output read at 3CCh. Video memory is kept as the CPU sees it in the
// current window (planes are not modelled).
//
// SVGA chipset models extend this: a RegisterExtension on sequencer(), graphics() or crtc()
// claims extra indexes, and a ChipsetPorts sees every port of the adapter first (chipset ID
// ports such as 3CDh lie inside the adapter's range).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/devices/raster.h"
#include "pc/devices/register_file.h"
#include "pc/devices/video_adapter.h"

namespace vx::pc {

class ChipsetPorts {
 public:
  virtual ~ChipsetPorts() = default;
  // Nothing / false leaves the port to the standard adapter.
  virtual std::optional<std::uint8_t> In(std::uint16_t port, Cycles now) = 0;
  virtual bool Out(std::uint16_t port, std::uint8_t value, Cycles now) = 0;
};

class EgaAdapter : public VideoAdapter {
 public:
  // `switches`: the four configuration switches (what INT 10h AH=12h BL=10h reports in CL).
  EgaAdapter(std::uint32_t memory_kb, Monitor monitor, std::uint8_t switches, ClockRate rate);

  bool Attach(PortBus& bus) override;
  void AttachOptional(PortBus& bus) override;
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
  const IndexedRegisterFile& crtc() const { return crtc_; }
  void SetChipsetPorts(ChipsetPorts* chipset) { chipset_ = chipset; }  // non-owning

  std::uint8_t misc_output() const { return misc_output_; }
  std::uint8_t attribute(std::uint8_t index) const;
  std::uint8_t switches() const { return switches_; }
  Monitor monitor() const { return monitor_; }
  // True while the CRT controller answers at 3B4h (misc output bit 0 clear).
  bool at_monochrome_ports() const { return (misc_output_ & 0x01) == 0; }
  // A DAC entry as three 6-bit components (VGA family).
  std::array<std::uint8_t, 3> dac_entry(std::uint8_t index) const;

  // Whether the adapter with its monitor can show a BIOS mode.
  bool Supports(std::uint8_t mode) const;

 protected:
  EgaAdapter(AdapterKind kind, std::uint32_t memory_kb, Monitor monitor, std::uint8_t switches,
             RasterTiming raster, ClockRate rate);
  bool vga_family() const { return kind() != AdapterKind::kEga; }

 private:
  std::uint8_t StandardIn(std::uint16_t port, Cycles now);
  void StandardOut(std::uint16_t port, std::uint8_t value);
  bool IsActiveCrtcPort(std::uint16_t port) const;
  std::uint8_t InputStatus1(Cycles now);
  std::uint8_t InputStatus0(Cycles now) const;

  IndexedRegisterFile sequencer_;
  IndexedRegisterFile graphics_;
  IndexedRegisterFile crtc_;
  std::array<std::uint8_t, 0x15> attributes_{};
  std::uint8_t attribute_index_ = 0x20;
  bool attribute_data_next_ = false;  // the 3C0h flip-flop
  std::uint8_t misc_output_ = 0x00;
  std::uint8_t feature_control_ = 0;
  std::uint8_t switches_ = 0;
  Monitor monitor_ = Monitor::kEnhancedColour;
  Raster raster_;
  std::uint8_t mode_ = 3;
  ChipsetPorts* chipset_ = nullptr;
  // DAC (VGA family): entries of three 6-bit components, addressed per component.
  std::array<std::uint8_t, 256 * 3> dac_{};
  std::uint8_t dac_mask_ = 0xFF;
  std::uint16_t dac_read_ = 0;
  std::uint16_t dac_write_ = 0;
  bool dac_reading_ = false;
};

// MCGA and VGA: the EGA with readable registers and the DAC. The MCGA answers as the VGA
// here, with the MCGA's set of modes.
class VgaAdapter : public EgaAdapter {
 public:
  VgaAdapter(AdapterKind kind, std::uint32_t memory_kb, Monitor monitor, ClockRate rate);
};

}  // namespace vx::pc
