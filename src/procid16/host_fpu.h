// The coprocessor steps on an x86-64 host, run natively on its x87 unit. The caller's whole
// x87 state is saved before each step and put back after it, so a program's floating-point
// registers and modes survive the identification.
#pragma once

#include "cpuid/processor_port.h"
#include "procid16/host_routines.h"

namespace vx::procid16 {

// The coprocessor steps of the Routine list; kMissing for any other routine.
cpuid::RoutineOutcome RunFpuStep(cpuid::Routine routine, cpuid::PortRegisters& registers,
                                 HostFpuMemory& fpu);

// The low byte of the control word FNINIT leaves (5Ah when nothing stores it).
std::uint8_t FpuControlWordLowByteAfterInit();

}  // namespace vx::procid16
