// The registers some processor models answer at I/O ports: the Cyrix configuration registers
// (which also switch the part's CPUID on and off) and the SL power-management registers.
#pragma once

#include <memory>
#include <string>

#include "pc/cpu/cpu.h"
#include "pc/devices/cyrix_registers.h"
#include "pc/devices/port_bus.h"
#include "pc/devices/sl_registers.h"

namespace vx::pc {

class ProcessorRegisters {
 public:
  // The processor must outlive the registers.
  explicit ProcessorRegisters(Cpu& cpu);
  // Claims the registers' ports; an error text when one is taken.
  std::string Attach(PortBus& bus);

 private:
  std::unique_ptr<CyrixRegisters> cyrix_;
  std::unique_ptr<SlRegisters> sl_;
};

}  // namespace vx::pc
