// The program's entry: brings the machine into a known state, runs the start-up detections,
// reads the command line into the settings and runs the mode it asks for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/sinks.h"
#include "bench/engine.h"
#include "fingerprint/video_config.h"
#include "platform/platform.h"
#include "shell/command_line.h"
#include "shell/exit_code.h"
#include "shell/settings.h"
#include "shell/starfield.h"
#include "shell/startup_routines.h"
#include "shell/text_console.h"

namespace vx {

inline constexpr std::string_view kBanner =
    "VELOXTAR | 16-bit real-mode x86 Benchmarking Suite | Version 0.38h";

// The switch list, also shown by the Setup screen; each line is followed by a line end.
inline constexpr std::array<std::string_view, 14> kHelpLines = {
    "",
    "Command-line options:",
    "  -?,-h    This help message",
    "  -c       Attempt setting \"condensed\" mode on VGA and EGA systems",
    "  -q       Turn off sound in the realtime benchmarking section",
    "  -s       Skip the CPU detection tests",
    "  -v       Skip the video detection tests",
    "  -d#      Specify realtime benchmark search distance (default: 2)",
    "  -i       Profile this machine, print Score, then immediately exit",
    "  -l       Profile this machine infinitely, printing Score (any key exits)",
    "  -p       Skip test for protected mode",
    "  -k       Disable video \"special effects\" on color systems",
    "  -r       Return raw detected MHz (instead of quantizing to friendly value)",
    "  FILENAME Specify an alternate database filename",
};

inline constexpr std::array<std::string_view, 3> kProtectedModeLines = {
    "The system appears to be in protected mode, which can greatly skew operation.",
    "Please boot clean before running VELOXTAR.  (If you are _100% sure_ this is a",
    "false positive, re-run with /p to override.)",
};

// What the start-up found, computed once and read-only afterwards.
struct StartupState {
  std::uint8_t processor_class = 0;
  VideoConfig video_config;
  std::uint16_t bios_crc16 = 0;
  FarPointer video_pointer{0xB800, 0};  // B000:0000 in mode 7
};

// The modes the command line hands over to; each returns the program's exit code. Default()
// holds the program's own; tests put stand-ins in their place.
struct RunModes {
  std::function<int(bench::Bench&, TextSink&)> profile_once;        // -i
  std::function<int(bench::Bench&, TextSink&)> profile_continuous;  // -l
  // The interactive program; the engine is absent when the machine refused its code.
  std::function<int(Platform&, TextSink&, const Settings&, const StartupState&, bench::Bench*)>
      interactive;
  // After -c changed the row count, so the screen code and the mouse learn the new size.
  std::function<void()> screen_size_changed;
  // COSMOTEST's graphics start (true) and end (false).
  GraphicsShown starfield_graphics;

  static RunModes Default();
};

// The program from its first instruction to its exit code.
class Program {
 public:
  // `host_echo`, when given, receives the console's text too and must outlive the program.
  explicit Program(Platform& platform, TextSink* host_echo = nullptr);

  // The start-up steps before the command line: processor class, text mode, timer channel 0,
  // video adapters, BIOS CRC, video memory.
  const StartupState& StartUp();

  // The command line and its run modes, after StartUp; returns the exit code.
  int RunCommandLine(const CommandLine& command_line, const RunModes& modes);

  TextConsole& console() { return console_; }
  const StartupState& startup() const { return startup_; }

 private:
  bool ProtectedModeActive();
  // The benchmark engine, loaded when a mode first needs it, after the start-up routines are
  // done with; none when the machine refuses its code.
  bench::Bench* LoadBench();

  Platform& platform_;
  TextConsole console_;
  std::optional<StartupRoutines> routines_;
  StartupState startup_;
  std::optional<bench::Bench> bench_;
  bool bench_tried_ = false;
};

// StartUp, then RunCommandLine.
int RunProgram(Platform& platform, const CommandLine& command_line, const RunModes& modes,
               TextSink* host_echo);

}  // namespace vx
