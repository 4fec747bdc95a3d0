/*
 * Routes CPU port accesses to device handlers through a table shared by the bus and its
 * registrations. Register claims a range under a slot number and returns a PortRegistration; In8
 * and Out8 go from port to slot to handler. The bus owns the table and a registration holds only a
 * weak pointer, so releasing one after the bus is gone does nothing.
 */
#include "pc/devices/port_bus.h"

#include <array>
#include <vector>

namespace vx::pc {

// Slot 0 means unmapped; the table keeps one slot number per port so a lookup is one index.
struct PortBusTable {
  struct Slot {
    PortRange range;
    PortHandler* handler = nullptr;
  };
  std::array<std::uint32_t, 0x10000> slot_of{};
  std::vector<Slot> slots = std::vector<Slot>(1);
  std::vector<std::uint32_t> free_slots;

  void Unregister(std::uint32_t slot) {
    if (slot == 0 || slot >= slots.size() || slots[slot].handler == nullptr) return;
    const PortRange range = slots[slot].range;
    // The counter is wider than a port: with last at FFFFh a 16-bit one would wrap to 0 and never
    // end.
    for (std::uint32_t port = range.first; port <= range.last; ++port) slot_of[port] = 0;
    // A null handler marks the slot as free; the check above relies on it to keep a slot from
    // entering free_slots twice.
    slots[slot].handler = nullptr;
    free_slots.push_back(slot);
  }
};

PortRegistration::PortRegistration(PortRegistration&& other) noexcept
    : table_(std::move(other.table_)), slot_(other.slot_) {
  other.table_.reset();
  other.slot_ = 0;
}

PortRegistration& PortRegistration::operator=(PortRegistration&& other) noexcept {
  if (this != &other) {
    // The range held so far goes first; overwriting slot_ would leave its ports mapped with no
    // owner to free them.
    Release();
    table_ = std::move(other.table_);
    slot_ = other.slot_;
    other.table_.reset();
    other.slot_ = 0;
  }
  return *this;
}

PortRegistration::~PortRegistration() { Release(); }

bool PortRegistration::active() const { return slot_ != 0 && !table_.expired(); }

void PortRegistration::Release() {
  if (auto table = table_.lock()) table->Unregister(slot_);
  table_.reset();
  slot_ = 0;
}

PortBus::PortBus() : table_(std::make_shared<PortBusTable>()) {}
PortBus::~PortBus() = default;

std::optional<PortRegistration> PortBus::Register(PortRange range, PortHandler& handler) {
  if (range.first > range.last) return std::nullopt;
  // The whole range is checked before anything changes, so a refusal leaves the table as it was.
  for (std::uint32_t port = range.first; port <= range.last; ++port) {
    if (table_->slot_of[port] != 0) return std::nullopt;
  }
  std::uint32_t slot = 0;
  if (!table_->free_slots.empty()) {
    slot = table_->free_slots.back();
    table_->free_slots.pop_back();
  } else {
    slot = std::uint32_t(table_->slots.size());
    table_->slots.emplace_back();
  }
  table_->slots[slot] = {range, &handler};
  for (std::uint32_t port = range.first; port <= range.last; ++port) table_->slot_of[port] = slot;
  return PortRegistration(table_, slot);
}

bool PortBus::IsMapped(std::uint16_t port) const { return table_->slot_of[port] != 0; }

std::uint8_t PortBus::In8(std::uint16_t port, Cycles now) {
  const std::uint32_t slot = table_->slot_of[port];
  if (slot == 0) return 0xFF;
  return table_->slots[slot].handler->In(port, now);
}

// Each byte finds its own handler, so a word may span two devices; at FFFFh the high byte comes
// from port 0.
std::uint16_t PortBus::In16(std::uint16_t port, Cycles now) {
  const std::uint8_t low = In8(port, now);
  const std::uint8_t high = In8(std::uint16_t(port + 1), now);
  return std::uint16_t(low | high << 8);
}

void PortBus::Out8(std::uint16_t port, std::uint8_t value, Cycles now) {
  const std::uint32_t slot = table_->slot_of[port];
  if (slot != 0) table_->slots[slot].handler->Out(port, value, now);
}

void PortBus::Out16(std::uint16_t port, std::uint16_t value, Cycles now) {
  Out8(port, std::uint8_t(value), now);
  Out8(std::uint16_t(port + 1), std::uint8_t(value >> 8), now);
}

}  // namespace vx::pc
