// dosbox_compare [N]: runs VXBENCH.COM /P:N in DOSBox (normal core, at the fastest fixed cycles
// setting it sustains and at cycles=max) and on the virtual PC (the default XT, the 486DX2-66
// and the Pentium profile), subtracts each side's start-up measured with /P:0, and prints passes
// per host second for each and the ratios between them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "dosbox_run.h"

namespace {

using vx::testing::DosboxRun;
using vx::testing::ProgramResult;
using vx::testing::ProgramRun;

constexpr long kDefaultPasses = 20000;
// Below this share of the rate the lowest setting predicts, DOSBox no longer keeps pace.
constexpr double kSustainedShare = 0.85;
constexpr long kFirstCycles = 10000;
constexpr double kLadderRunSeconds = 1.5;
constexpr int kRefinements = 2;
constexpr int kRepeats = 2;  // the best of these counts, against the host's noise

class Comparison {
 public:
  Comparison(std::string dosbox, std::string folder)
      : dosbox_(std::move(dosbox)), folder_(std::move(folder)) {}

  // Host seconds of one DOSBox run of /P:passes, the best of a few; none when it failed.
  std::optional<double> Dosbox(const std::string& cycles, long passes) {
    DosboxRun run;
    run.cycles = cycles;
    run.commands = {"VXBENCH.COM /P:" + std::to_string(passes)};
    run.limit = std::chrono::seconds(600);
    return Best([&] { return vx::testing::RunDosbox(dosbox_, folder_, run); },
                "DOSBox, cycles=" + cycles);
  }

  // An empty profile is the built-in default (vxdos runs without VELOXTAR_MACHINE here).
  std::optional<double> Virtual(const std::string& profile, long passes) {
    ProgramRun run;
    if (!profile.empty()) run.arguments.push_back(profile);
    run.arguments.push_back(VX_VXBENCH_COM);
    run.arguments.push_back("/P:" + std::to_string(passes));
    run.limit = std::chrono::seconds(600);
    return Best([&] { return vx::testing::RunProgram(VX_VXDOS, run, folder_); },
                "vxdos " + profile);
  }

  // Passes per host second with the start-up taken off.
  static std::optional<double> Rate(long passes, std::optional<double> with,
                                    std::optional<double> without) {
    if (!with || !without || *with <= *without) return std::nullopt;
    return double(passes) / (*with - *without);
  }

 private:
  template <typename Run>
  std::optional<double> Best(Run run, const std::string& what) {
    std::optional<double> best;
    for (int i = 0; i < kRepeats; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const ProgramResult result = run();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result.timed_out || result.exit_code != 0) {
        std::fprintf(stderr, "dosbox_compare: %s failed (exit %d%s)\n%s", what.c_str(),
                     result.exit_code, result.timed_out ? ", timed out" : "", result.err.c_str());
        return std::nullopt;
      }
      best = best ? std::min(*best, seconds) : seconds;
    }
    return best;
  }

  std::string dosbox_;
  std::string folder_;
};

std::string Fixed(long cycles) { return "fixed " + std::to_string(cycles); }

}  // namespace

int main(int argc, char** argv) {
  const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : kDefaultPasses;
  if (passes <= 0 || argc > 2) {
    std::fprintf(stderr, "usage: dosbox_compare [N]   (N passes, %ld by default)\n",
                 kDefaultPasses);
    return 2;
  }
  const auto dosbox = vx::testing::FindDosbox();
  if (!dosbox) {
    std::fprintf(stderr, "dosbox_compare: dosbox is not on PATH (scripts/setup installs it)\n");
    return 1;
  }
  vx::testing::WorkFolder folder;
  std::error_code error;
  std::filesystem::copy_file(VX_VXBENCH_COM, std::filesystem::path(folder.path()) / "VXBENCH.COM",
                             error);
  if (error) {
    std::fprintf(stderr, "dosbox_compare: %s cannot be copied\n", VX_VXBENCH_COM);
    return 1;
  }
  Comparison compare(*dosbox, folder.path());

  // The fastest fixed setting DOSBox sustains: doubled while the rate still grows with it.
  std::printf("Finding the fastest fixed cycles setting DOSBox sustains...\n");
  const auto start_up = compare.Dosbox(Fixed(kFirstCycles), 0);
  const long first_passes = 2000;
  const auto first =
      Comparison::Rate(first_passes, compare.Dosbox(Fixed(kFirstCycles), first_passes), start_up);
  if (!first) return 1;
  const double per_cycle = *first / double(kFirstCycles);
  auto keeps_pace = [&](long cycles) -> std::optional<bool> {
    const long ladder_passes =
        std::max(1000L, long(per_cycle * double(cycles) * kLadderRunSeconds));
    const auto rate =
        Comparison::Rate(ladder_passes, compare.Dosbox(Fixed(cycles), ladder_passes), start_up);
    if (!rate) return std::nullopt;
    const bool keeps = *rate >= kSustainedShare * per_cycle * double(cycles);
    std::printf("  cycles=fixed %-8ld %10.1f passes/s%s\n", cycles, *rate,
                keeps ? "" : "  (falls behind)");
    return keeps;
  };
  long sustained = kFirstCycles;
  long behind = 0;
  for (long cycles = kFirstCycles * 2; behind == 0; cycles *= 2) {
    const auto keeps = keeps_pace(cycles);
    if (!keeps) return 1;
    (*keeps ? sustained : behind) = cycles;
  }
  // Two halvings of the step between the last setting that kept pace and the first that fell
  // behind.
  for (int step = 0; step < kRefinements; ++step) {
    const long cycles = (sustained + behind) / 2 / 1000 * 1000;
    const auto keeps = keeps_pace(cycles);
    if (!keeps) return 1;
    (*keeps ? sustained : behind) = cycles;
  }

  struct Side {
    std::string name;
    std::optional<double> rate;
  };
  Side sides[] = {
      {"DOSBox normal core, cycles=" + Fixed(sustained),
       Comparison::Rate(passes, compare.Dosbox(Fixed(sustained), passes),
                        compare.Dosbox(Fixed(sustained), 0))},
      {"DOSBox normal core, cycles=max",
       Comparison::Rate(passes, compare.Dosbox("max", passes), compare.Dosbox("max", 0))},
      {"virtual PC, default XT",
       Comparison::Rate(passes, compare.Virtual("", passes), compare.Virtual("", 0))},
      {"virtual PC, 486dx2-66", Comparison::Rate(passes, compare.Virtual("486dx2-66", passes),
                                                 compare.Virtual("486dx2-66", 0))},
      {"virtual PC, pentium-100", Comparison::Rate(passes, compare.Virtual("pentium-100", passes),
                                                   compare.Virtual("pentium-100", 0))},
  };
  std::printf("\nVXBENCH.COM /P:%ld, passes per host second (start-up subtracted):\n", passes);
  for (const Side& side : sides) {
    if (side.rate) {
      std::printf("  %-46s %12.1f\n", side.name.c_str(), *side.rate);
    } else {
      std::printf("  %-46s %12s\n", side.name.c_str(), "failed");
    }
  }
  std::printf("\nRatios (virtual PC / DOSBox):\n");
  for (int pc = 2; pc < int(std::size(sides)); ++pc) {
    for (int box = 0; box < 2; ++box) {
      if (!sides[pc].rate || !sides[box].rate) continue;
      std::printf("  %-24s / %-36s %6.2fx\n", sides[pc].name.c_str() + 12,
                  sides[box].name.c_str() + 20, *sides[pc].rate / *sides[box].rate);
    }
  }
  for (const Side& side : sides) {
    if (!side.rate) return 1;
  }
  return 0;
}
