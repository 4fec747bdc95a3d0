/*
 * Drives machine code that runs inside the PC: Load places the image in a segment and patches it,
 * and the other methods fill its cells, run its entry points through Run and read results back
 * from its memory or registers. Timed tests leave counts in timer cells, which become
 * microseconds; score loops return their passes in DX:AX while the image's own handler sits on the
 * tick interrupt. HookTick and UnhookTick bracket such a loop and share the saved vector and the
 * hooked flag. Load does not set the video pointer, so that call must come before code that uses
 * it.
 */
#include "bench/engine.h"

#include <algorithm>
#include <limits>

namespace vx::bench {
namespace {

constexpr std::uint8_t kTickVector = 0x08;
constexpr FarPointer kBiosVideoMode{0x0040, 0x0049};
constexpr std::uint8_t kMonochromeMode = 7;
constexpr FarPointer kMonochromeVideo{0xB000, 0x0000};
constexpr FarPointer kColourVideo{0xB800, 0x0000};
constexpr std::uint16_t kBlockBOffset = 258;

// Far beyond anything a body, a timing or a Score takes on any profile, but finite, so that a
// machine that never ticks cannot hold the program forever.
constexpr std::uint64_t kRoutineCycleLimit = std::uint64_t{1} << 30;
constexpr std::uint64_t kScoreCycleLimit = std::uint64_t{1} << 36;

}  // namespace

std::int32_t FingerprintRounding(std::int64_t passes) {
  if (passes <= 0) return 0;
  const std::int64_t quotient = passes / kFingerprintTicks;
  // Comparing twice the remainder with 40 finds the half without fractions. 100 passes give 2
  // remainder 20, a tie that stays at the even 2; 140 give 3 remainder 20, a tie that goes up to
  // 4.
  const std::int64_t twice_remainder = passes % kFingerprintTicks * 2;
  std::int64_t rounded = quotient;
  if (twice_remainder > kFingerprintTicks ||
      (twice_remainder == kFingerprintTicks && quotient % 2 != 0)) {
    ++rounded;
  }
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(rounded, std::numeric_limits<std::int32_t>::max()));
}

std::optional<Bench> Bench::Load(Platform& platform) {
  return Load(platform, BenchImage::Embedded());
}

std::optional<Bench> Bench::Load(Platform& platform, const BenchImage& image) {
  if (image.bytes().empty()) return std::nullopt;
  const auto segment = platform.LoadProgram(image.bytes());
  if (!segment) return std::nullopt;
  // Each listed word is the segment part of a far address. It can be filled in only now that the
  // load segment is known, and must be before any routine runs.
  for (const std::uint16_t at : image.relocations()) platform.Write16({*segment, at}, *segment);
  return Bench(platform, image, *segment);
}

void Bench::SetVideoPointer(FarPointer video) {
  const FarPointer cell = Address(Symbol::kVideoPointer);
  // Far pointers lie in memory with the offset word first and the segment word two bytes above it.
  platform_->Write16(cell, video.offset);
  platform_->Write16(cell.Plus(2), video.segment);
}

void Bench::SetVideoPointerFromBiosMode() {
  SetVideoPointer(platform_->Read8(kBiosVideoMode) == kMonochromeMode ? kMonochromeVideo
                                                                      : kColourVideo);
}

void Bench::SetBlockPointers() {
  const FarPointer a = Address(Symbol::kBlockAPointer);
  const FarPointer b = Address(Symbol::kBlockBPointer);
  const std::uint16_t buffer = image_.Offset(Symbol::kWorkBuffer);
  platform_->Write16(a, buffer);
  platform_->Write16(a.Plus(2), segment_);
  // Block B starts 258 bytes after block A in the same buffer, and both pointers use the program's
  // segment.
  platform_->Write16(b, static_cast<std::uint16_t>(buffer + kBlockBOffset));
  platform_->Write16(b.Plus(2), segment_);
}

// Runs one routine to its return or to the cycle limit and records the outcome. The interrupt
// state is read beforehand because a routine stopped halfway may have left it changed.
bool Bench::Run(Symbol entry, Registers& registers, std::uint64_t cycle_limit) {
  const bool enabled = platform_->InterruptsEnabled();
  last_outcome_ = platform_->RunRoutine(Address(entry), registers, cycle_limit);
  if (last_outcome_ == RunOutcome::kReturned) return true;
  // Whatever was interrupted, the caller gets back the interrupt state it had.
  platform_->RestoreInterrupts(enabled);
  return false;
}

std::int32_t Bench::TimedTest(Symbol entry) {
  Registers registers;
  // The image's code finds its own cells through DS and ES, so both must hold the load segment.
  registers.ds = registers.es = segment_;
  // A routine cut short may leave stale or partial counts in the timer cells, so they are not read
  // in that case.
  if (!Run(entry, registers, kRoutineCycleLimit)) return -1;
  return PrecisionTimerMicroseconds();
}

