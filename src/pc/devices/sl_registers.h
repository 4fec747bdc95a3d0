// The power-management registers of Intel's SL processors (i386SL, i486SL): a word register at
// port 22h that a key sequence unlocks (00h to 23h, 80h to 22h, then the word 0080h; 0180h
// locks it again), bit 0 reading as the unlocked state, and a signature at port 30Eh that
// answers while the register is unlocked with its bit 1 set.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/devices/port_bus.h"

namespace vx::pc {

class SlRegisters final : public PortHandler {
 public:
  explicit SlRegisters(std::uint16_t signature) : signature_(signature) {}
  [[nodiscard]] bool Attach(PortBus& bus);

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

 private:
  std::uint16_t Mode() const { return std::uint16_t((mode_ & ~1u) | (unlocked_ ? 1 : 0)); }

  std::uint16_t signature_;
  std::uint16_t mode_ = 0;
  bool unlocked_ = false;
  int key_step_ = 0;                      // 1 after 00h to 23h, 2 after 80h to 22h
  std::optional<std::uint8_t> low_byte_;  // a word write's first half, at port 22h
  std::optional<PortRegistration> mode_ports_;
  std::optional<PortRegistration> signature_ports_;
};

}  // namespace vx::pc
