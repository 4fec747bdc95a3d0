/*
 * Runs the two profiling modes on a Bench engine and writes the results as text. The overloads
 * that take a Platform load an engine, set its video pointer from the BIOS mode and pass it to the
 * overloads that take a Bench, which do the measuring. The exit code tells which mode ran, not
 * whether it succeeded: a failed load returns the same code after its message. The BIOS keyboard
 * calls are used by the continuous mode alone.
 */
#include "bench/profiling.h"

#include <string>

#include "base/numbers.h"

namespace vx::bench {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// 0xE6 is the micro sign in code page 437. The escape ends before the s because s is no
// hexadecimal digit.
constexpr std::string_view kMicroseconds = " \xE6s";
constexpr std::uint16_t kClickHz = 14000;
constexpr std::uint8_t kKeyboardVector = 0x16;
// A keyboard that never runs dry must not keep the program here.
constexpr int kMaxDiscardedKeys = 256;

void WriteLine(TextSink& console, std::string_view text) {
  console.Write(text);
  console.Write(kLineEnd);
}

// The peek leaves the key in the buffer. The zero flag means no key, and it is set beforehand so
// that a call that leaves the registers alone reads as an idle keyboard.
bool KeyWaiting(Platform& platform) {
  Registers registers;
  registers.ax = Registers::Word(0x01, 0);
  registers.zero = true;
  platform.Interrupt(kKeyboardVector, registers);
  return !registers.zero;
}

// Function 0 waits for a key when the buffer is empty, so call this after KeyWaiting has returned
// true.
void DiscardKey(Platform& platform) {
  Registers registers;
  registers.ax = Registers::Word(0x00, 0);
  platform.Interrupt(kKeyboardVector, registers);
}

void WriteNotLoaded(TextSink& console) {
  WriteLine(console, "The benchmark code could not be loaded.");
  console.Flush();
}

}  // namespace

int ProfileOnce(Bench& bench, TextSink& console) {
  // Each figure is measured when its line is written, the Score first.
  WriteLine(console, "Score:                " + FormatDecimal(bench.QuickScore()));
  struct Timed {
    std::string_view label;
    std::int32_t (Bench::*test)();
  };
  static constexpr Timed kTimed[] = {
      {"Memory:               ", &Bench::MemoryTest},
      {"Effective addressing: ", &Bench::MemEATest},
      {"Opcode exercise:      ", &Bench::OpcodeTest},
      {"Vid adapter speed:    ", &Bench::VidramTest},
      {"3DGame distribution:  ", &Bench::Game3DTest},
  };
  for (const Timed& timed : kTimed) {
    std::string line(timed.label);
    line += FormatDecimal((bench.*timed.test)());
    line += kMicroseconds;
    WriteLine(console, line);
  }
  console.Flush();
  return kProfileOnceExitCode;
}

int ProfileContinuously(Bench& bench, TextSink& console) {
  Platform& platform = bench.platform();
  WriteLine(console, "Continuous Score benchmarking requested.  Press a key to abort.");
  // Sixteen bits fit the four hexadecimal digits; after FFFF the count goes on at 0000.
  std::uint16_t iteration = 0;
  // The key is tested after the work, so one Score is printed even if a key was already waiting.
  do {
    ++iteration;
    // The carriage return without a line feed makes successive results overwrite one another on
    // the same line.
    std::string line = "\rIteration #";
    line += FormatHex(iteration, 4);
    line += " This system's VELOXTAR Score: ";
    line += FormatDecimal(bench.QuickScore());
    console.Write(line);
    console.Flush();
    bench.Tone(kClickHz);
    bench.Silence();
  } while (!KeyWaiting(platform));
  // Removes the key that ended the loop and others typed meanwhile, so they are not left for
  // whatever reads the keyboard next.
  for (int discarded = 0; discarded < kMaxDiscardedKeys && KeyWaiting(platform); ++discarded) {
    DiscardKey(platform);
  }
  console.Write(kLineEnd);
  console.Flush();
  return kProfileContinuouslyExitCode;
}

int ProfileOnce(Platform& platform, TextSink& console) {
  auto bench = Bench::Load(platform);
  if (!bench) {
    WriteNotLoaded(console);
    return kProfileOnceExitCode;
  }
  bench->SetVideoPointerFromBiosMode();
  return ProfileOnce(*bench, console);
}

int ProfileContinuously(Platform& platform, TextSink& console) {
  auto bench = Bench::Load(platform);
  if (!bench) {
    WriteNotLoaded(console);
    return kProfileContinuouslyExitCode;
  }
  bench->SetVideoPointerFromBiosMode();
  return ProfileContinuously(*bench, console);
}

}  // namespace vx::bench
