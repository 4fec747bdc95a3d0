// Start-up costs on the host: the BIOS CRC over a full segment, the keyword search over a ROM
// without any keyword (the worst case, every keyword scans all 8 KB), and the starfield.
#include <benchmark/benchmark.h>

#include "fingerprint/bios_identity.h"
#include "shell/starfield.h"
#include "support/fake_platform.h"

namespace vx {
namespace {

class NullSink : public TextSink {
 public:
  void Write(std::string_view) override {}
  void Flush() override {}
};

class ZeroTimer : public IntervalTimer {
 public:
  void Start() override {}
  void Stop() override {}
  std::int32_t Microseconds() override { return 0; }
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

// The whole mode for a fixed number of frames, the star count growing freely.
void BM_StarfieldFrames(benchmark::State& state) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    testing::FakePlatform platform;
    std::uint32_t checks = 0;
    platform.OnInterrupt(0x16, [&](Registers& r) { r.zero = ++checks < frames; });
    NullSink console;
    ZeroTimer timer;
    VideoConfig video;
    video.primary_class = "CGA";
    benchmark::DoNotOptimize(RunStarfield(platform, console, video, timer));
  }
}
BENCHMARK(BM_StarfieldFrames)->Arg(1)->Arg(1000);

}  // namespace
}  // namespace vx
