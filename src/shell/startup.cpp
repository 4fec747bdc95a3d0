/*
 * Brings the machine into a known state, then turns the command line into settings and one run
 * mode. StartUp has to come first, because RunCommandLine reads the processor class and video
 * configuration it stores in startup_. RunCommandLine is a chain of early exits: help, COSMOTEST,
 * the protected-mode refusal, the profiling switches and finally the interactive program. The
 * benchmark engine is loaded by the first mode that needs it and stays owned by the Program.
 */
#include "shell/startup.h"

#include <optional>
#include <string>

#include "base/text.h"
#include "bench/profiling.h"
#include "fingerprint/bios_identity.h"

namespace vx {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void WriteLine(TextSink& console, std::string_view text) {
  console.Write(std::string(text) + std::string(kLineEnd));
}

// Channel 0 back to mode 2 with a full count, the standard 18.2 Hz tick the timer relies on.
void ResetTimerChannel0(Platform& platform) {
  // The control word and the two count bytes form one sequence; an interrupt handler using the
  // timer in between would upset it.
  const bool enabled = platform.DisableInterrupts();
  platform.Out8(0x43, 0x34);
  // Low byte, then high byte. A count of 0 stands for 65536, and 1193182 Hz / 65536 gives the 18.2
  // Hz.
  platform.Out8(0x40, 0x00);
  platform.Out8(0x40, 0x00);
  // Puts back the earlier state instead of simply enabling, so a caller that had interrupts off
  // keeps them off.
  platform.RestoreInterrupts(enabled);
}

// The 8x8 font in the current text mode: 43 rows on an EGA, 50 on a VGA.
bool SetCondensedMode(Platform& platform, const VideoConfig& video) {
  if (video.primary_class != "EGA" && video.primary_class != "VGA") return false;
  Registers registers;
  // Loads the ROM 8x8 font and recomputes the rows: 350 scan lines / 8 give 43, 400 / 8 give 50.
  registers.ax = 0x1112;
  registers.bx = 0x0000;
  platform.Interrupt(0x10, registers);
  return true;
}

void WriteNotLoaded(TextSink& console) {
  WriteLine(console, "The benchmark code could not be loaded.");
  console.Flush();
}

int Code(ExitCode code) { return static_cast<int>(code); }

// The host's usual spelling too ("-help" is already the switch h).
bool AsksForHelp(const CommandLine& command_line) {
  for (std::size_t n = 1; n <= command_line.ParameterCount(); ++n) {
    if (EqualsIgnoringAsciiCase(command_line.Parameter(n), "--help")) return true;
  }
  return false;
}

}  // namespace

Program::Program(Platform& platform, TextSink* host_echo)
    : platform_(platform), console_(platform, host_echo) {}

const StartupState& Program::StartUp() {
  routines_ = StartupRoutines::Load(platform_);
  // Without the routines the class is 0, the plain 8086 case, and ProtectedModeActive answers
  // false.
  startup_.processor_class = routines_ ? routines_->ProcessorClass() : 0;
  console_.Start();
  // The text-mode toolkit starts with the interactive program, the only part that uses it.
  ResetTimerChannel0(platform_);
  startup_.video_config = DetectVideoConfig(platform_);
  startup_.bios_crc16 = ComputeBiosCrc16(platform_);
  // Read after console_.Start has made sure of a text mode, where only mode 7 has its memory at
  // B000.
  const bool monochrome = platform_.Read8({0x0040, 0x0049}) == 7;
  startup_.video_pointer = {static_cast<std::uint16_t>(monochrome ? 0xB000 : 0xB800), 0};
  return startup_;
}

bool Program::ProtectedModeActive() {
  return routines_ && routines_->ProtectedModeActive(startup_.processor_class);
}

