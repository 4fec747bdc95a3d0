/*
 * Registers each listed port singly on the bus, all or none, and answers a read with the first
 * matching value or FFh when none matches.
 */
#include "pc/devices/fixed_ports.h"

namespace vx::pc {

bool FixedPorts::Attach(PortBus& bus) {
  for (const auto& [port, value] : values_) {
    auto registration = bus.Register({port, port}, *this);
    if (!registration) {
      registrations_.clear();
      return false;
    }
    registrations_.push_back(std::move(*registration));
  }
  return true;
}

std::uint8_t FixedPorts::In(std::uint16_t port, Cycles) {
  for (const auto& [at, value] : values_) {
    if (at == port) return value;
  }
  return 0xFF;
}

}  // namespace vx::pc
