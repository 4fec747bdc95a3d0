// Programming the interval timer's channels and the PC speaker over ports.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vx::bench {

inline constexpr std::uint32_t kPitInputHz = 1193182;
inline constexpr std::uint16_t kSilent = 0xFFFF;

// Writes a channel's control byte and count with interrupts disabled. Only channels 0 and 2
// and access modes 1 (low byte), 2 (high byte) and 3 (low then high) are accepted; anything
// else changes nothing. The count bytes written are the ones the access mode takes.
void SetPitChannel(Platform& platform, std::uint8_t channel, std::uint8_t access, std::uint8_t mode,
                   std::uint16_t count);

// The speaker, remembering the frequency it is sounding so a repeated Tone costs nothing.
class Speaker {
 public:
  explicit Speaker(Platform& platform) : platform_(&platform) {}

  // Nothing happens for 18 Hz or less (the count would not fit) or for the current frequency.
  void Tone(std::uint16_t frequency_hz);
  void Silence();
  std::uint16_t current_tone() const { return current_tone_; }

 private:
  Platform* platform_;  // not owned
  std::uint16_t current_tone_ = kSilent;
};

}  // namespace vx::bench
