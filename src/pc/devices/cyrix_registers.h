// The configuration registers of Cyrix-design processors: an index written to port 22h
// selects a register that the next access to port 23h reads or writes. Indexes the part does
// not have, and data accesses without an index just before, go to the bus (FFh).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/devices/port_bus.h"

namespace vx::pc {

class CyrixRegisters final : public PortHandler {
 public:
  struct Shape {
    bool ccr2 = false;
    bool ccr3 = false;  // with CCR3, CCR4-CCR6 (when CCR3 maps them) and DIR0, DIR1
    std::uint8_t dir0 = 0xFF;
    std::uint8_t dir1 = 0x00;
    bool cpuid_at_reset = false;
  };
  // `cpuid_switch` hears every write of CCR4's CPUID bit (bit 7).
  CyrixRegisters(Shape shape, std::function<void(bool)> cpuid_switch);
  [[nodiscard]] bool Attach(PortBus& bus);

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

 private:
  // The register behind an index, when the part has it and can reach it now.
  std::uint8_t* Register(std::uint8_t index);

  Shape shape_;
  std::function<void(bool)> cpuid_switch_;
  std::array<std::uint8_t, 4> ccr_{};     // CCR0-CCR3
  std::array<std::uint8_t, 3> mapped_{};  // CCR4-CCR6
  std::optional<std::uint8_t> index_;     // written to 22h, not yet used
  std::optional<PortRegistration> registration_;
};

}  // namespace vx::pc
