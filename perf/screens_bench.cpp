// Host time of the database screens on the virtual PC. Goals: a realtime pass redraws at
// least 5 times a second on the default XT and 20 times on the Pentium; Add this system's
// collection on the Pentium within 5 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "database/database.h"
#include "database/database_file.h"
#include "fingerprint/bios_identity.h"
#include "fingerprint/collection.h"
#include "fingerprint/video_config.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "screens/realtime.h"
#include "shell/screen_items.h"
#include "support/host_files_platform.h"
#include "toolkit/keys.h"
#include "toolkit/toolkit.h"

namespace {

class NullLog : public vx::LogSink {
 public:
  void Log(vx::LogLevel, std::string_view) override {}
};

class NullProgress : public vx::ProgressSink {
 public:
  void WriteLine(std::string_view) override {}
};

// A machine from a profile (none: the built-in default) with the benchmark loaded and the
// reference database in its drive, as the program has them when a screen starts.
struct Rig {
  explicit Rig(const std::string& profile_name) {
    vx::pc::MachineProfile profile = vx::pc::DefaultProfile();
    if (!profile_name.empty()) {
      const auto loaded = vx::pc::LoadProfileFile(std::string(VX_SOURCE_DIR) + "/profiles/" +
                                                  profile_name + ".ini");
      if (!loaded.profile) return;
      profile = *loaded.profile;
    }
    std::filesystem::copy_file(std::string(VX_SOURCE_DIR) + "/profiles/reference.ini",
                               folder.path() / "REF.INI");
    vx::pc::MachineOptions options;
    options.power_on_time = vx::pc::PowerOnTime{};
    options.host_folder = folder.path();
    machine = std::move(vx::pc::Machine::Boot(profile, options).machine);
    if (!machine) return;
    video = vx::DetectVideoConfig(*machine);
    crc = vx::ComputeBiosCrc16(*machine);
    bench = vx::bench::Bench::Load(*machine);
    if (!bench) return;
    bench->SetVideoPointerFromBiosMode();
    toolkit = std::make_unique<vx::toolkit::Toolkit>(*machine, keys);
    database = std::make_unique<vx::database::Database>(*machine, log);
    vx::database::ImportDatabase(*database, "REF.INI");
  }
  bool ready() const { return toolkit && database && database->systems().Count() > 1; }

  vx::testing::TemporaryFolder folder;
  std::unique_ptr<vx::pc::Machine> machine;
  vx::VideoConfig video;
  std::uint16_t crc = 0;
  std::optional<vx::bench::Bench> bench;
  vx::toolkit::ScriptedKeySource keys;
  NullLog log;
  std::unique_ptr<vx::toolkit::Toolkit> toolkit;
  std::unique_ptr<vx::database::Database> database;
};

// One pass as the realtime screen runs it: measure, match, redraw, look for a key.
void RealtimePass(benchmark::State& state, const std::string& profile) {
  Rig rig(profile);
  if (!rig.ready()) {
    state.SkipWithError("the machine or the reference database did not come up");
    return;
  }
  const vx::screens::MeasureLive measure = vx::shell::LiveMeasurement(*rig.bench, true, rig.crc);
  auto live = rig.database->NewDefaultEntry();
  for (auto _ : state) {
    measure(*live);
    const int match = vx::screens::FindMatch(rig.database->systems(), *live, 2);
    vx::screens::DrawRealtime(*rig.toolkit, rig.database->systems(), *live, match);
    benchmark::DoNotOptimize(rig.toolkit->keys().Ready());
  }
  state.counters["passes_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Score"] = live->Score;
}
BENCHMARK_CAPTURE(RealtimePass, DefaultXt, std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RealtimePass, Pentium100, std::string("pentium-100"))
    ->Unit(benchmark::kMillisecond);

// Add this system's collection: the five tests, FingerprintScore and every detection, the
// processor's identification and clock included.
void CollectFingerprintOnThePentium(benchmark::State& state) {
  Rig rig("pentium-100");
  if (!rig.ready()) {
    state.SkipWithError("the Pentium machine did not come up");
    return;
  }
  for (auto _ : state) {
    // A fresh identification each time, as the program's first Add this system has it.
    vx::ProcessorIdentity processor(*rig.machine);
    auto entry = rig.database->NewDefaultEntry();
    NullProgress progress;
    vx::CollectFingerprint(*entry, {*rig.machine, *rig.bench, rig.video, rig.crc, &processor}, {},
                           progress);
    benchmark::DoNotOptimize(entry->Score);
  }
}
BENCHMARK(CollectFingerprintOnThePentium)->Unit(benchmark::kMillisecond);

}  // namespace
