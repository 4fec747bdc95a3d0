// The 8259A programmable interrupt controller, single (not cascaded). Devices raise and lower
// request lines; the CPU sees the INTR output and acknowledges to get the vector.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/clock/clock.h"
#include "pc/devices/port_bus.h"

namespace vx::pc {

// Receives changes of the INTR output (wired to the CPU).
class InterruptOutputObserver {
 public:
  virtual ~InterruptOutputObserver() = default;
  virtual void OnIntrChanged(bool level) = 0;
};

class I8259 : public PortHandler {
 public:
  static constexpr std::uint16_t kDefaultBase = 0x20;

  // Starts as the BIOS leaves it: single, edge-triggered, vector base 08h, 8086 mode, and
  // every line masked until software writes the mask register.
  I8259();

  // Ports base (commands, IRR/ISR read) and base+1 (mask register).
  [[nodiscard]] bool Attach(PortBus& bus, std::uint16_t base = kDefaultBase);
  void SetObserver(InterruptOutputObserver* observer);  // non-owning; null detaches

  // Request line `irq` (0-7) goes high / low. In edge mode a rising line sets the request.
  void Raise(int irq);
  void Lower(int irq);

  // INTR: an unmasked request of higher priority than any in service.
  bool Pending() const { return intr_; }
  // The CPU's interrupt acknowledge: moves the highest request to in-service and returns its
  // vector. With nothing pending it answers the spurious vector of line 7.
  std::uint8_t Acknowledge();

  std::uint8_t irr() const { return irr_; }
  std::uint8_t isr() const { return isr_; }
  std::uint8_t imr() const { return imr_; }
  std::uint8_t vector_base() const { return vector_base_; }

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;
  // Direct access by offset 0-1, as the ports would see it.
  std::uint8_t Read(int offset);
  void Write(int offset, std::uint8_t value);

 private:
  std::optional<int> HighestRequest() const;
  std::optional<int> HighestInService() const;
  int Priority(int irq) const;  // 0 highest
  void Update();

  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0xFF;
  std::uint8_t lines_ = 0;
  std::uint8_t vector_base_ = 0x08;
  int lowest_priority_ = 7;  // fixed priority: line 0 highest
  bool level_triggered_ = false;
  bool auto_eoi_ = false;
  bool rotate_on_auto_eoi_ = false;
  bool read_isr_ = false;
  bool poll_ = false;
  // Initialisation sequence state: which ICW comes next (0 = none).
  int next_icw_ = 0;
  bool single_ = true;
  bool icw4_needed_ = false;
  bool intr_ = false;
  InterruptOutputObserver* observer_ = nullptr;
  std::uint16_t base_ = kDefaultBase;
  std::optional<PortRegistration> registration_;
};

}  // namespace vx::pc
