// The two start-up checks that only the processor itself can answer: its class from the FLAGS
// register, and whether it runs in protected mode (a memory manager's virtual-8086 mode).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vx {

class StartupRoutines {
 public:
  // Loads the machine code into the program's memory; none when the machine refuses it.
  static std::optional<StartupRoutines> Load(Platform& platform);

  // 0 for 8086/8088/80186-class, 1 for 80286, 2 for 80386 or later. A routine that does not
  // return counts as the first class, the one that needs nothing beyond the 8086.
  std::uint8_t ProcessorClass();

  // False below class 2; otherwise the PE bit of CR0 (true when reading CR0 faults).
  bool ProtectedModeActive(std::uint8_t processor_class);

 private:
  StartupRoutines(Platform& platform, std::uint16_t segment)
      : platform_(&platform), segment_(segment) {}

  std::optional<std::uint16_t> Run(std::uint16_t entry);

  Platform* platform_;  // not owned
  std::uint16_t segment_;
};

}  // namespace vx
