/*
 * Settles once per process which processor is asked and keeps the answers for later calls. The
 * constructor picks a virtual PC, the host or a port that runs nothing, builds the identification
 * over that port and runs it at once. Later calls reach the same object through Instance and share
 * its single text buffer, so each new text overwrites the one before.
 */
#include "procid16/library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "pc/profile/profile_folders.h"
#include "procid16/host_port.h"

namespace vx::procid16 {
namespace {

// A processor the library cannot reach: every routine is missing, so the identification
// leaves it undetected.
class AbsentPort final : public cpuid::ProcessorPort {
 public:
  cpuid::RoutineOutcome Run(cpuid::Routine, cpuid::PortRegisters&) override {
    return cpuid::RoutineOutcome::kMissing;
  }
  std::uint8_t In8(std::uint16_t) override { return 0xFF; }
  void Out8(std::uint16_t, std::uint8_t) override {}
  bool DisableInterrupts() override { return true; }
  void RestoreInterrupts(bool) override {}
  void Interrupt(std::uint8_t, cpuid::PortRegisters& registers) override { registers.carry = true; }
  std::optional<std::string> Environment(std::string_view) override { return std::nullopt; }
};

// The profile folders around the library's own file, and the installed ones.
std::vector<std::filesystem::path> LibraryProfileFolders() {
  // dladdr on a function of this library yields the file that contains it, not the program that
  // loaded it. If that fails, "." stays and the folders are relative to the current directory.
  Dl_info info{};
  std::filesystem::path self = ".";
  if (dladdr(reinterpret_cast<const void*>(&LibraryProfileFolders), &info) != 0 &&
      info.dli_fname != nullptr) {
    self = info.dli_fname;
  }
  std::vector<std::filesystem::path> folders = pc::ProfileFoldersBeside(self);
  folders.push_back(self.parent_path() / VX_INSTALLED_PROFILES);
  return folders;
}

}  // namespace

Library& Library::Instance() {
  // Initialised on first use; threads arriving meanwhile wait until the constructor has finished.
  static Library library;
  return library;
}

Library::Library() {
  cpuid::ProcessorPort* port = nullptr;
  cpuid::Build build = cpuid::Build::kLibrary;
  const char* selection = std::getenv("VELOXTAR_MACHINE");
  if (selection != nullptr && *selection != '\0') {
    const std::vector<std::filesystem::path> folders = LibraryProfileFolders();
    VirtualProcessor::Result booted = VirtualProcessor::Boot(selection, folders);
    if (booted.processor) {
      virtual_processor_ = std::move(booted.processor);
      port = &virtual_processor_->port();
      build = virtual_processor_->build();
    } else {
      std::fprintf(stderr, "procid16: VELOXTAR_MACHINE=%s: %s; the processor stays unknown\n",
                   selection, booted.error.c_str());
      // A selection that fails does not fall back to the host, whose processor would then pass for
      // the chosen machine's.
      own_port_ = std::make_unique<AbsentPort>();
    }
  } else {
    own_port_ = std::make_unique<HostPort>();
  }
  if (port == nullptr) port = own_port_.get();
  // The identification is given a reference to the port, so both port owners are declared before
  // it and destroyed after it.
  identification_ = std::make_unique<cpuid::Identification>(*port, build);
  // Identified once, so that every accessor sees complete data.
  identification_->CPU_TYPE();
  identification_->FPU_TYPE();
}

bool Library::MayRunCpuid() const {
  return cpuid_switched_on_ || (identification_->extra_flags() & cpuid::kCpuidAvailable) != 0;
}

const char* Library::Text(std::string_view text) {
  std::fill(text_buffer_.begin(), text_buffer_.begin() + 255, '\0');
  // At most 255 bytes, so the closing zero lands at index 255 at the latest.
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  std::memcpy(text_buffer_.data(), text.data(), length);
  text_buffer_[length] = '\0';
  return text_buffer_.data();
}

}  // namespace vx::procid16
