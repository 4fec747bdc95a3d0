// The Motorola 6845 CRT controller of the MDA, Hercules and CGA cards: eighteen registers
// behind an index and a data port. The adapters read the display layout from it.
#pragma once

#include <cstdint>
#include <span>

#include "pc/devices/register_file.h"

namespace vx::pc {

class Mc6845 {
 public:
  enum Register : std::uint8_t {
    kHorizontalTotal = 0x00,
    kHorizontalDisplayed = 0x01,
    kHsyncPosition = 0x02,
    kSyncWidth = 0x03,
    kVerticalTotal = 0x04,
    kVerticalAdjust = 0x05,
    kVerticalDisplayed = 0x06,
    kVsyncPosition = 0x07,
    kInterlace = 0x08,
    kMaxScanLine = 0x09,
    kCursorStart = 0x0A,
    kCursorEnd = 0x0B,
    kStartHigh = 0x0C,
    kStartLow = 0x0D,
    kCursorHigh = 0x0E,
    kCursorLow = 0x0F,
    kLightPenHigh = 0x10,
    kLightPenLow = 0x11,
  };
  static constexpr std::size_t kRegisterCount = 18;

  // `extra_registers`: indexes past 11h that a card adds (Hercules Plus and InColor).
  explicit Mc6845(std::size_t extra_registers = 0);

  std::uint8_t ReadIndex() const { return registers_.index(); }
  void WriteIndex(std::uint8_t index) { registers_.SetIndex(index); }
  std::uint8_t ReadData() { return registers_.ReadData(); }
  void WriteData(std::uint8_t value) { registers_.WriteData(value); }

  std::uint8_t Get(std::uint8_t index) const { return registers_.Get(index); }
  void Set(std::uint8_t index, std::uint8_t value) { registers_.Set(index, value); }
  // Loads registers 0 to values.size()-1 (a BIOS mode table).
  void Load(std::span<const std::uint8_t> values);

  std::uint16_t start_address() const;
  std::uint16_t cursor_address() const;
  void SetCursorAddress(std::uint16_t address);
  void SetStartAddress(std::uint16_t address);

  IndexedRegisterFile& registers() { return registers_; }

 private:
  IndexedRegisterFile registers_;
};

}  // namespace vx::pc
