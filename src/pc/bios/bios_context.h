// What every group of the BIOS's native services shares: the profile, the memory with its
// data area, the machine's generation, and the record of functions asked for but not offered.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/sinks.h"
#include "pc/bios/bios_data.h"
#include "pc/cpu/cpu.h"
#include "pc/devices/port_bus.h"
#include "pc/devices/video_adapter.h"
#include "pc/memory/memory.h"
#include "pc/profile/profile.h"

namespace vx::pc {

// The flags a service returns through the caller's FLAGS image.
struct ServiceFlags {
  bool carry = false;
  bool zero = false;
};

enum class ServiceResult : std::uint8_t {
  kDone,
  kWait,  // nothing to return yet (no key): call again once time has passed
};

// One display adapter of the machine and what its profile says of it.
struct BiosAdapter {
  VideoAdapter* adapter = nullptr;  // non-owning
  VideoProfile profile;
};

// The host's clock at power-on, the only time the machine takes from the host.
struct PowerOnTime {
  std::uint32_t seconds_since_midnight = 0;
  std::uint16_t year = 1990;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
};

inline constexpr std::uint16_t kSystemRomSegment = 0xF000;
inline constexpr std::uint16_t kFontOffset = 0xFA6E;  // the 8x8 font's place in compatibles' ROMs

class BiosContext {
 public:
  // `profile` and `memory` must outlive the context; `log` may be null.
  BiosContext(const MachineProfile& profile, Memory& memory, LogSink* log);

  const MachineProfile& profile() const { return profile_; }
  Memory& memory() const { return memory_; }
  // PC/XT-class boards lack the AT's functions (extended memory, the real-time clock...).
  bool at_class() const { return at_class_; }

  // The data area at 0040:0000.
  std::uint8_t Byte(std::uint16_t offset) const { return memory_.Read8(bda::kBase + offset); }
  std::uint16_t Word(std::uint16_t offset) const { return memory_.Read16(bda::kBase + offset); }
  void SetByte(std::uint16_t offset, std::uint8_t value) {
    memory_.Write8(bda::kBase + offset, value);
  }
  void SetWord(std::uint16_t offset, std::uint16_t value) {
    memory_.Write16(bda::kBase + offset, value);
  }
  std::uint32_t Ticks() const;
  void SetTicks(std::uint32_t ticks);

  // The port bus, for the functions that program the board (Micro Channel setup).
  void SetPortBus(PortBus* ports) { ports_ = ports; }
  void Out8(std::uint16_t port, std::uint8_t value);

  // The profile's answer to INT `vector` with this AX, if it gives one.
  const VendorCall* VendorAnswer(std::uint8_t vector, std::uint16_t ax) const;

  // Records INT `vector` with the caller's AX as not offered (logged once per function).
  void Unknown(std::uint8_t vector, const CpuState& registers);
  const std::vector<std::string>& unknown_functions() const { return unknown_; }

 private:
  const MachineProfile& profile_;
  Memory& memory_;
  LogSink* log_;
  PortBus* ports_ = nullptr;
  bool at_class_ = false;
  std::set<std::uint32_t> unknown_seen_;
  std::vector<std::string> unknown_;
};

// AH of the caller, and AX with a new AH.
inline std::uint8_t HighByte(std::uint16_t word) { return std::uint8_t(word >> 8); }
inline std::uint16_t WithHigh(std::uint16_t word, std::uint8_t high) {
  return std::uint16_t((word & 0x00FF) | high << 8);
}
inline std::uint16_t WithLow(std::uint16_t word, std::uint8_t low) {
  return std::uint16_t((word & 0xFF00) | low);
}

}  // namespace vx::pc
