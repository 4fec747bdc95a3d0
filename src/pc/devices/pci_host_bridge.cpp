/*
 * Builds the 256-byte configuration space of a chosen host bridge and serves reads and writes on
 * it. The name lookups, the list of choices and the constructor walk one table, so a new bridge
 * needs an enum value and a row there. The constructor sets identification bytes that Write8 then
 * refuses to change.
 */
#include "pc/devices/pci_host_bridge.h"

#include "base/text.h"

namespace vx::pc {
namespace {

struct BridgeEntry {
  HostBridge id;
  std::string_view name;
  std::uint16_t device;
};

constexpr BridgeEntry kBridges[] = {
    {HostBridge::k82443Bx, "82443BX", 0x7190},
    {HostBridge::k82443BxNoAgp, "82443BX-noAGP", 0x7192},
};

constexpr std::uint16_t kIntel = 0x8086;
// The power-management control register, bit 6 as the BIOS leaves it set.
constexpr std::uint8_t kPowerManagement = 0x7A;

}  // namespace

std::string_view NameOf(HostBridge bridge) {
  for (const BridgeEntry& entry : kBridges) {
    if (entry.id == bridge) return entry.name;
  }
  return "?";
}

std::optional<HostBridge> HostBridgeByName(std::string_view name) {
  for (const BridgeEntry& entry : kBridges) {
    if (EqualsIgnoringAsciiCase(entry.name, name)) return entry.id;
  }
  return std::nullopt;
}

std::string HostBridgeChoices() {
  std::string text;
  for (const BridgeEntry& entry : kBridges)
    text += (text.empty() ? "" : ", ") + std::string(entry.name);
  return text;
}

PciHostBridge::PciHostBridge(HostBridge bridge) {
  std::uint16_t device = 0;
  for (const BridgeEntry& entry : kBridges) {
    if (entry.id == bridge) device = entry.device;
  }
  // IDs are stored low byte first, as Word reads them: 7190h puts 90h at offset 2 and 71h at
  // offset 3.
  config_[0x00] = std::uint8_t(kIntel);
  config_[0x01] = std::uint8_t(kIntel >> 8);
  config_[0x02] = std::uint8_t(device);
  config_[0x03] = std::uint8_t(device >> 8);
  config_[0x08] = 0x03;  // revision
  config_[0x0B] = 0x06;  // class: bridge, host
  config_[kPowerManagement] = 0x40;
}

// The cast wraps the second offset, so offset FFh takes its high byte from 00h and stays inside
// the array.
std::uint16_t PciHostBridge::Word(std::uint8_t offset) const {
  return std::uint16_t(config_[offset] | config_[std::uint8_t(offset + 1)] << 8);
}

void PciHostBridge::Write8(std::uint8_t offset, std::uint8_t value) {
  // The identification and class registers are read-only.
  if (offset < 0x0C) return;
  config_[offset] = value;
}

}  // namespace vx::pc
