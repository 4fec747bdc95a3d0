/*
 * Keeps the 6845's register set in an IndexedRegisterFile and joins its split addresses. Adapters
 * load a mode table through Load, then read or move the start and cursor addresses, each held as a
 * high and a low register.
 */
#include "pc/devices/mc6845.h"

#include <vector>

namespace vx::pc {
namespace {

std::vector<IndexedRegisterFile::StandardRegister> StandardRegisters(std::size_t extra) {
  // Stored widths of the 6845's registers.
  std::vector<IndexedRegisterFile::StandardRegister> registers = {
      {0xFF}, {0xFF}, {0xFF}, {0xFF}, {0x7F}, {0x1F}, {0x7F}, {0x7F}, {0x03},
      {0x1F}, {0x7F}, {0x1F}, {0x3F}, {0xFF}, {0x3F}, {0xFF}, {0x3F}, {0xFF},
  };
  // Registers past the standard eighteen keep all eight bits.
  registers.resize(Mc6845::kRegisterCount + extra, {0xFF});
  return registers;
}

}  // namespace

// Missing indexes read as an undriven bus.
Mc6845::Mc6845(std::size_t extra_registers)
    : registers_(StandardRegisters(extra_registers), 0xFF) {}

void Mc6845::Load(std::span<const std::uint8_t> values) {
  // A table shorter than the register file leaves the remaining registers as they were; surplus
  // values are ignored.
  for (std::size_t i = 0; i < values.size() && i < registers_.size(); ++i) {
    registers_.Set(std::uint8_t(i), values[i]);
  }
}

std::uint16_t Mc6845::start_address() const {
  return std::uint16_t(Get(kStartHigh) << 8 | Get(kStartLow));
}

std::uint16_t Mc6845::cursor_address() const {
  return std::uint16_t(Get(kCursorHigh) << 8 | Get(kCursorLow));
}

void Mc6845::SetCursorAddress(std::uint16_t address) {
  // Address 0x07D0 is stored as 0x07 and 0xD0, which cursor_address() joins again.
  Set(kCursorHigh, std::uint8_t(address >> 8));
  Set(kCursorLow, std::uint8_t(address));
}

void Mc6845::SetStartAddress(std::uint16_t address) {
  Set(kStartHigh, std::uint8_t(address >> 8));
  Set(kStartLow, std::uint8_t(address));
}

}  // namespace vx::pc