std::int32_t Bench::MemoryTest() { return TimedTest(Symbol::kMemoryTest); }
std::int32_t Bench::MemEATest() { return TimedTest(Symbol::kMemEATest); }
std::int32_t Bench::VidramTest() { return TimedTest(Symbol::kVidramTest); }
std::int32_t Bench::OpcodeTest() { return TimedTest(Symbol::kOpcodeTest); }
std::int32_t Bench::Game3DTest() { return TimedTest(Symbol::k3DGameTest); }

void Bench::PrecisionTimerStart() {
  Registers registers;
  registers.ds = registers.es = segment_;
  // No result is returned; a caller that needs to know whether the routine finished must look at
  // last_outcome().
  Run(Symbol::kTimerStartFar, registers, kRoutineCycleLimit);
}

void Bench::PrecisionTimerStop() {
  Registers registers;
  registers.ds = registers.es = segment_;
  Run(Symbol::kTimerStopFar, registers, kRoutineCycleLimit);
}

TimerState Bench::ReadTimerState() {
  TimerState state;
  state.timed_count = platform_->Read16(Address(Symbol::kTimedCount));
  state.reference_count = platform_->Read16(Address(Symbol::kReferenceCount));
  // Only bit 0 of the overflow byte counts; the other bits are masked off.
  state.timer_overflow = (platform_->Read8(Address(Symbol::kTimerOverflow)) & 1) != 0;
  return state;
}

std::int32_t Bench::PrecisionTimerMicroseconds() { return CountsToMicroseconds(ReadTimerState()); }

bool Bench::HookTick(FarPointer handler, std::uint16_t frequency_hz) {
  // A second hook would save our own handler as the one to chain to.
  if (hooked_ || frequency_hz == 0) return false;
  // The timer counts input pulses per tick in 16 bits. With the PC's 1.193182 MHz clock, 20 Hz
  // gives 59659, while 18 Hz would give 66287 and is refused.
  const std::uint32_t divisor = kPitInputHz / frequency_hz;
  if (divisor > 0xFFFF) return false;
  saved_tick_vector_ = platform_->GetVector(kTickVector);
  const FarPointer cell = Address(Symbol::kSavedTickVector);
  // The old vector is stored in the image's cell before the new handler is installed, so a tick
  // arriving right after SetVector already finds it there.
  platform_->Write16(cell, saved_tick_vector_.offset);
  platform_->Write16(cell.Plus(2), saved_tick_vector_.segment);
  platform_->SetVector(kTickVector, handler);
  SetPitChannel(*platform_, 0, 3, 2, static_cast<std::uint16_t>(divisor));
  hooked_ = true;
  return true;
}

void Bench::UnhookTick() {
  if (!hooked_) return;
  // A count of 0 means 65536 to the timer chip, the usual BIOS rate of about 18.2 ticks a second.
  SetPitChannel(*platform_, 0, 3, 2, 0);
  platform_->SetVector(kTickVector, saved_tick_vector_);
  hooked_ = false;
}

std::optional<std::int64_t> Bench::ScoreLoop(Symbol entry) {
  if (!HookTick(Address(Symbol::kTickHandler), kScoreTickHz)) return std::nullopt;
  Registers registers;
  registers.ds = registers.es = segment_;
  const bool completed = Run(entry, registers, kScoreCycleLimit);
  // Unhooking comes before the check for completion, so a loop that hit the cycle limit still
  // gives the tick vector and rate back.
  UnhookTick();
  if (!completed) return std::nullopt;
  // The count is DX times 65536 plus AX: DX 1 and AX 2 give 65538. Widening to 64 bits first keeps
  // a DX of 0x8000 or more from turning negative.
  return std::int64_t{registers.dx} << 16 | registers.ax;
}

std::int32_t Bench::QuickScore() {
  const auto passes = ScoreLoop(Symbol::kQuickScoreLoop);
  if (!passes) return 0;
  // The loop's count is unsigned 32-bit, so values above 2147483647 are held at that limit.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(*passes, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Bench::FingerprintScore() {
  const auto passes = ScoreLoop(Symbol::kFingerprintScoreLoop);
  return passes ? FingerprintRounding(*passes) : 0;
}

RunOutcome Bench::RunBareBody(Body body, Registers& registers, bool keep_segments) {
  // Indexed by the numeric value of Body, so the order here must follow that enumeration.
  static constexpr Symbol kEntries[kBodyCount] = {
      Symbol::kRunMemoryTestBody, Symbol::kRunMemEATestBody, Symbol::kRunVidramTestBody,
      Symbol::kRunOpcodeTestBody, Symbol::kRun3DGameTestBody};
  if (!keep_segments) registers.ds = registers.es = segment_;
  Run(kEntries[static_cast<std::size_t>(body)], registers, kRoutineCycleLimit);
  return last_outcome_;
}

RunOutcome Bench::RunScorePass() {
  Registers registers;
  registers.ds = registers.es = segment_;
  Run(Symbol::kScorePassFar, registers, kRoutineCycleLimit);
  return last_outcome_;
}

}  // namespace vx::bench
