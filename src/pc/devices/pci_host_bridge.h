// The PCI host bridge of a board, as its configuration space answers (bus 0, device 0,
// function 0): the 82443BX of Slot 1 and Socket 370 boards, with and without its AGP port.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::pc {

enum class HostBridge : std::uint8_t { k82443Bx, k82443BxNoAgp };

std::string_view NameOf(HostBridge bridge);
std::optional<HostBridge> HostBridgeByName(std::string_view name);
std::string HostBridgeChoices();  // "82443BX, 82443BX-noAGP"

class PciHostBridge {
 public:
  explicit PciHostBridge(HostBridge bridge);

  std::uint16_t vendor() const { return Word(0x00); }
  std::uint16_t device() const { return Word(0x02); }
  std::uint8_t Read8(std::uint8_t offset) const { return config_[offset]; }
  std::uint16_t Word(std::uint8_t offset) const;
  // Only the registers the bridge lets software change take the value.
  void Write8(std::uint8_t offset, std::uint8_t value);

 private:
  std::array<std::uint8_t, 256> config_{};
};

}  // namespace vx::pc
