// The system's services: INT 11h (equipment), 12h (memory size), 13h (no drives answer),
// 14h and 17h (no serial or printer ports), and INT 15h, the system functions.
#pragma once

#include "pc/bios/bios_context.h"

namespace vx::pc {

class SystemServices {
 public:
  // The context must outlive the services.
  explicit SystemServices(BiosContext& context);

  // The equipment word, the memory size and the reset flag, as POST leaves them.
  void PowerOn();
  void Call(std::uint8_t vector, CpuState& registers, ServiceFlags& flags);

 private:
  void Int13(CpuState& registers, ServiceFlags& flags);
  void Int15(CpuState& registers, ServiceFlags& flags);

  BiosContext& context_;
};

}  // namespace vx::pc
