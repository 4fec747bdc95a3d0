// The program's processor port: the identification routines as machine code (probes.asm),
// loaded into the program's memory and run on the processor through the Platform, with the
// machine's ports, interrupts and environment behind the rest.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "cpuid/processor_port.h"
#include "platform/platform.h"

namespace vx::cpuid {

// The routines' image: entry offsets by Routine and where their register block lies.
class ProbeImage {
 public:
  // The image built into the program.
  static const ProbeImage& Embedded();
  // Checks the header and every offset in it; none when the bytes are not a usable image.
  static std::optional<ProbeImage> Parse(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint16_t Entry(Routine routine) const { return entries_[static_cast<std::size_t>(routine)]; }
  std::uint16_t block() const { return block_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::array<std::uint16_t, kRoutineCount> entries_{};
  std::uint16_t block_ = 0;
};

class PlatformPort final : public ProcessorPort {
 public:
  // A routine that has not returned after this many processor clocks has run away; waiting
  // for the diskette motors may take seconds of halts, at up to a few GHz.
  static constexpr std::uint64_t kRoutineCycles = std::uint64_t{1} << 28;
  static constexpr std::uint64_t kWaitCycles = std::uint64_t{1} << 36;

  // Loads the routines into the program's memory; every routine is missing when the machine
  // refuses them.
  explicit PlatformPort(Platform& platform, const ProbeImage& image = ProbeImage::Embedded());

  bool loaded() const { return segment_.has_value(); }

  RoutineOutcome Run(Routine routine, PortRegisters& registers) override;
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  bool DisableInterrupts() override;
  void RestoreInterrupts(bool enabled) override;
  void Interrupt(std::uint8_t vector, PortRegisters& registers) override;
  std::optional<std::string> Environment(std::string_view name) override;

 private:
  Platform& platform_;
  const ProbeImage& image_;
  std::optional<std::uint16_t> segment_;
};

}  // namespace vx::cpuid
