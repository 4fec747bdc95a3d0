#include "shell/startup_routines.h"

namespace vx::images {
extern const std::uint8_t kStartupRoutinesImage[];
extern const std::size_t kStartupRoutinesImageSize;
}  // namespace vx::images

namespace vx {

namespace {

constexpr std::uint16_t kProcessorClassEntry = 0;
constexpr std::uint16_t kProtectedModeEntry = 3;
// Both routines are a few dozen instructions; anything longer has gone astray.
constexpr std::uint64_t kCycleLimit = 100000;

}  // namespace

std::optional<StartupRoutines> StartupRoutines::Load(Platform& platform) {
  const std::optional<std::uint16_t> segment =
      platform.LoadProgram({images::kStartupRoutinesImage, images::kStartupRoutinesImageSize});
  if (!segment) return std::nullopt;
  return StartupRoutines(platform, *segment);
}

std::optional<std::uint16_t> StartupRoutines::Run(std::uint16_t entry) {
  Registers registers;
  if (platform_->RunRoutine({segment_, entry}, registers, kCycleLimit) != RunOutcome::kReturned) {
    return std::nullopt;
  }
  return registers.ax;
}

std::uint8_t StartupRoutines::ProcessorClass() {
  const std::optional<std::uint16_t> result = Run(kProcessorClassEntry);
  if (!result || *result > 2) return 0;
  return static_cast<std::uint8_t>(*result);
}

bool StartupRoutines::ProtectedModeActive(std::uint8_t processor_class) {
  if (processor_class < 2) return false;
  // In real mode a 386 always lets a program read CR0; a fault means something else is in
  // charge of the processor, which is what the check is about.
  const std::optional<std::uint16_t> result = Run(kProtectedModeEntry);
  return !result || (*result & 1) != 0;
}

}  // namespace vx
