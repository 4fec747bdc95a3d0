#include "shell/interactive_program.h"

#include <memory>

#include "base/numbers.h"
#include "base/text.h"
#include "database/database.h"
#include "database/database_file.h"
#include "shell/dialogs.h"
#include "shell/import_report.h"
#include "shell/main_menu.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"

namespace vx::shell {

namespace {

constexpr std::uint16_t kCgaModeControlPort = 0x3D8;
// 80x25 text, video on, blinking off: attribute bit 7 selects a bright background.
constexpr std::uint8_t kCgaBrightBackgrounds = 0x09;
constexpr toolkit::Cell kBackdrop{0xB0, 0x0F};
constexpr toolkit::Cell kBlankBright{' ', 0x0F};
constexpr toolkit::Cell kBlankNormal{' ', 0x07};

// Hands the database's progress windows to the program-wide slot; the window closes when the
// operation drops its sink.
class SlotProgress : public ProgressSink {
 public:
  SlotProgress(toolkit::Toolkit& toolkit, ProgressWindowSlot& slot, std::string_view title)
      : slot_(slot), window_(OpenProgressWindow(toolkit, slot, title)) {}
  ~SlotProgress() override { CloseProgressWindow(slot_); }
  SlotProgress(const SlotProgress&) = delete;
  SlotProgress& operator=(const SlotProgress&) = delete;
  void WriteLine(std::string_view text) override { window_.WriteLine(text); }

