// Host time of the benchmark engine on the virtual PC. Goals: `-i` on the default machine
// under 0.5 s; FingerprintScore (2 s of emulated time) on the Pentium profile under 5 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/engine.h"
#include "bench/profiling.h"
#include "pc/machine.h"
#include "pc/profile/profile.h"
#include "pc/profile/profile_loader.h"

namespace {

// Throws the text away and keeps only a running length, so console output adds almost nothing to
// the measured time.
class NullSink : public vx::TextSink {
 public:
  void Write(std::string_view text) override { bytes_ += text.size(); }
  void Flush() override {}

 private:
  std::size_t bytes_ = 0;
};

// Moves the machine out of the boot result, so the caller becomes its owner. The pointer is null
// when the boot fails, and both callers test it before use. A value-initialized power-on time is
// passed explicitly, which gives each boot the same one.
std::unique_ptr<vx::pc::Machine> Boot(const vx::pc::MachineProfile& profile) {
  vx::pc::MachineOptions options;
  options.power_on_time = vx::pc::PowerOnTime{};
  return std::move(vx::pc::Machine::Boot(profile, options).machine);
}

void ProfileOnceOnTheDefaultMachine(benchmark::State& state) {
  for (auto _ : state) {
    // The boot sits inside the timed loop, so the reported time covers it as well as the profiling
    // pass.
    auto machine = Boot(vx::pc::DefaultProfile());
    if (!machine) {
      state.SkipWithError("the default machine did not boot");
      return;
    }
    NullSink console;
    benchmark::DoNotOptimize(vx::bench::ProfileOnce(*machine, console));
  }
}
BENCHMARK(ProfileOnceOnTheDefaultMachine)->Unit(benchmark::kMillisecond);

void FingerprintScoreOnThePentium(benchmark::State& state) {
  const auto profile =
      vx::pc::LoadProfileFile(std::string(VX_SOURCE_DIR) + "/profiles/pentium-100.ini");
  if (!profile.profile) {
    state.SkipWithError(profile.error.Message().c_str());
    return;
  }
  auto machine = Boot(*profile.profile);
  auto bench = machine ? vx::bench::Bench::Load(*machine) : std::nullopt;
  if (!bench) {
    state.SkipWithError("the Pentium machine did not boot");
    return;
  }
  // Done once before the loop, so the timed part holds nothing but the score itself.
  bench->SetVideoPointerFromBiosMode();
  std::int32_t score = 0;
  for (auto _ : state) score = bench->FingerprintScore();
  state.counters["Score"] = score;
}
// The fixed count of two stops the library from choosing its own number of repetitions for so long
// a run.
BENCHMARK(FingerprintScoreOnThePentium)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
