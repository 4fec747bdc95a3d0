// The benchmark engine: loads the machine-code image into the PC once and runs its timed
// tests, the Score and the precision timer there. One Bench per machine; the start-up makes it
// and sets the video pointer, and every later caller uses that same object.
#pragma once

#include <cstdint>
#include <optional>

#include "bench/image.h"
#include "bench/speaker.h"
#include "bench/timer.h"
#include "platform/platform.h"

namespace vx::bench {

inline constexpr std::uint16_t kScoreTickHz = 20;
inline constexpr std::int32_t kFingerprintTicks = 40;

// Passes over 40 ticks divided by 40, rounded to the nearest integer, ties to even.
std::int32_t FingerprintRounding(std::int64_t passes);

class Bench {
 public:
  // Loads the image and relocates its far calls; none when the machine refuses the program.
  static std::optional<Bench> Load(Platform& platform);
  static std::optional<Bench> Load(Platform& platform, const BenchImage& image);

  // The start of text video memory the video test copies from and back to.
  void SetVideoPointer(FarPointer video);
  // B000:0000 when the BIOS video mode byte (0040:0049) is 7, else B800:0000.
  void SetVideoPointerFromBiosMode();
  // Block A and block B in WorkBuffer, as the tests set them before timing.
  void SetBlockPointers();

  // The five timed tests: microseconds, or -1 when the timer overflowed or the code could not
  // be run to its end.
  std::int32_t MemoryTest();
  std::int32_t MemEATest();
  std::int32_t VidramTest();
  std::int32_t OpcodeTest();
  std::int32_t Game3DTest();  // 3DGameTest

  // The timer's two frames as far calls, for callers that time their own code between them,
  // and the result of the last timing.
  void PrecisionTimerStart();
  void PrecisionTimerStop();
  std::int32_t PrecisionTimerMicroseconds();
  TimerState ReadTimerState();

  // Passes of all five bodies within one 50 ms tick; 0 when none completes or the loop could
  // not run. Called with interrupts enabled.
  std::int32_t QuickScore();
  // Passes within 40 ticks, divided by 40 with ties to even.
  std::int32_t FingerprintScore();

  // Puts `handler` on INT 08h and sets channel 0 to `frequency_hz`; false (and nothing
  // changed) when the frequency gives no 16-bit count. UnhookTick undoes it.
  bool HookTick(FarPointer handler, std::uint16_t frequency_hz);
  void UnhookTick();

  Speaker& speaker() { return speaker_; }
  void Tone(std::uint16_t frequency_hz) { speaker_.Tone(frequency_hz); }
  void Silence() { speaker_.Silence(); }

  // Runs one copy of a body on its own, with the registers given (DS and ES are forced to the
  // program's segment unless `keep_segments`).
  RunOutcome RunBareBody(Body body, Registers& registers, bool keep_segments = false);
  // One untimed ScorePass.
  RunOutcome RunScorePass();

  Platform& platform() { return *platform_; }
  const BenchImage& image() const { return image_; }
  std::uint16_t segment() const { return segment_; }
  FarPointer Address(Symbol symbol) const { return {segment_, image_.Offset(symbol)}; }
  // The outcome of the last routine run, for diagnostics.
  RunOutcome last_outcome() const { return last_outcome_; }

 private:
  Bench(Platform& platform, const BenchImage& image, std::uint16_t segment)
      : platform_(&platform), image_(image), segment_(segment), speaker_(platform) {}

  bool Run(Symbol entry, Registers& registers, std::uint64_t cycle_limit);
  std::int32_t TimedTest(Symbol entry);
  std::optional<std::int64_t> ScoreLoop(Symbol entry);

  Platform* platform_;  // not owned
  BenchImage image_;
  std::uint16_t segment_ = 0;
  Speaker speaker_;
  bool hooked_ = false;
  FarPointer saved_tick_vector_{};
  RunOutcome last_outcome_ = RunOutcome::kReturned;
};

}  // namespace vx::bench
