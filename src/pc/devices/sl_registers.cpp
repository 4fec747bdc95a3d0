/*
 * Models a mode register behind a lock, and a signature that it reveals, one byte access at a
 * time. Out tracks the key sequence and joins two byte writes into a word; In shows the resulting
 * state.
 */
#include "pc/devices/sl_registers.h"

namespace vx::pc {

namespace {
constexpr std::uint16_t kModePort = 0x22;
constexpr std::uint16_t kSignaturePort = 0x30E;
constexpr std::uint16_t kUnlockWord = 0x0080;
constexpr std::uint16_t kLockWord = 0x0180;
constexpr std::uint16_t kConfigurationAccess = 0x0002;
}  // namespace

bool SlRegisters::Attach(PortBus& bus) {
  // Old claims must go first: Register runs before the assignment drops them, so a repeated Attach
  // on the same bus would be refused over its own ports.
  mode_ports_.reset();
  signature_ports_.reset();
  mode_ports_ = bus.Register({kModePort, kModePort + 1}, *this);
  signature_ports_ = bus.Register({kSignaturePort, kSignaturePort + 1}, *this);
  return mode_ports_.has_value() && signature_ports_.has_value();
}

std::uint8_t SlRegisters::In(std::uint16_t port, Cycles) {
  switch (port) {
    case kModePort:
      return std::uint8_t(Mode());
    case kModePort + 1:
      return std::uint8_t(Mode() >> 8);
    default: {
      const bool open = unlocked_ && (mode_ & kConfigurationAccess) != 0;
      const std::uint16_t value = open ? signature_ : 0xFFFF;
      return port == kSignaturePort ? std::uint8_t(value) : std::uint8_t(value >> 8);
    }
  }
}

void SlRegisters::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  if (port == kModePort) {
    // To unlock, 00h to 23h gives step 1 and 80h to 22h step 2; a second 80h to 22h is then kept
    // as the low byte, and 00h to 23h completes 0080h.
    if (key_step_ == 1 && value == 0x80 && !low_byte_) {
      key_step_ = 2;
      return;
    }
    low_byte_ = value;
    return;
  }
  if (port != kModePort + 1) return;
  if (!low_byte_) {
    key_step_ = value == 0x00 ? 1 : 0;
    return;
  }
  const std::uint16_t word = std::uint16_t(value << 8 | *low_byte_);
  low_byte_.reset();
  // Without step 2 these two words are ordinary mode values; while locked, other words are
  // dropped.
  if (key_step_ == 2 && (word == kUnlockWord || word == kLockWord)) {
    unlocked_ = word == kUnlockWord;
  } else if (unlocked_) {
    mode_ = word;
  }
  key_step_ = 0;
}

}  // namespace vx::pc
