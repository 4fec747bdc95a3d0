// Bars: under 1 s of host time per identification on the Pentium-class profiles, under 3 s on
// the 4.77 MHz XT. The machine is booted afresh outside the timed part each time, as the
// identification runs once per machine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "cpuid/identification.h"
#include "cpuid/platform_port.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"

namespace {

// Resolves the name against the one profile folder, then boots the result. A profile that does not
// load and a machine that does not boot both give null, so the caller needs a single test.
std::unique_ptr<vx::pc::Machine> Boot(const std::string& name) {
  const std::vector<std::filesystem::path> folders = {VX_PROFILE_DIR};
  const vx::pc::ProfileResult loaded = vx::pc::SelectProfile(name, folders);
  if (!loaded.profile) return nullptr;
  vx::pc::MachineOptions options;
  options.power_on_time = vx::pc::PowerOnTime{};
  return std::move(vx::pc::Machine::Boot(*loaded.profile, options).machine);
}

// Each iteration gets its own machine, port and identification object, so no answer kept from an
// earlier iteration can shorten a later one.
void WholeIdentification(benchmark::State& state, const char* profile) {
  for (auto _ : state) {
    // The profile lookup and the boot run with the clock stopped. Timing must be resumed before
    // the port is built, or the identification would go unmeasured.
    state.PauseTiming();
    auto machine = Boot(profile);
    if (!machine) {
      state.SkipWithError("the profile does not boot");
      return;
    }
    state.ResumeTiming();
    // The port refers to the machine and the identification to the port, so they are declared in
    // this order and destroyed in the reverse one.
    vx::cpuid::PlatformPort port(*machine);
    vx::cpuid::Identification id(port);
    benchmark::DoNotOptimize(id.CPU_TYPE());
    benchmark::DoNotOptimize(id.FPU_TYPE());
    benchmark::DoNotOptimize(id.CPU_SPEED());
    benchmark::DoNotOptimize(id.NCPU_SPEED());
    benchmark::DoNotOptimize(id.FCPU_SPEED());
  }
}

// The second argument only forms the benchmark's displayed name, here WholeIdentification/xt. The
// third is the profile name handed to Boot, and it has to match a profile in the folder.
BENCHMARK_CAPTURE(WholeIdentification, xt, "xt-mda")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, at, "pc-at")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, i386, "am386dx-40")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, i486, "486dx4-100")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, pentium, "pentium-100")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, pentium_mmx, "pentium-mmx-233")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, cyrix_6x86, "cyrix-6x86-p166")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, k6_2, "k6-2-300")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, pentium_ii, "pentium-ii-400")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, athlon, "athlon-700")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeIdentification, pentium_4, "pentium-4-1500")->Unit(benchmark::kMillisecond);

}  // namespace
