// The processor clock: a division loop timed with PIT channel 2 and the class's clocks per
// division, or the time-stamp counter against the PIT where it can be trusted.
#include "cpuid/identification.h"
#include "cpuid/tables.h"

namespace vx::cpuid {
namespace {

constexpr std::uint16_t kLongRunTicks = 0x1000;
// LoopCount grows by eight; beyond this it would wrap to 0.
constexpr std::uint16_t kLargestGrowingCount = 0xFFFF / 8;

// Classes whose time-stamp counter does not count the processor clock.
bool TimeStampUntrusted(std::uint8_t code) {
  return code == 0x1E || code == 0x21 || code == 0x26 || code == 0x29;
}

}  // namespace

void Identification::RefineClassByClock() {
  if (CPU_SPEED() <= 35) return;
  processor_code_ = processor_code_ == 0x09 ? 0x0D : 0x0E;
}

std::uint16_t Identification::RunDivLoop(int mode) {
  PortRegisters registers;
  registers.eax = std::uint32_t(mode);
  registers.ecx = loop_count_;
  const auto result = Call(Routine::kDivLoop, registers);
  return result ? std::uint16_t(result->eax) : 0;
}

std::uint16_t Identification::TimeDivLoop() {
  if (build_ == Build::kLibrary) BeginCriticalSection();
  loop_count_ = 2;
  const std::size_t failures_before = failures_.size();
  std::uint16_t t0 = RunDivLoop(0);
  // A loop that cannot be timed (the routine failed) or a processor too fast for the largest
  // count ends the growth instead of wrapping the count to 0. A run too short for one tick
  // grows like any other.
  while (failures_.size() == failures_before && t0 < kLongRunTicks &&
         loop_count_ <= kLargestGrowingCount) {
    loop_count_ = std::uint16_t(loop_count_ * 8);
    t0 = RunDivLoop(0);
  }
  const std::uint16_t t1 = RunDivLoop(1);
  if (build_ == Build::kLibrary) EndCriticalSection();
  return std::uint16_t(t0 - t1);
}

std::uint32_t Identification::TscMhzOnce() {
  const auto result = Call(Routine::kTscOnce);
  if (!result) return 0;
  const std::uint64_t cycles = std::uint64_t(result->edx) << 32 | result->eax;
  const std::uint64_t scaled = std::uint64_t(std::uint16_t(result->ecx)) * 100000u;
  std::uint64_t micros = scaled / 119318u;
  if (scaled % 119318u >= 59659u) ++micros;
  if (micros == 0) return 0;
  return std::uint32_t(cycles / micros + 1);
}

std::uint32_t Identification::TscMhz() {
  BeginCriticalSection();
  std::uint32_t sum = 0;
  for (int i = 0; i < 8; ++i) sum += TscMhzOnce();
  EndCriticalSection();
  return sum / 8;
}

std::uint16_t Identification::CPU_SPEED() {
  if (processor_code_ == kNotDetected) CPU_TYPE();
  const std::uint8_t code = processor_code_;
  if ((extra_flags_ & kTimeStampCounter) && !RunningOnWindowsNT() && !TimeStampUntrusted(code) &&
      !TimeStampDisabled()) {
    std::uint32_t sum = 0;
    for (int i = 0; i < 3; ++i) sum += TscMhz() & 0xFFFF;
    return std::uint16_t(sum / 3);
  }
  const std::uint32_t factor = ClockFactor(code);
  std::uint32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint16_t ticks = TimeDivLoop();
    if (ticks == 0) continue;
    sum += (std::uint32_t(loop_count_) * factor / ticks + 5) / 10;
  }
  return std::uint16_t(sum / 3);
}

std::uint16_t Identification::NCPU_SPEED() {
  if (build_ == Build::kProgram) WaitForDisketteMotors();
  if (processor_code_ == kNotDetected) CPU_TYPE();
  const std::uint16_t measured = CPU_SPEED();
  const auto clocks = StandardClocks(processor_code_);
  return clocks.empty() ? measured : SnapToStandardClock(measured, clocks);
}

double Identification::FCPU_SPEED() {
  if (processor_code_ == kNotDetected) CPU_TYPE();
  const std::uint16_t ticks = TimeDivLoop();
  if (ticks == 0) return 0.0;
  const std::uint32_t product = std::uint32_t(loop_count_) * ClockFactor(processor_code_);
  return double(product) / ticks / 10.0;
}

}  // namespace vx::cpuid
