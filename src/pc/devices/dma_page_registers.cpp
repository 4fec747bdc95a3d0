/*
 * Stores the DMA page registers and gives the XT and AT kinds their different port range, width
 * and read behaviour.
 */
#include "pc/devices/dma_page_registers.h"

namespace vx::pc {

bool DmaPageRegisters::Attach(PortBus& bus) {
  // Releases the old claim first; otherwise it would still be held while Register runs.
  registration_.reset();
  registration_ = bus.Register({kBase, std::uint16_t(kBase + Count() - 1)}, *this);
  return registration_.has_value();
}

std::uint8_t DmaPageRegisters::Page(int index) const {
  return index >= 0 && index < Count() ? pages_[std::size_t(index)] : 0;
}

std::uint8_t DmaPageRegisters::In(std::uint16_t port, Cycles) {
  if (kind_ == Kind::kXt) return 0xFF;  // nothing drives the data bus
  return pages_[std::size_t(port - kBase) & 15];
}

void DmaPageRegisters::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  // The mask keeps the index inside the sixteen entries.
  const std::size_t index = std::size_t(port - kBase) & 15;
  pages_[index] = kind_ == Kind::kXt ? std::uint8_t(value & 0x0F) : value;
}

}  // namespace vx::pc
