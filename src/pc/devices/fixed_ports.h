// Read-only ports with a fixed value that some boards carry beside their adapter (the
// Compaq Portable III's display type at 1BC6h); writes are ignored.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pc/devices/port_bus.h"

namespace vx::pc {

class FixedPorts final : public PortHandler {
 public:
  explicit FixedPorts(std::vector<std::pair<std::uint16_t, std::uint8_t>> values)
      : values_(std::move(values)) {}
  bool Attach(PortBus& bus);

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t, std::uint8_t, Cycles) override {}

 private:
  std::vector<std::pair<std::uint16_t, std::uint8_t>> values_;
  std::vector<PortRegistration> registrations_;
};

}  // namespace vx::pc
