// The hardware a profile adds beside the standard adapters, for the fingerprint's probes to
// find: a VGA's SVGA chipset, a CGA's extra status bits, fixed ports, the Micro Channel's
// POS registers and an XGA.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/devices/fixed_ports.h"
#include "pc/devices/port_bus.h"
#include "pc/devices/pos_registers.h"
#include "pc/devices/svga_chipset.h"
#include "pc/devices/video_adapter.h"
#include "pc/profile/profile.h"

namespace vx::pc {

class BoardExtras {
 public:
  // `adapters` in profile order; they and the bus must outlive the extras.
  BoardExtras(const MachineProfile& profile,
              std::span<const std::unique_ptr<VideoAdapter>> adapters);
  // Claims the extras' ports; an error text when one is taken.
  std::string Attach(PortBus& bus);

 private:
  std::vector<std::unique_ptr<SvgaChipset>> chipsets_;
  std::vector<std::unique_ptr<FixedPorts>> fixed_ports_;
  std::unique_ptr<PosRegisters> pos_;
  std::vector<std::unique_ptr<XgaRegisters>> xgas_;
};

}  // namespace vx::pc
