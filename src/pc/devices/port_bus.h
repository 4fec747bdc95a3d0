// The I/O port space: devices register handlers for port ranges, the machine forwards the
// CPU's IN and OUT here with the current cycle time. Unmapped ports read FFh.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pc/clock/clock.h"

namespace vx::pc {

// A device's side of the port bus. `port` is the absolute port number.
class PortHandler {
 public:
  virtual ~PortHandler() = default;
  virtual std::uint8_t In(std::uint16_t port, Cycles now) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value, Cycles now) = 0;
};

// Both ends inclusive.
struct PortRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
};

struct PortBusTable;

// One registered range; unregisters itself when destroyed. Safe to outlive the bus.
class PortRegistration {
 public:
  PortRegistration() = default;
  PortRegistration(PortRegistration&& other) noexcept;
  PortRegistration& operator=(PortRegistration&& other) noexcept;
  PortRegistration(const PortRegistration&) = delete;
  PortRegistration& operator=(const PortRegistration&) = delete;
  ~PortRegistration();

  bool active() const;
  void Release();  // unregisters now

 private:
  friend class PortBus;
  PortRegistration(std::weak_ptr<PortBusTable> table, std::uint32_t slot)
      : table_(std::move(table)), slot_(slot) {}
  std::weak_ptr<PortBusTable> table_;
  std::uint32_t slot_ = 0;
};

class PortBus {
 public:
  PortBus();
  ~PortBus();
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // Refused (nothing) when any port of the range already has a handler or first > last.
  // The handler is not owned and must outlive the registration.
  [[nodiscard]] std::optional<PortRegistration> Register(PortRange range, PortHandler& handler);

  bool IsMapped(std::uint16_t port) const;

  std::uint8_t In8(std::uint16_t port, Cycles now);
  // Word accesses are two byte accesses, low port first (the 8-bit bus of the PC).
  std::uint16_t In16(std::uint16_t port, Cycles now);
  void Out8(std::uint16_t port, std::uint8_t value, Cycles now);
  void Out16(std::uint16_t port, std::uint16_t value, Cycles now);

 private:
  std::shared_ptr<PortBusTable> table_;
};

}  // namespace vx::pc
