// Micro Channel programmable option select: port 94h puts the system board into setup, port
// 96h one adapter slot; while in setup the slot's ID and POS bytes read at 100h-105h. And the
// XGA's own registers at the I/O base its POS byte 2 selects.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pc/devices/port_bus.h"

namespace vx::pc {

struct PosSlot {
  std::uint8_t slot = 1;  // 1-8
  std::uint16_t id = 0xFFFF;
  std::array<std::uint8_t, 4> pos = {0, 0, 0, 0};  // POS bytes 2-5
};

class PosRegisters final : public PortHandler {
 public:
  explicit PosRegisters(std::vector<PosSlot> slots) : slots_(std::move(slots)) {}
  bool Attach(PortBus& bus);

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

 private:
  std::vector<PosSlot> slots_;
  bool board_setup_ = false;
  std::optional<std::uint8_t> slot_setup_;  // the slot (1-8) in setup
  std::vector<PortRegistration> registrations_;
};

// The XGA's registers: the operating mode at the base (bit 0 set in XGA mode), an index at
// base + 0Ah and its data at base + 0Bh.
class XgaRegisters final : public PortHandler {
 public:
  XgaRegisters(std::uint16_t base, bool xga_mode);
  bool Attach(PortBus& bus);
  std::uint16_t base() const { return base_; }

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

 private:
  std::uint16_t base_;
  std::uint8_t mode_;
  std::uint8_t index_ = 0;
  std::array<std::uint8_t, 256> indexed_{};
  std::optional<PortRegistration> registration_;
};

// True for the adapter IDs the XGA answers with.
inline bool IsXgaId(std::uint16_t id) { return id >= 0x8FD8 && id <= 0x8FDB; }
// The I/O base an XGA's POS byte 2 selects (its instance in bits 1-3).
inline std::uint16_t XgaIoBase(std::uint8_t pos2) {
  return std::uint16_t(((pos2 & 0x0E) << 3) + 0x2100);
}

}  // namespace vx::pc
