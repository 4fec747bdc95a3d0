// Processor identification: the class of the processor without CPUID and its name with or
// without it, the coprocessor, and the clock three ways. One Identification holds the state
// the whole process shares (the class code, the CPUID fields, the coprocessor code) and works
// through a ProcessorPort, so the same code serves the program and the library.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpuid/processor_port.h"

namespace vx::cpuid {

// Which deliverable the identification is part of. The library starts at the 80286 step, uses
// no diskette wait and no host-bridge step, and times its division loops inside a Windows
// critical section.
enum class Build : std::uint8_t { kProgram, kLibrary };

// ExtraFlags bits (the library exports this word, so the layout is fixed).
inline constexpr std::uint16_t kFpuOnChip = 0x0001;
inline constexpr std::uint16_t kCpuidAvailable = 0x0004;
inline constexpr std::uint16_t kEmulation = 0x0008;
inline constexpr std::uint16_t kCentaurLevel = 0x0010;
inline constexpr std::uint16_t kTimeStampCounter = 0x0020;

inline constexpr std::uint8_t kNotDetected = 0xFF;

struct CpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

struct CyrixIds {
  std::uint8_t dir0 = 0xFF;
  std::uint8_t dir1 = 0x00;
};

// A routine that did not end as the processor would let it (it faulted, ran away, or the port
// could not run it). Identification goes on with the answer no; tests look here.
struct RoutineFailure {
  Routine routine = Routine::kPushSp;
  RoutineOutcome outcome = RoutineOutcome::kReturned;
};

class Identification {
 public:
  // The port must outlive the identification.
  explicit Identification(ProcessorPort& port, Build build = Build::kProgram);

  // The operations as the system names them.
  std::string CPU_TYPE();
  std::string FPU_TYPE();
  std::uint16_t CPU_SPEED();
  std::uint16_t NCPU_SPEED();
  double FCPU_SPEED();
  void CXCPUIDENABLE();
  CpuidRegisters GETCPUID(std::uint32_t level);

  // The shared state.
  std::uint8_t processor_code() const { return processor_code_; }
  std::uint8_t coprocessor_code() const { return coprocessor_code_; }
  std::uint16_t extra_flags() const { return extra_flags_; }
  const std::string& vendor_string() const { return vendor_string_; }  // empty before CPUID
  std::uint32_t stepping_info() const { return stepping_info_; }
  std::uint32_t brand_index() const { return brand_index_; }
  std::uint32_t cpu_features() const { return cpu_features_; }
  std::uint16_t loop_count() const { return loop_count_; }
  std::span<const RoutineFailure> failures() const { return failures_; }

  // The steps behind the operations.
  void DetectProcessorClass();
  void DetectCoprocessor();
  std::string NameCyrixProcessor();
  CyrixIds ReadCyrixIds();
  std::uint8_t L2CacheCode();
  void WaitForDisketteMotors();
  std::uint16_t TimeDivLoop();
  std::uint16_t RunDivLoop(int mode);
  std::uint32_t TscMhz();
  std::uint32_t TscMhzOnce();
  bool RunningOnWindowsNT();
  bool TimeStampDisabled();
  bool WindowsEnhancedPresent();
  void BeginCriticalSection();
  void EndCriticalSection();

 private:
  struct BridgeState {
    bool changed = false;
    std::uint8_t saved = 0;
  };

  // Runs a routine; none (and a recorded failure) when it did not return.
  std::optional<PortRegisters> Call(Routine routine, PortRegisters registers = {});
  // A routine whose answer is yes or no in EAX; a failed one answers no.
  bool Yes(Routine routine, PortRegisters registers = {});
  CpuidRegisters Cpuid(std::uint32_t level);

  // Class detection (class_detection.cpp).
  bool BiosIdentificationProbe(std::uint8_t& code);
  bool IbmRegisterProbeA(std::uint8_t& code);
  bool IbmRegisterProbeB(std::uint8_t& code);
  bool IbmRegisterProbeC(std::uint8_t& code);
  bool UmovProbe();
  void DetectCpuidClass(std::uint8_t& code);

  // Naming (naming.cpp): none means fall back to the class name.
  std::optional<std::string> NameByCpuid();
  std::optional<std::string> NameFamily4();
  std::optional<std::string> NameFamily5();
  std::optional<std::string> NameFamily6();
  std::string FallbackName();
  std::string UnknownVendor(std::string_view prefix) const;

  // Cyrix registers (cyrix_registers.cpp).
  std::uint8_t ReadCyrixRegister(std::uint8_t index);
  void WriteCyrixRegister(std::uint8_t index, std::uint8_t value);
  bool CyrixRegisterToggles(std::uint8_t index, std::uint8_t bit);
  std::optional<std::uint16_t> FindHostBridge();
  BridgeState HostBridgeBitClear();
  void HostBridgeBitRestore(const BridgeState& state);

  // Clock (clock.cpp).
  void RefineClassByClock();

  ProcessorPort& port_;
  Build build_;
  std::uint8_t processor_code_ = kNotDetected;
  std::uint8_t coprocessor_code_ = kNotDetected;
  std::uint16_t extra_flags_ = 0;
  std::string vendor_string_;
  std::uint32_t stepping_info_ = 0;
  std::uint32_t brand_index_ = 0;
  std::uint32_t cpu_features_ = 0;
  std::uint16_t loop_count_ = 0;
  std::vector<RoutineFailure> failures_;
};

}  // namespace vx::cpuid
