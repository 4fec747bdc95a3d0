/*
 * Answers the register ports of a DMA controller and steps its channels without moving data. Port
 * accesses reach Read and Write as a register number, while requests come in through SetRequest
 * and Serve. Serve advances a channel through Step, where a terminal count reloads or masks it.
 * One byte flip-flop is shared by all address and count registers, for reads and writes alike, so
 * a 16-bit access must be a complete low-then-high pair.
 */
#include "pc/devices/i8237.h"

namespace vx::pc {
namespace {

// Mode register fields.
constexpr std::uint8_t kAutoInitialize = 0x10;

std::uint8_t Bit(int channel) { return std::uint8_t(1u << channel); }

}  // namespace

I8237::I8237(unsigned register_shift) : shift_(register_shift) {}

bool I8237::Attach(PortBus& bus, std::uint16_t base) {
  registration_.reset();
  base_ = base;
  // A shift of 1 doubles the span to 32 ports: base C0h claims C0h to DFh.
  registration_ = bus.Register({base, std::uint16_t(base + (kRegisters << shift_) - 1)}, *this);
  return registration_.has_value();
}

void I8237::SetRequest(int channel, bool level) {
  if (channel < 0 || channel >= kChannels) return;
  requests_ = level ? requests_ | Bit(channel) : requests_ & ~Bit(channel);
}

bool I8237::Step(ChannelRegisters& channel, int index) {
  const std::uint16_t from = channel.address;
  channel.address = std::uint16_t(from + ((channel.mode & kDown) != 0 ? -1 : 1));
  channel.upper_stale = (channel.address >> 8) != (from >> 8);
  // The test sees the count before the decrement, so a count of N gives N + 1 transfers. Without a
  // reload the count is left at FFFFh.
  if (channel.count-- != 0) return false;
  terminal_counts_ |= Bit(index);
  software_requests_ &= ~Bit(index);
  if ((channel.mode & kAutoInitialize) != 0) {
    channel.address = channel.base_address;
    channel.count = channel.base_count;
    channel.upper_stale = true;
  } else {
    mask_ |= Bit(index);
  }
  return true;
}

std::uint32_t I8237::Serve(int index, std::uint64_t requests) {
  if (requests == 0 || !Serves(index)) return 0;
  ChannelRegisters& channel = channels_[index];
  requests_ &= ~Bit(index);
  if ((channel.mode & kModeField) == kBlock) {
    // Each request runs to the terminal count; a block reloaded by auto-initialisation ends
    // where it began, so only the last one needs doing.
    if (requests > 1 && (channel.mode & kAutoInitialize) != 0) terminal_counts_ |= Bit(index);
    // Starts at 1 for S0, which is spent once for the whole block rather than per transfer.
    std::uint32_t clocks = 1;
    for (;;) {
      clocks += TransferClocks(channel.upper_stale);
      if (Step(channel, index)) return clocks;
    }
  }
  // Single and demand transfers: one per request (DACK takes the request away). All but the
  // last are counted on by arithmetic, stopping at each terminal count.
  const bool down = (channel.mode & kDown) != 0;
  // With auto-initialisation, base count 3 and 10 requests from a full count: skip 3, terminal,
  // skip 3, terminal, skip 1, and the last is stepped below, leaving count 1.
  while (requests > 1) {
    const std::uint64_t before_terminal = std::uint64_t{channel.count};
    const std::uint64_t skip = std::min(requests - 1, before_terminal);
    if (skip > 0) {
      // The address of the last skipped transfer; only its step to the next address decides
      // upper_stale, whatever pages were crossed before it.
      const auto last = std::uint16_t(channel.address + (down ? -(skip - 1) : skip - 1));
      channel.address = std::uint16_t(last + (down ? -1 : 1));
      channel.upper_stale = (channel.address >> 8) != (last >> 8);
      channel.count = std::uint16_t(channel.count - skip);
      requests -= skip;
    }
    // The final request must be left for the code after the loop, or one transfer too many would
    // be made.
    if (requests == 1) break;
    // The transfer at the terminal count.
    const bool with_s1 = channel.upper_stale;
    Step(channel, index);
    --requests;
    // Step masked the channel because it does not auto-initialise, so the remaining requests are
    // dropped.
    if ((mask_ & Bit(index)) != 0) return 1 + TransferClocks(with_s1);
  }
  // Taken before Step, which overwrites the flag for the transfer that follows.
  const bool with_s1 = channel.upper_stale;
  Step(channel, index);
  return 1 + TransferClocks(with_s1);
}

I8237::ChannelState I8237::Channel(int index) const {
  if (index < 0 || index >= kChannels) return {};
  const ChannelRegisters& channel = channels_[index];
  return {channel.address,    channel.count, channel.base_address,
          channel.base_count, channel.mode,  (mask_ & Bit(index)) != 0};
}

// Leaves the channels' addresses, counts and modes and the DREQ levels as they were, but masks all
// four channels.
void I8237::MasterClear() {
  command_ = 0;
  terminal_counts_ = 0;
  software_requests_ = 0;
  high_byte_next_ = false;
  mask_ = 0x0F;
}

std::uint8_t I8237::Read(int reg) {
  if (reg < 0 || reg >= kRegisters) return 0xFF;
  if (reg < 8) {
    const ChannelRegisters& channel = channels_[reg >> 1];
    const std::uint16_t value = (reg & 1) != 0 ? channel.count : channel.address;
    const bool high = high_byte_next_;
    high_byte_next_ = !high_byte_next_;
    return high ? std::uint8_t(value >> 8) : std::uint8_t(value);
  }
  switch (reg) {
    case 8: {  // status: terminal counts (cleared by the read) and requests
      // Terminal counts fill bits 0-3 and requests bits 4-7: channel 0 finished with channel 2
      // requesting reads as 41h.
      const auto status = std::uint8_t(terminal_counts_ | (requests_ | software_requests_) << 4);
      terminal_counts_ = 0;
      return status;
    }
    case 13:  // temporary register: what a memory-to-memory transfer last read
      return 0;
    default:  // write-only registers: nothing drives the bus
      return 0xFF;
  }
}

void I8237::Write(int reg, std::uint8_t value) {
  if (reg < 0 || reg >= kRegisters) return;
  if (reg < 8) {
    ChannelRegisters& channel = channels_[reg >> 1];
    std::uint16_t& base = (reg & 1) != 0 ? channel.base_count : channel.base_address;
    std::uint16_t& current = (reg & 1) != 0 ? channel.count : channel.address;
    base = high_byte_next_ ? std::uint16_t((base & 0x00FF) | value << 8)
                           : std::uint16_t((base & 0xFF00) | value);
    // The whole base is copied even after one byte: with base 1234h and current 1250h, writing low
    // byte 78h makes both 1278h.
    current = base;
    if ((reg & 1) == 0) channel.upper_stale = true;
    high_byte_next_ = !high_byte_next_;
    return;
  }
  const int channel = value & 3;
  switch (reg) {
    case 8:
      command_ = value;
      break;
    case 9:
      software_requests_ = (value & 0x04) != 0 ? software_requests_ | Bit(channel)
                                               : software_requests_ & ~Bit(channel);
      break;
    case 10:
      mask_ = (value & 0x04) != 0 ? mask_ | Bit(channel) : mask_ & ~Bit(channel);
      break;
    case 11:
      channels_[channel].mode = value & 0xFC;
      break;
    case 12:
      high_byte_next_ = false;
      break;
    case 13:
      MasterClear();
      break;
    case 14:
      mask_ = 0;
      break;
    default:  // 15: all four mask bits at once
      mask_ = value & 0x0F;
      break;
  }
}

std::uint8_t I8237::In(std::uint16_t port, Cycles) {
  // With a shift of 1 both ports of a pair reach the same register, C0h and C1h being register 0.
  return Read(int(std::uint16_t(port - base_) >> shift_));
}

void I8237::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  Write(int(std::uint16_t(port - base_) >> shift_), value);
}

}  // namespace vx::pc
