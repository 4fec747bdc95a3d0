// The interactive program that the command line hands over to: the set-up (message log, menus,
// screen, database), the main loop that lets the user choose an item and dispatches it, the
// save prompt and the shutdown with its report of heap memory not returned.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/sinks.h"
#include "bench/engine.h"
#include "fingerprint/video_config.h"
#include "platform/platform.h"
#include "shell/interactive_dispatch.h"
#include "shell/message_log.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "toolkit/colours.h"
#include "toolkit/keys.h"

namespace vx::shell {

inline constexpr std::string_view kSavePrompt = " Database has been changed; save it? ";

// The keyboard through the BIOS. Once the host's input has ended the BIOS hands out a null key
// for every read; it becomes Esc, so every menu and dialog closes instead of waiting for ever.
class InteractiveKeys : public toolkit::KeySource {
 public:
  explicit InteractiveKeys(Platform& platform) : bios_(platform) {}
  toolkit::Key Read() override;
  bool Ready() override { return bios_.Ready(); }

 private:
  toolkit::BiosKeySource bios_;
};

// Keys that all become Esc once the user asks the program to stop (Ctrl-C, a termination
// request), so that every screen and menu closes and the program reaches the save offer just
// as when the menu is left.
class StoppableKeys : public toolkit::KeySource {
 public:
  // `stop_requested` answers true once for every request.
  StoppableKeys(toolkit::KeySource& keys, std::function<bool()> stop_requested)
      : keys_(keys), stop_requested_(std::move(stop_requested)) {}
  toolkit::Key Read() override;
  bool Ready() override;
  bool leaving() const { return leaving_; }
  // The save offer that follows reads real keys again.
  void StopLeaving() { leaving_ = false; }

 private:
  bool TakeStop();

  toolkit::KeySource& keys_;
  std::function<bool()> stop_requested_;
  bool leaving_ = false;
};

struct InteractiveOptions {
  toolkit::KeySource* keys = nullptr;     // none: InteractiveKeys on the machine
  std::optional<DispatchTable> dispatch;  // none: StandardDispatch()
  std::string log_file_name = std::string(kLogFileName);
  std::function<bool()> stop_requested;  // none: the program is only left by its menu
  // Told why the program ends early, for the host to repeat once its screen is gone.
  std::function<void(std::string_view)> tell_host;
};

// Bright backgrounds and bright window colours, unless -k asked for none: nothing on a
// monochrome adapter; the mode-control register on a CGA; the BIOS blink toggle otherwise.
void ApplySpecialEffects(Platform& platform, const VideoConfig& video,
                         toolkit::ColourScheme& scheme);

// Set-up, main loop and shutdown; returns the exit code (0, or the log's when it ended the
// program).
int RunInteractive(Platform& platform, TextSink& console, const Settings& settings,
                   const StartupState& startup, bench::Bench* bench,
                   InteractiveOptions options = {});

}  // namespace vx::shell
