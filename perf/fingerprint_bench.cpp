/*
 * Times the fingerprint code on virtual machines at two scales. One benchmark repeats the entire
 * path for each known profile: locate, load, boot and report. The other boots a single machine
 * before timing and repeats only the SVGA adapter search on it, so its figure contains no boot.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "fingerprint/svga_adapter.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "tools/fingerprint_report.h"

namespace {

const std::vector<std::filesystem::path> kFolders = {VX_PROFILES_DIR};

std::unique_ptr<vx::pc::Machine> Boot(const vx::pc::MachineProfile& profile) {
  vx::pc::MachineOptions options;
  options.power_on_time = vx::pc::PowerOnTime{};
  return std::move(vx::pc::Machine::Boot(profile, options).machine);
}

// As vxfingerprint without arguments: every shipped profile read, booted and fingerprinted.
void FingerprintEveryShippedProfile(benchmark::State& state) {
  // The list of names is gathered once, outside the timed loop.
  const auto names = vx::pc::KnownProfileNames(kFolders);
  for (auto _ : state) {
    for (const auto& name : names) {
      const auto location = vx::pc::LocateProfile(name, kFolders);
      const auto loaded = vx::pc::LoadProfileFile(*location.path);
      auto machine = Boot(*loaded.profile);
      benchmark::DoNotOptimize(vx::tools::FingerprintReport(*machine));
    }
  }
  // Dividing the time of one iteration by this count gives the average per profile.
  state.counters["profiles"] = double(names.size());
}
BENCHMARK(FingerprintEveryShippedProfile)->Unit(benchmark::kMillisecond);

void SvgaSearchOnAPlainVga(benchmark::State& state) {
  const auto location = vx::pc::LocateProfile("386dx-33", kFolders);
  auto machine = Boot(*vx::pc::LoadProfileFile(*location.path).profile);
  for (auto _ : state) benchmark::DoNotOptimize(vx::IdentifySvgaAdapter(*machine));
}
BENCHMARK(SvgaSearchOnAPlainVga)->Unit(benchmark::kMicrosecond);

}  // namespace
