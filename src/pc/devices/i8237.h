// The 8237A DMA controller: four channels of address and count registers written and read
// through a byte flip-flop, with mode, mask, request, command and status registers.
// No device moves data here, so serving a request only steps the channel's address and count
// (the refresh reads that channel 0 does on the PC/XT go nowhere) and says how long the
// controller held the bus.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "pc/clock/clock.h"
#include "pc/devices/port_bus.h"

namespace vx::pc {

class I8237 : public PortHandler {
 public:
  static constexpr int kChannels = 4;
  static constexpr int kRegisters = 16;

  // `register_shift` 0: the sixteen registers on consecutive ports (the PC's controller at
  // 00h); 1: on every other port (the AT's second controller at C0h-DFh).
  explicit I8237(unsigned register_shift = 0);

  [[nodiscard]] bool Attach(PortBus& bus, std::uint16_t base);

  // DREQ of a channel, as the board holds it until the request is served (the status
  // register shows it).
  void SetRequest(int channel, bool level);
  // A request on the channel is served now: the controller is enabled and the channel
  // unmasked and not cascaded.
  bool Serves(int channel) const {
    return channel >= 0 && channel < kChannels && (command_ & kDisabled) == 0 &&
           (mask_ & (1u << channel)) == 0 && (channels_[channel].mode & kModeField) != kCascade;
  }
  // Serves `requests` requests of the channel one after another and returns the controller
  // clocks the last service held the bus: S0 to see the hold acknowledged, S1 when the
  // address's upper byte must be output again, S2, S3 (not with compressed timing) and S4.
  // Block mode goes on to the terminal count. 0 when the channel does not serve.
  std::uint32_t Serve(int channel, std::uint64_t requests);
  // How many of the channel's next transfers ServeOne makes alike, holding the bus
  // `clocks` each: those before the terminal count whose upper address byte is already out
  // (the transfer that moves it on is the last of them). 0 in block mode.
  std::uint32_t AlikeTransfers(int channel, std::uint32_t& clocks) const {
    const ChannelRegisters& registers = channels_[channel];
    if ((registers.mode & kModeField) == kBlock || registers.upper_stale) return 0;
    clocks = 1 + TransferClocks(false);
    const std::uint32_t low = registers.address & 0xFFu;
    const std::uint32_t to_boundary = (registers.mode & kDown) != 0 ? low + 1 : 256 - low;
    return std::min<std::uint32_t>(to_boundary, registers.count);
  }
  // The transfers before the terminal count after those `alike`: from a page's start on,
  // each page's first outputs the upper address byte again (a clock longer) and its others
  // are alike. 0 where AlikeTransfers gives none.
  static constexpr std::uint32_t kPageTransfers = 256;
  std::uint32_t PagedTransfers(int channel, std::uint32_t alike) const {
    const ChannelRegisters& registers = channels_[channel];
    if ((registers.mode & kModeField) == kBlock || registers.upper_stale) return 0;
    return registers.count - alike;
  }
  // The channel's next transfer is the one at its terminal count.
  bool AtLastTransfer(int channel) const { return channels_[channel].count == 0; }
  // One request of a channel that serves, as Serve(channel, 1) does: inline for the usual
  // transfer, which the DRAM refresh makes tens of thousands of times a second.
  std::uint32_t ServeOne(int channel) {
    ChannelRegisters& registers = channels_[channel];
    if ((registers.mode & kModeField) == kBlock || registers.count == 0) return Serve(channel, 1);
    requests_ &= std::uint8_t(~(1u << channel));
    const std::uint32_t clocks = 1 + TransferClocks(registers.upper_stale);
    const std::uint16_t from = registers.address;
    registers.address = std::uint16_t(from + ((registers.mode & kDown) != 0 ? -1 : 1));
    registers.upper_stale = (registers.address >> 8) != (from >> 8);
    --registers.count;
    return clocks;
  }

  struct ChannelState {
    std::uint16_t address = 0;  // current
    std::uint16_t count = 0;    // current
    std::uint16_t base_address = 0;
    std::uint16_t base_count = 0;
    std::uint8_t mode = 0;  // as written, channel bits clear
    bool masked = true;
  };
  ChannelState Channel(int channel) const;
  std::uint8_t command() const { return command_; }

  // By register number 0-15, as the ports would see it.
  std::uint8_t Read(int reg);
  void Write(int reg, std::uint8_t value);

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

 private:
  static constexpr std::uint8_t kDisabled = 0x04;   // command register
  static constexpr std::uint8_t kModeField = 0xC0;  // mode register
  static constexpr std::uint8_t kCascade = 0xC0;
  static constexpr std::uint8_t kBlock = 0x80;
  static constexpr std::uint8_t kDown = 0x20;
  static constexpr std::uint8_t kCompressed = 0x08;  // command register
  struct ChannelRegisters {
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    std::uint16_t base_address = 0;
    std::uint16_t base_count = 0;
    std::uint8_t mode = 0;
    bool upper_stale = true;  // the next transfer outputs the upper address byte (S1)
  };
  // One transfer; true at the terminal count.
  bool Step(ChannelRegisters& channel, int index);
  std::uint32_t TransferClocks(bool with_s1) const {
    return (with_s1 ? 1u : 0u) + ((command_ & kCompressed) != 0 ? 2u : 3u);
  }
  void MasterClear();

  unsigned shift_ = 0;
  std::uint16_t base_ = 0;
  std::array<ChannelRegisters, kChannels> channels_{};
  std::uint8_t command_ = 0;
  std::uint8_t mask_ = 0x0F;
  std::uint8_t requests_ = 0;           // DREQ lines
  std::uint8_t software_requests_ = 0;  // the request register
  std::uint8_t terminal_counts_ = 0;    // status bits 0-3 until read
  bool high_byte_next_ = false;         // the byte pointer flip-flop
  std::optional<PortRegistration> registration_;
};

}  // namespace vx::pc
