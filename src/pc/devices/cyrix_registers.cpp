/*
 * Implements the index and data port pair through which software reaches the processor's
 * configuration registers. Out on 22h stores an index, and the next access to 23h uses it up,
 * whether or not it names a register. Register decides what is reachable for both directions,
 * depending on the part's shape and the current CCR3.
 */
#include "pc/devices/cyrix_registers.h"

namespace vx::pc {

namespace {
constexpr std::uint16_t kIndexPort = 0x22;
constexpr std::uint16_t kDataPort = 0x23;
constexpr std::uint8_t kCcr4 = 0xE8;
constexpr std::uint8_t kCpuidBit = 0x80;
}  // namespace

CyrixRegisters::CyrixRegisters(Shape shape, std::function<void(bool)> cpuid_switch)
    : shape_(shape), cpuid_switch_(std::move(cpuid_switch)) {
  // Only the stored bit is set here; cpuid_switch_ is not called for the reset state.
  if (shape_.cpuid_at_reset) mapped_[0] = kCpuidBit;
}

bool CyrixRegisters::Attach(PortBus& bus) {
  registration_.reset();
  registration_ = bus.Register({kIndexPort, kDataPort}, *this);
  return registration_.has_value();
}

std::uint8_t* CyrixRegisters::Register(std::uint8_t index) {
  if (index == 0xC0 || index == 0xC1) return &ccr_[index - 0xC0];
  if (index == 0xC2 && shape_.ccr2) return &ccr_[2];
  if (!shape_.ccr3) return nullptr;
  if (index == 0xC3) return &ccr_[3];
  // CCR4-CCR6 only while CCR3's MAPEN field is 1.
  if (index >= 0xE8 && index <= 0xEA && (ccr_[3] >> 4) == 1) return &mapped_[index - 0xE8];
  return nullptr;
}

std::uint8_t CyrixRegisters::In(std::uint16_t port, Cycles) {
  if (port != kDataPort || !index_) return 0xFF;
  const std::uint8_t index = *index_;
  index_.reset();
  // The identification bytes are handled here and not in Register, so writes to them are dropped.
  if (shape_.ccr3 && index == 0xFE) return shape_.dir0;
  if (shape_.ccr3 && index == 0xFF) return shape_.dir1;
  const std::uint8_t* reg = Register(index);
  return reg != nullptr ? *reg : 0xFF;
}

void CyrixRegisters::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  if (port == kIndexPort) {
    index_ = value;
    return;
  }
  if (!index_) return;
  const std::uint8_t index = *index_;
  index_.reset();
  std::uint8_t* reg = Register(index);
  if (reg == nullptr) return;
  *reg = value;
  if (index == kCcr4 && cpuid_switch_) cpuid_switch_((value & kCpuidBit) != 0);
}

}  // namespace vx::pc
