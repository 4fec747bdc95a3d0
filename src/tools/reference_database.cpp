#include "tools/reference_database.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/sinks.h"
#include "database/database.h"
#include "database/database_file.h"
#include "fingerprint/collection.h"
#include "pc/dos/host_files.h"
#include "pc/machine.h"
#include "shell/startup.h"

namespace vx::tools {

namespace {

// A fixed power-on time, so the same profile always gives the same entry (its UID included).
constexpr pc::PowerOnTime kPowerOn{12 * 3600, 1995, 6, 1};

class QuietLog : public LogSink {
 public:
  void Log(LogLevel level, std::string_view text) override {
    if (level >= LogLevel::kWarning) messages += std::string(text) + "; ";
  }
  std::string messages;
};

// A folder of its own beside the target, removed with everything in it when done.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::filesystem::path& beside) {
    std::string pattern = (beside / ".reference-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::unique_ptr<pc::Machine> BootFresh(const pc::MachineProfile& profile,
                                       const std::filesystem::path& folder, std::string& error) {
  pc::MachineOptions options;
  options.power_on_time = kPowerOn;
  options.host_folder = folder;
  auto booted = pc::Machine::Boot(profile, options);
  if (!booted.machine) error = "does not boot: " + booted.error;
  return std::move(booted.machine);
}

}  // namespace

std::string ReferenceDescription(const ReferenceMachine& machine) {
  return "Profile " + machine.label + " of the VELOXTAR virtual PC: " + machine.profile.name;
}

std::unique_ptr<database::SystemEntry> ReferenceEntry(const ReferenceMachine& machine,
                                                      std::string& error) {
  ScratchFolder folder(std::filesystem::temp_directory_path());
  auto booted = BootFresh(machine.profile, folder.path(), error);
  if (!booted) return nullptr;
  std::unique_ptr<database::SystemEntry> entry;
  // The program's own start-up and command line, with the interactive program replaced by the
  // collection that Add this system runs.
  RunModes modes;
  modes.interactive = [&](Platform& platform, TextSink&, const Settings& settings,
                          const StartupState& startup, bench::Bench* bench) {
    if (bench == nullptr) {
      error = "the benchmark code could not be loaded";
      return 1;
    }
    entry = database::NewDefaultEntry(nullptr);
    CollectionOptions options;
    options.skip_cpu_detection = settings.skip_cpu_detection;
    options.skip_video_detection = settings.skip_video_detection;
    options.raw_mhz = settings.raw_mhz;
    class NoProgress : public ProgressSink {
      void WriteLine(std::string_view) override {}
    } progress;
    ProcessorIdentity processor(platform);
    CollectFingerprint(*entry,
                       {platform, *bench, startup.video_config, startup.bios_crc16, &processor},
                       options, progress);
    entry->SetDescription(ReferenceDescription(machine));
    entry->SetSubmitter(kReferenceSubmitter);
    return 0;
  };
  RunProgram(*booted, CommandLine{}, modes, nullptr);
  if (!entry && error.empty()) error = "the program ended before the collection";
  return entry;
}

bool WriteReferenceDatabase(std::span<const ReferenceMachine> machines,
                            const std::filesystem::path& file, std::string& error) {
  const std::filesystem::path target = std::filesystem::absolute(file);
  ScratchFolder folder(target.parent_path());
  if (folder.path().empty()) {
    error = "no scratch folder could be made beside " + target.string();
    return false;
  }
  // The file is written by the database's own save, through the DOS services of a machine
  // whose drive is the scratch folder.
  auto writer = BootFresh(pc::MachineProfile{}, folder.path(), error);
  if (!writer) return false;
  QuietLog log;
  database::Database database(*writer, log);
  for (const ReferenceMachine& machine : machines) {
    std::string why;
    auto entry = ReferenceEntry(machine, why);
    if (!entry) {
      error = machine.label + ": " + why;
      return false;
    }
    // Equal Score, total time and BIOS CRC: the database would keep only one of the two.
    if (const auto found = database.systems().SearchEntry(*entry); found.found) {
      error = machine.label + ": its entry equals that of \"" +
              database.systems().At(found.index).Description() + "\"";
      return false;
    }
    if (!database.CommitEntry(entry)) {
      error = machine.label + ": its entry was refused: " + log.messages;
      return false;
    }
  }
  if (!database::SaveDatabase(database, database.systems(), kReferenceScratchName)) {
    error = "the database could not be written: " + log.messages;
    return false;
  }
  const std::filesystem::path scratch = folder.path() / kReferenceScratchName;
  std::error_code code;
  // A new name takes the file as it is. What is there already is replaced the way the
  // program's save replaces a database: a link keeps its place, the permissions stay, and
  // anything but a writable plain file is left alone.
  const bool taken = std::filesystem::exists(std::filesystem::symlink_status(target, code));
  if (!taken) {
    std::filesystem::rename(scratch, target, code);
  } else {
    pc::HostFiles files(target.parent_path());
    const std::string from = (folder.path().filename() / kReferenceScratchName).string();
    if (!files.ReplaceFile(from, target.filename().string())) {
      code = std::make_error_code(std::errc::operation_not_permitted);
    }
  }
  if (code) {
    error =
        "could not replace " + target.string() +
        (taken ? " (only a plain file that may be written is replaced)" : ": " + code.message());
    return false;
  }
  return true;
}

}  // namespace vx::tools
