// INT 1Ah and the tick count: the native part of INT 08h (the tick, the midnight flag, the
// diskette motor time-out) and the time-of-day and real-time clock functions.
#pragma once

#include "pc/bios/bios_context.h"

namespace vx::pc {

class TimeServices {
 public:
  // The context must outlive the services.
  explicit TimeServices(BiosContext& context);

  // The tick count from the host's time of day, the clock's date from its date.
  void PowerOn(const PowerOnTime& time);
  void Call(CpuState& registers, ServiceFlags& flags);
  void Tick();

 private:
  BiosContext& context_;
  PowerOnTime boot_date_;
};

}  // namespace vx::pc
