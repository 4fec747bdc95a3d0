// INT 1Ah AH=B1h, the PCI BIOS, on boards that have one: presence, finding a device by its
// identifiers, and reading and writing its configuration space (the host bridge only).
#pragma once

#include <optional>

#include "pc/bios/bios_context.h"
#include "pc/devices/pci_host_bridge.h"

namespace vx::pc {

class PciServices {
 public:
  // The context must outlive the services.
  explicit PciServices(BiosContext& context);

  bool present() const { return bridge_.has_value(); }
  // Only for a board that has one (present()).
  void Call(CpuState& registers, ServiceFlags& flags);

 private:
  BiosContext& context_;
  std::optional<PciHostBridge> bridge_;
};

}  // namespace vx::pc
