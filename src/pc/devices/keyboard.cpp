#include "pc/devices/keyboard.h"

namespace vx::pc {

bool Keyboard::Push(PcKey key) {
  if (input_ended_ || keys_.size() >= kCapacity) return false;
  keys_.push_back(key);
  return true;
}

void Keyboard::RefillIfEmpty() {
  // The refill may push keys; guard against it reading the queue in turn.
  if (!keys_.empty() || !refill_ || refilling_ || input_ended_) return;
  refilling_ = true;
  refill_(*this);
  refilling_ = false;
}

bool Keyboard::HasKey() {
  RefillIfEmpty();
  return !keys_.empty();
}

std::optional<PcKey> Keyboard::Peek() {
  RefillIfEmpty();
  if (keys_.empty()) return std::nullopt;
  return keys_.front();
}

std::optional<PcKey> Keyboard::Pop() {
  RefillIfEmpty();
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace vx::pc
