// The processor of a virtual PC, for a library that VELOXTAR_MACHINE points at a profile: the
// machine booted from the profile and the program's processor port over it.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cpuid/identification.h"
#include "cpuid/platform_port.h"
#include "pc/machine.h"

namespace vx::procid16 {

class VirtualProcessor {
 public:
  struct Result {
    std::unique_ptr<VirtualProcessor> processor;
    std::string error;  // when there is none: why, as one line
  };
  // `selection` is a profile name or a profile file, looked up in `folders`.
  static Result Boot(std::string_view selection, std::span<const std::filesystem::path> folders);

  cpuid::ProcessorPort& port() { return *port_; }
  // The library runs in protected mode, so it identifies from the 80286 step; a machine whose
  // processor could never run it is identified as the program identifies it.
  cpuid::Build build() const { return build_; }

 private:
  VirtualProcessor() = default;

  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<cpuid::PlatformPort> port_;  // after the machine: it runs on it
  cpuid::Build build_ = cpuid::Build::kLibrary;
};

}  // namespace vx::procid16
