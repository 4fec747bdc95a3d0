/*
 * Turns a profile selection into a booted virtual PC with a processor port over it. Boot loads the
 * profile, starts the machine and attaches the port; the first step to fail returns a null
 * processor and a one-line reason.
 */
#include "procid16/virtual_processor.h"

#include "pc/profile/profile_loader.h"

namespace vx::procid16 {
namespace {

bool RunsProtectedMode(pc::Processor processor) {
  switch (pc::ModelOf(processor).family) {
    case pc::CpuFamily::k8086:
    case pc::CpuFamily::k80186:
    case pc::CpuFamily::kNecV:
      return false;
    // Any family not listed above counts as able to run protected mode.
    default:
      return true;
  }
}

}  // namespace

VirtualProcessor::Result VirtualProcessor::Boot(std::string_view selection,
                                                std::span<const std::filesystem::path> folders) {
  const pc::ProfileResult loaded = pc::SelectProfile(selection, folders);
  if (!loaded.profile) {
    return {nullptr, std::string("machine profile ") +
                         (loaded.read_failed ? "unreadable: " : "refused: ") +
                         loaded.error.Message()};
  }
  auto booted = pc::Machine::Boot(*loaded.profile);
  if (!booted.machine) {
    return {nullptr, "the machine \"" + loaded.profile->name + "\" does not boot: " + booted.error};
  }
  // The constructor is private, so make_unique cannot call it.
  std::unique_ptr<VirtualProcessor> processor(new VirtualProcessor);
  processor->machine_ = std::move(booted.machine);
  // Built on the machine in its final owner, which must outlive the port.
  processor->port_ = std::make_unique<cpuid::PlatformPort>(*processor->machine_);
  if (!processor->port_->loaded()) {
    return {nullptr, "the machine \"" + loaded.profile->name + "\" has no room for the routines"};
  }
  processor->build_ = RunsProtectedMode(loaded.profile->processor.model) ? cpuid::Build::kLibrary
                                                                         : cpuid::Build::kProgram;
  return {std::move(processor), {}};
}

}  // namespace vx::procid16
