// The virtual PC's speed where the Score measures it: ScorePass (all five bodies once) run
// again and again on a machine, in passes per host second. The bar is twice what a general PC
// emulator's interpreter reaches on the same host with the DOS build of the benchmark.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/engine.h"
#include "pc/machine.h"
#include "pc/profile/profile.h"
#include "pc/profile/profile_loader.h"

namespace {

void ScorePasses(benchmark::State& state, const vx::pc::MachineProfile& profile) {
  vx::pc::MachineOptions options;
  options.power_on_time = vx::pc::PowerOnTime{};
  auto machine = vx::pc::Machine::Boot(profile, options).machine;
  auto bench = machine ? vx::bench::Bench::Load(*machine) : std::nullopt;
  if (!bench) {
    state.SkipWithError("the machine did not boot or refused the image");
    return;
  }
  bench->SetVideoPointerFromBiosMode();
  bench->SetBlockPointers();
  for (auto _ : state) {
    if (bench->RunScorePass() != vx::RunOutcome::kReturned) {
      state.SkipWithError("ScorePass did not return");
      return;
    }
  }
  state.counters["passes_per_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void OnTheDefaultXt(benchmark::State& state) { ScorePasses(state, vx::pc::DefaultProfile()); }

void OnProfile(benchmark::State& state, const char* name) {
  const auto loaded =
      vx::pc::LoadProfileFile(std::string(VX_SOURCE_DIR) + "/profiles/" + name + ".ini");
  if (!loaded.profile) {
    state.SkipWithError(loaded.error.Message().c_str());
    return;
  }
  ScorePasses(state, *loaded.profile);
}

// Each also with a fixed count of passes on one machine, for instruction counts that repeat
// exactly under a simulator (filter on "fixed").
constexpr int kFixedPasses = 1000;
BENCHMARK(OnTheDefaultXt)->Unit(benchmark::kMicrosecond);
BENCHMARK(OnTheDefaultXt)->Name("OnTheDefaultXt/fixed")->Iterations(kFixedPasses);
BENCHMARK_CAPTURE(OnProfile, 486dx2_66, "486dx2-66")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OnProfile, 486dx2_66_fixed, "486dx2-66")->Iterations(kFixedPasses);
BENCHMARK_CAPTURE(OnProfile, pentium_100, "pentium-100")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OnProfile, pentium_100_fixed, "pentium-100")->Iterations(kFixedPasses);

}  // namespace
