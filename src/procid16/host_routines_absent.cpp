// A host that is no x86-64 runs none of the routines; the identification then leaves the
// processor undetected and names it by its fallback rules.
#if !defined(__x86_64__) || defined(VX_HOST_ROUTINES_ABSENT)

#include "procid16/host_routines.h"

namespace vx::procid16 {

cpuid::RoutineOutcome RunOnHost(cpuid::Routine, cpuid::PortRegisters&, HostFpuMemory&) {
  return cpuid::RoutineOutcome::kMissing;
}

}  // namespace vx::procid16

#endif