 private:
  ProgressWindowSlot& slot_;
  ProgressSink& window_;
};

// The log ended the program: after a failure of its file with the I/O error number, said on a
// clean screen since the log itself can no longer tell; after a fatal message with code 1.
int EndForLogFailure(toolkit::Toolkit& toolkit, TextSink& console, const MessageLog& log, int code,
                     const InteractiveOptions& options) {
  // A fatal message has already left its own lines on a fresh screen.
  if (code == kFatalExitCode) return code;
  toolkit::Display& display = toolkit.display();
  display.Fill(display.bounds(), kBlankNormal);
  toolkit.PlaceCursor(1, 1);
  toolkit.ShowCursor(false);
  const std::string text = "Run-time error " + FormatDecimal(code) + ": the log file " +
                           log.file_name() + " could not be written.";
  console.Write(text + "\r\n");
  console.Flush();
  if (options.tell_host) options.tell_host(text);
  return code;
}

}  // namespace

bool StoppableKeys::TakeStop() {
  if (stop_requested_ && stop_requested_()) leaving_ = true;
  return leaving_;
}

toolkit::Key StoppableKeys::Read() {
  if (TakeStop()) return toolkit::kKeyEsc;
  const toolkit::Key key = keys_.Read();
  // The key that woke a waiting read may be the stop request's own.
  return TakeStop() ? toolkit::kKeyEsc : key;
}

bool StoppableKeys::Ready() { return TakeStop() || keys_.Ready(); }

toolkit::Key InteractiveKeys::Read() {
  const toolkit::Key key = bios_.Read();
  return key == toolkit::kExtended ? toolkit::kKeyEsc : key;
}

void ApplySpecialEffects(Platform& platform, const VideoConfig& video,
                         toolkit::ColourScheme& scheme) {
  if (video.primary_class == "MDA") return;
  if (video.primary_class == "CGA") {
    platform.Out8(kCgaModeControlPort, kCgaBrightBackgrounds);
  } else {
    Registers registers;
    registers.ax = 0x1003;
    registers.bx = 0x0000;  // BL=00h: blinking off, bright backgrounds on
    platform.Interrupt(0x10, registers);
  }
  for (const toolkit::Role role : {toolkit::Role::kFrame, toolkit::Role::kTitle,
                                   toolkit::Role::kEmphasis, toolkit::Role::kBody}) {
    scheme.Brighten(role);
  }
}

int RunInteractive(Platform& platform, TextSink& console, const Settings& given_settings,
                   const StartupState& startup, bench::Bench* bench, InteractiveOptions options) {
  Settings settings = given_settings;
  std::unique_ptr<toolkit::KeySource> own_keys;
  toolkit::KeySource* given_keys = options.keys;
  if (given_keys == nullptr) {
    own_keys = std::make_unique<InteractiveKeys>(platform);
    given_keys = own_keys.get();
  }
  StoppableKeys keys(*given_keys, options.stop_requested);
  toolkit::Toolkit toolkit(platform, keys);
  const DispatchTable dispatch = options.dispatch ? *options.dispatch : StandardDispatch();

  // Set-up.
  toolkit.mouse().SetNeverShow(true);
  MessageLog::Options log_options;
  log_options.file_name = options.log_file_name;
  log_options.video_pointer = startup.video_pointer;
  log_options.console = &console;
  auto log = std::make_unique<MessageLog>(platform, std::move(log_options));
  if (const auto code = log->ending_code())
    return EndForLogFailure(toolkit, console, *log, *code, options);
  settings.start_free_memory = static_cast<std::int32_t>(platform.HeapTotalFree());

  auto menus = std::make_unique<MainMenus>();
  toolkit::Display& display = toolkit.display();
  display.Fill(display.bounds(), kBackdrop);
  display.Fill({1, display.rows(), display.columns(), display.rows()}, kBlankBright);

  ProgressWindowSlot progress_slot;
  auto database = std::make_unique<database::Database>(platform, *log);
  database->SetProgressWindows([&toolkit, &progress_slot](std::string_view title) {
    return std::make_unique<SlotProgress>(toolkit, progress_slot, title);
  });
  const std::string& file_name = settings.database_file_name;
  log->Log(LogLevel::kInformation, "Attempting to import: " + file_name);
  // Taken before the load, so a change made meanwhile is noticed by the save too.
  database->SetFileSignature(database::ReadFileSignature(platform, file_name));
  if (platform.FileAttributes(file_name)) {
    const database::ImportResult result = database::ImportDatabase(*database, file_name);
    if (!log->ending_code()) ReportImport(toolkit, *log, result, file_name, file_name, true);
  } else {
    log->Log(LogLevel::kError, "Database file " + file_name + " not found.");
  }
  if (const auto code = log->ending_code())
    return EndForLogFailure(toolkit, console, *log, *code, options);

  ProcessorIdentity processor(platform);
  Session session{platform, toolkit, *log, *database, settings, startup, bench, &processor};

  // Main loop.
  if (!settings.special_effects_disabled) {
    ApplySpecialEffects(platform, startup.video_config, toolkit.colours());
  }
  database->SetDatabaseChanged(false);
  for (;;) {
    const std::uint8_t id = menus->Choose(toolkit);
    toolkit::Screen saved = toolkit::Screen::Capture(display);
    dispatch.Dispatch(session, id);
    saved.Show(display);
    if (const auto code = log->ending_code()) {
      return EndForLogFailure(toolkit, console, *log, *code, options);
    }
    if (id == IdOf(MenuItemId::kLeave) || keys.leaving()) break;
  }
  keys.StopLeaving();
  toolkit.colours().Reset();
  // A failed save keeps the old file; asking again lets the user retry or give up.
  while (database->DatabaseChanged() && !database->PartiallyLoaded() &&
         AskYesNo(toolkit, kSavePrompt)) {
    if (SaveAndReport(session)) break;
    if (const auto code = log->ending_code()) {
      return EndForLogFailure(toolkit, console, *log, *code, options);
    }
  }

  // Shutdown.
  menus.reset();
  display.Fill(display.bounds(), kBlankNormal);
  toolkit.PlaceCursor(1, 1);
  toolkit.ShowCursor(false);
  database.reset();
  const std::int64_t free_now = platform.HeapTotalFree();
  if (free_now != settings.start_free_memory) {
    log->Log(LogLevel::kWarning, "Memory leak of " +
                                     FormatDecimal(settings.start_free_memory - free_now) +
                                     " bytes at exit.");
  }
  const std::optional<int> code = log->ending_code();
  log.reset();
  return code.value_or(static_cast<int>(ExitCode::kNormal));
}

}  // namespace vx::shell
