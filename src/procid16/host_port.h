// The processor the library runs on, asked directly: CPUID, the EFLAGS toggles, the divisions
// and the coprocessor steps executed natively, and the time-stamp counter timed against the
// host's monotonic clock counted in PIT ticks. What a user-mode program may not do (control
// and model-specific registers, I/O ports, BIOS services, the interrupt flag) answers as a
// modern processor answers a protected-mode program that is refused it.
#pragma once

#include "cpuid/processor_port.h"
#include "procid16/host_routines.h"

namespace vx::procid16 {

class HostPort final : public cpuid::ProcessorPort {
 public:
  cpuid::RoutineOutcome Run(cpuid::Routine routine, cpuid::PortRegisters& registers) override;

  // The ports a protected-mode program is refused read as if nothing answered there, and
  // writes to them go nowhere.
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  // A user-mode program cannot clear the interrupt flag: it stays set.
  bool DisableInterrupts() override;
  void RestoreInterrupts(bool enabled) override;
  // No BIOS or DOS answers: the call returns with carry set and the registers as they were
  // (INT 2Fh AX=1600h thus finds no enhanced-mode Windows).
  void Interrupt(std::uint8_t vector, cpuid::PortRegisters& registers) override;
  // The process's environment; the name matches without regard to case.
  std::optional<std::string> Environment(std::string_view name) override;

 private:
  HostFpuMemory fpu_memory_;
};

}  // namespace vx::procid16
