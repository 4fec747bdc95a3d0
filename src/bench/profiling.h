// The command-line profiling modes: -i prints one Score and the five timings, -l prints Scores
// until a key is pressed. Both write through the text console and return the exit code.
#pragma once

#include "base/sinks.h"
#include "bench/engine.h"
#include "platform/platform.h"

namespace vx::bench {

inline constexpr int kProfileOnceExitCode = 4;
inline constexpr int kProfileContinuouslyExitCode = 5;

int ProfileOnce(Bench& bench, TextSink& console);
int ProfileContinuously(Bench& bench, TextSink& console);

// For a caller without a loaded engine: loads it, takes the video pointer from the BIOS mode
// byte and runs the mode. When the machine refuses the program a line says so.
int ProfileOnce(Platform& platform, TextSink& console);
int ProfileContinuously(Platform& platform, TextSink& console);

}  // namespace vx::bench
