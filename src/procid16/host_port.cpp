/*
 * Serves the identification on a host without PC hardware access: routines go to RunOnHost with
 * FPU memory kept between calls, while ports and interrupts get fixed answers.
 */
#include "procid16/host_port.h"

#include <unistd.h>

#include <cctype>

namespace vx::procid16 {
namespace {

bool SameName(std::string_view entry_name, std::string_view name) {
  if (entry_name.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // toupper needs an unsigned char value; a negative char would be undefined behaviour.
    if (std::toupper(static_cast<unsigned char>(entry_name[i])) !=
        std::toupper(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint16_t PitTicks(std::uint64_t nanoseconds) {
  // Returning early also keeps the multiplication below within 64 bits. At 1,193,182 Hz, 1 ms
  // gives 1193 ticks, and times beyond about 55 ms saturate.
  if (nanoseconds >= 1'000'000'000u) return 0xFFFF;
  const std::uint64_t ticks = nanoseconds * kPitHz / 1'000'000'000u;
  return ticks > 0xFFFF ? std::uint16_t{0xFFFF} : std::uint16_t(ticks);
}

cpuid::RoutineOutcome HostPort::Run(cpuid::Routine routine, cpuid::PortRegisters& registers) {
  return RunOnHost(routine, registers, fpu_memory_);
}

std::uint8_t HostPort::In8(std::uint16_t) { return 0xFF; }
void HostPort::Out8(std::uint16_t, std::uint8_t) {}
bool HostPort::DisableInterrupts() { return true; }
void HostPort::RestoreInterrupts(bool) {}

// Carry set is the usual DOS and BIOS sign of failure.
void HostPort::Interrupt(std::uint8_t, cpuid::PortRegisters& registers) { registers.carry = true; }

std::optional<std::string> HostPort::Environment(std::string_view name) {
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // Splitting at the first equals sign lets values contain more; the first matching entry wins.
    if (SameName(text.substr(0, equals), name)) return std::string(text.substr(equals + 1));
  }
  return std::nullopt;
}

}  // namespace vx::procid16