int Program::RunCommandLine(const CommandLine& command_line, const RunModes& modes) {
  Settings settings;
  settings.processor_class = startup_.processor_class;
  TextConsole& console = console_;

  WriteLine(console, kBanner);
  console.Flush();
  // Help is answered before the protected-mode check, so it can be read on a machine the check
  // would refuse.
  if (command_line.SwitchPresent('?') || command_line.SwitchPresent('h') ||
      AsksForHelp(command_line)) {
    for (const std::string_view line : kHelpLines) WriteLine(console, line);
    console.Flush();
    return Code(ExitCode::kHelp);
  }
  // Handled ahead of the protected-mode check and the remaining switches, so neither has an effect
  // on this mode.
  if (EqualsIgnoringAsciiCase(command_line.Parameter(1), "COSMOTEST")) {
    bench::Bench* bench = LoadBench();
    if (bench == nullptr) {
      WriteNotLoaded(console);
      return Code(ExitCode::kFatal);
    }
    return Code(
        RunStarfield(platform_, console, startup_.video_config, *bench, modes.starfield_graphics)
            .exit_code);
  }
  // With -p the processor routine is not even run, since the switch is tested first.
  if (!command_line.SwitchPresent('p') && ProtectedModeActive()) {
    for (const std::string_view line : kProtectedModeLines) WriteLine(console, line);
    console.Flush();
    return Code(ExitCode::kProfileContinuous);
  }
  // The order matters: the font is set even when no callback is given, and the callback is told
  // only after a real change.
  if (command_line.SwitchPresent('c') && SetCondensedMode(platform_, startup_.video_config) &&
      modes.screen_size_changed) {
    modes.screen_size_changed();
  }
  // Without a file name on the command line the default from Settings stays.
  if (command_line.NonSwitchCount() > 0) settings.SetDatabaseFileName(command_line.NthNonSwitch(1));
  if (command_line.SwitchPresent('q')) settings.sound_enabled = false;
  if (command_line.SwitchPresent('s')) settings.skip_cpu_detection = true;
  if (command_line.SwitchPresent('v')) settings.skip_video_detection = true;
  if (command_line.SwitchPresent('r')) settings.raw_mhz = true;
  if (command_line.SwitchPresent('k')) settings.special_effects_disabled = true;
  const bool profile_once = command_line.SwitchPresent('i');
  if (profile_once || command_line.SwitchPresent('l')) {
    bench::Bench* bench = LoadBench();
    if (bench == nullptr) {
      WriteNotLoaded(console);
      return Code(ExitCode::kFatal);
    }
    // When both -i and -l are given, -i wins. The chosen callback must be set, as calling an empty
    // std::function throws.
    const auto& mode = profile_once ? modes.profile_once : modes.profile_continuous;
    const int code = mode(*bench, console);
    console.Flush();
    return code;
  }
  // A value of 0 keeps the default of 2, so the switch cannot select a distance of 0.
  if (const std::int32_t distance = command_line.SwitchValue('d'); distance != 0) {
    settings.search_distance = static_cast<std::uint8_t>(distance);
  }
  // Default() leaves interactive empty; the caller has to supply it to get further than this
  // message.
  if (!modes.interactive) {
    WriteLine(console, "The interactive program is not built yet.");
    console.Flush();
    return Code(ExitCode::kNormal);
  }
  // The engine may be null here, and unlike the modes above this one is still started.
  return modes.interactive(platform_, console, settings, startup_, LoadBench());
}

// The flag makes a refused load final: later calls return null without trying again. The pointer
// refers into bench_ and is valid only as long as the Program lives.
bench::Bench* Program::LoadBench() {
  if (!bench_tried_) {
    bench_tried_ = true;
    bench_ = bench::Bench::Load(platform_);
    if (bench_) bench_->SetVideoPointerFromBiosMode();
  }
  return bench_ ? &*bench_ : nullptr;
}

RunModes RunModes::Default() {
  RunModes modes;
  modes.profile_once = [](bench::Bench& bench, TextSink& console) {
    return bench::ProfileOnce(bench, console);
  };
  modes.profile_continuous = [](bench::Bench& bench, TextSink& console) {
    return bench::ProfileContinuously(bench, console);
  };
  return modes;
}

int RunProgram(Platform& platform, const CommandLine& command_line, const RunModes& modes,
               TextSink* host_echo) {
  Program program(platform, host_echo);
  program.StartUp();
  return program.RunCommandLine(command_line, modes);
}

}  // namespace vx
