/*
 * Drives the interval timer and the speaker gate through ports. A tone takes two steps: the count
 * goes to channel 2 and then the speaker bits are switched on in the system port; silence clears
 * those bits and leaves the channel running. Both steps hold interrupts off and then put back the
 * state they found.
 */
#include "bench/speaker.h"

namespace vx::bench {
namespace {

constexpr std::uint16_t kPitControl = 0x43;
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint16_t kSystemPort = 0x61;
constexpr std::uint8_t kSpeakerBits = 0x03;  // gate of channel 2 and speaker data
constexpr std::uint16_t kHighestSilentHz = 18;

}  // namespace

void SetPitChannel(Platform& platform, std::uint8_t channel, std::uint8_t access, std::uint8_t mode,
                   std::uint16_t count) {
  if (channel != 0 && channel != 2) return;
  if (access < 1 || access > 3) return;
  // Channel in bits 6-7, access in bits 4-5, mode in bits 1-3. The speaker's 2, 3, 3 gives 128 +
  // 48 + 6 = 0xB6.
  const auto control = static_cast<std::uint8_t>(channel * 64 + access * 16 + (mode & 7) * 2);
  const auto port = static_cast<std::uint16_t>(kPitChannel0 + channel);
  // An interrupt handler that programmed the timer between the control byte and the count bytes
  // would mix up the two sequences.
  const bool enabled = platform.DisableInterrupts();
  platform.Out8(kPitControl, control);
  // A single-byte access mode takes one byte; a second write would reload the counter with it.
  if (access & 1) platform.Out8(port, Registers::Low(count));
  if (access & 2) platform.Out8(port, Registers::High(count));
  platform.RestoreInterrupts(enabled);
}

void Speaker::Tone(std::uint16_t frequency_hz) {
  if (frequency_hz == current_tone_ || frequency_hz <= kHighestSilentHz) return;
  current_tone_ = frequency_hz;
  // The divisor must fit 16 bits: 19 Hz gives 62799, while 18 Hz would give 66287.
  SetPitChannel(*platform_, 2, 3, 3, static_cast<std::uint16_t>(kPitInputHz / frequency_hz));
  const bool enabled = platform_->DisableInterrupts();
  platform_->Out8(kSystemPort,
                  static_cast<std::uint8_t>(platform_->In8(kSystemPort) | kSpeakerBits));
  platform_->RestoreInterrupts(enabled);
}

void Speaker::Silence() {
  const bool enabled = platform_->DisableInterrupts();
  platform_->Out8(kSystemPort,
                  static_cast<std::uint8_t>(platform_->In8(kSystemPort) & ~kSpeakerBits));
  platform_->RestoreInterrupts(enabled);
  // Forgetting the frequency lets the next Tone of the same pitch sound instead of being skipped
  // as a repeat.
  current_tone_ = kSilent;
}

}  // namespace vx::bench
