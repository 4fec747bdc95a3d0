// Keys on their way from the host to the PC: they wait here while the PC's buffer is full,
// and the end of input is passed on only after the last of them.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "pc/terminal/screen_source.h"

namespace vx::pc {

class KeyDelivery {
 public:
  explicit KeyDelivery(KeySink& sink) : sink_(sink) {}

  void Add(std::span<const std::uint16_t> keys) {
    waiting_.insert(waiting_.end(), keys.begin(), keys.end());
  }
  void EndInput() { ended_ = true; }
  // Hands over what the sink takes now.
  void Deliver();
  // Forgets the keys not yet handed over (typed while the user could not see the screen).
  void Drop() { waiting_.clear(); }

  std::size_t waiting() const { return waiting_.size(); }
  bool ended() const { return ended_; }
  bool end_delivered() const { return end_delivered_; }

 private:
  KeySink& sink_;
  std::deque<std::uint16_t> waiting_;
  bool ended_ = false;
  bool end_delivered_ = false;
};

}  // namespace vx::pc
