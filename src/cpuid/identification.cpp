/*
 * Names the processor and coprocessor by running machine-code routines through the port and
 * keeping what they find in shared fields. CPU_TYPE works in a fixed order: the class code first,
 * then a clock-based refinement of two classes, then a name from CPUID or, when that gives none,
 * from the class code. FPU_TYPE builds on its results. A routine that fails is recorded and reads
 * as no or as zero registers, so detection carries on.
 */
#include "cpuid/identification.h"

#include "cpuid/tables.h"

namespace vx::cpuid {

Identification::Identification(ProcessorPort& port, Build build) : port_(port), build_(build) {}

std::optional<PortRegisters> Identification::Call(Routine routine, PortRegisters registers) {
  const RoutineOutcome outcome = port_.Run(routine, registers);
  if (outcome != RoutineOutcome::kReturned) {
    failures_.push_back({routine, outcome});
    return std::nullopt;
  }
  return registers;
}

bool Identification::Yes(Routine routine, PortRegisters registers) {
  const auto result = Call(routine, registers);
  return result && (result->eax & 1) != 0;
}

CpuidRegisters Identification::Cpuid(std::uint32_t level) {
  PortRegisters in;
  in.eax = level;
  const auto out = Call(Routine::kCpuid, in);
  if (!out) return {};
  return {out->eax, out->ebx, out->ecx, out->edx};
}

CpuidRegisters Identification::GETCPUID(std::uint32_t level) { return Cpuid(level); }

std::string Identification::CPU_TYPE() {
  if (build_ == Build::kProgram) WaitForDisketteMotors();
  if (processor_code_ == kNotDetected) DetectProcessorClass();
  if (processor_code_ == 0x09 || processor_code_ == 0x0A) RefineClassByClock();
  if (extra_flags_ & kCpuidAvailable) {
    if (auto name = NameByCpuid()) return *name;
  }
  return FallbackName();
}

std::string Identification::FPU_TYPE() {
  if (coprocessor_code_ == kNotDetected) {
    // Run for its effects, as the returned name is dropped: naming may set kFpuOnChip, which is
    // tested below.
    CPU_TYPE();
    DetectCoprocessor();
  }
  if (extra_flags_ & kFpuOnChip) coprocessor_code_ = 100;
  if (extra_flags_ & kEmulation) return "Emulated (386+)";
  return std::string(CoprocessorName(coprocessor_code_));
}

void Identification::WaitForDisketteMotors() { Call(Routine::kWaitForDisketteMotors); }

bool Identification::RunningOnWindowsNT() {
  const auto os = port_.Environment("OS");
  return os && *os == "Windows_NT";
}

bool Identification::TimeStampDisabled() {
  // A failed CR4 read also answers false, as if bit 2 (TSD) were clear.
  const auto cr4 = Call(Routine::kCr4);
  return cr4 && (cr4->eax & 0x4) != 0;
}

bool Identification::WindowsEnhancedPresent() {
  PortRegisters registers;
  registers.eax = 0x1600;
  port_.Interrupt(0x2F, registers);
  // INT 2Fh with AX=1600h leaves AL at 00h or 80h when enhanced mode is not running.
  const std::uint8_t al = std::uint8_t(registers.eax);
  return al != 0x00 && al != 0x80;
}

void Identification::BeginCriticalSection() {
  if (!WindowsEnhancedPresent()) return;
  PortRegisters registers;
  registers.eax = 0x1681;
  port_.Interrupt(0x2F, registers);
}

void Identification::EndCriticalSection() {
  if (!WindowsEnhancedPresent()) return;
  PortRegisters registers;
  registers.eax = 0x1682;
  port_.Interrupt(0x2F, registers);
}

}  // namespace vx::cpuid
