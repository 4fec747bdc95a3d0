// The keyboard as the BIOS sees it: a queue of PC keys that the host terminal fills and
// INT 16h empties, and a flag for the end of host input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace vx::pc {

// A key as INT 16h returns it: scan code in the high byte, ASCII in the low byte (0 or E0h for
// extended keys).
struct PcKey {
  std::uint16_t word = 0;
  constexpr std::uint8_t scan() const { return std::uint8_t(word >> 8); }
  constexpr std::uint8_t ascii() const { return std::uint8_t(word); }
  constexpr bool extended() const { return ascii() == 0x00 || ascii() == 0xE0; }
  static constexpr PcKey Of(std::uint8_t scan, std::uint8_t ascii) {
    return {std::uint16_t(scan << 8 | ascii)};
  }
  friend constexpr bool operator==(PcKey, PcKey) = default;
};

class Keyboard {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Called when the queue is read empty, so the host can deliver what it has (non-owning
  // of nothing; may push keys or end the input).
  using Refill = std::function<void(Keyboard&)>;
  void SetRefill(Refill refill) { refill_ = std::move(refill); }

  // False (the key is dropped) when the queue is full or the input has ended.
  bool Push(PcKey key);
  bool HasKey();
  std::optional<PcKey> Peek();
  std::optional<PcKey> Pop();
  void Clear() { keys_.clear(); }
  std::size_t size() const { return keys_.size(); }

  // The host will send no more keys; what is queued can still be read.
  void EndInput() { input_ended_ = true; }
  bool input_ended() const { return input_ended_; }
  // True when no key is queued and none can come.
  bool Exhausted() { return !HasKey() && input_ended_; }

 private:
  void RefillIfEmpty();

  std::deque<PcKey> keys_;
  Refill refill_;
  bool input_ended_ = false;
  bool refilling_ = false;
};

}  // namespace vx::pc
