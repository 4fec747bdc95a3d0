// Start-up costs on the host: the BIOS CRC over a full segment, the keyword search over a ROM
// without any keyword (the worst case, every keyword scans all 8 KB), and the starfield's
// frames on the virtual PC.
#include <benchmark/benchmark.h>

#include <string>

#include "fingerprint/bios_identity.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "shell/starfield.h"
#include "support/fake_platform.h"

namespace vx {
namespace {

class NullSink : public TextSink {
 public:
  void Write(std::string_view) override {}
  void Flush() override {}
};

void BM_ComputeBiosCrc16(benchmark::State& state) {
  testing::FakePlatform platform;
  platform.Write16({0xFFFF, 1}, 0x0000);  // entry at F000:0000: the whole segment
  platform.Write16({0xFFFF, 3}, 0xF000);
  for (auto _ : state) benchmark::DoNotOptimize(ComputeBiosCrc16(platform));
  state.SetBytesProcessed(state.iterations() * 0xFFFF);
}
BENCHMARK(BM_ComputeBiosCrc16);

void BM_ReadBiosInfoWithoutKeyword(benchmark::State& state) {
  testing::FakePlatform platform;
  for (auto _ : state) benchmark::DoNotOptimize(ReadBiosInfo(platform));
}
BENCHMARK(BM_ReadBiosInfoWithoutKeyword);

// The whole mode for a fixed number of frames on a machine booted for each run (the star count
// growing as the machine allows): the default XT, and the Pentium-100 that reaches the limit.
void StarfieldFrames(benchmark::State& state, const std::string& profile_file) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  pc::MachineProfile profile = pc::DefaultProfile();
  if (!profile_file.empty()) {
    const auto loaded =
        pc::LoadProfileFile(std::string(VX_SOURCE_DIR) + "/profiles/" + profile_file);
    if (!loaded.profile) {
      state.SkipWithError(loaded.error.Message().c_str());
      return;
    }
    profile = *loaded.profile;
  }
  std::uint16_t stars = 0;
  for (auto _ : state) {
    auto machine = pc::Machine::Boot(profile).machine;
    auto bench = machine ? bench::Bench::Load(*machine) : std::nullopt;
    if (!bench) {
      state.SkipWithError("the machine did not boot");
      return;
    }
    NullSink console;
    const VideoConfig video = DetectVideoConfig(*machine);
    stars = RunStarfield(*machine, console, video, *bench, {}, [&](const FrameReport& report) {
              if (report.frame == frames) machine->keyboard().Push(pc::PcKey::Of(0x1C, 0x0D));
            }).active_stars;
  }
  state.counters["stars"] = stars;
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK_CAPTURE(StarfieldFrames, default_xt, std::string())
    ->Arg(1)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StarfieldFrames, pentium_100, std::string("pentium-100.ini"))
    ->Arg(1)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx
