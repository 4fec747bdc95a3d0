// Any code on every processor model: run once as a whole and once cut at two points chosen by
// the input, both runs end in the same state, on the same clock, with the same memory. Every
// interrupt vector leads to an IRET, so INT and the processor's own exceptions come back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "pc/cpu/cpu_harness.h"

namespace {

using vx::pc::Cycles;
using vx::pc::testing::Harness;

constexpr std::uint64_t kLimit = 20000;
constexpr std::uint32_t kIret = 0xF0000;

struct Outcome {
  bool halted = false;
  vx::pc::CpuState state;
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
  bool inhibit = false, step_armed = false, rep_paused = false, rep_resume = false;
  std::vector<std::uint8_t> memory;  // the code and stack segments
};

void RunTo(vx::pc::Cpu& cpu, std::uint64_t until) {
  while (!cpu.halted() && cpu.Now().count < until) cpu.Run(Cycles{until});
}

Outcome Run(vx::pc::Processor model, const std::uint8_t* code, std::size_t size,
            const std::vector<std::uint64_t>& cuts) {
  Harness h(model);
  h.memory().Write8(kIret, 0xCF);
  for (int vector = 0; vector < 256; ++vector) h.SetVector(std::uint8_t(vector), 0xF000, 0);
  const std::uint32_t start = std::uint32_t{vx::pc::testing::kCodeSegment} << 4;
  for (std::size_t i = 0; i < size; ++i) h.memory().Write8(start + std::uint32_t(i), code[i]);
  for (std::uint32_t i = 0; i < 16; ++i) h.memory().Write8(start + std::uint32_t(size) + i, 0xF4);
  // A cut past the limit would run the cut program longer than the whole one.
  for (const std::uint64_t cut : cuts) RunTo(h.cpu(), std::min(cut, kLimit));
  RunTo(h.cpu(), kLimit);
  Outcome outcome;
  outcome.halted = h.cpu().halted();
  outcome.state = h.state();
  outcome.cycles = h.cpu().Now().count;
  outcome.instructions = h.cpu().instructions();
  const vx::pc::HiddenState& hidden = h.cpu().hidden();
  outcome.inhibit = hidden.inhibit;
  outcome.step_armed = hidden.step_armed;
  outcome.rep_paused = hidden.rep_paused;
  outcome.rep_resume = hidden.rep_resume;
  for (std::uint32_t at = start; at < start + 0x20000; ++at) {
    outcome.memory.push_back(h.memory().Read8(at));
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto model = vx::pc::testing::kAllModels[data[0] % std::size(vx::pc::testing::kAllModels)];
  const std::uint64_t first = 1 + data[1] * 61ULL;
  const std::uint64_t second = first + 1 + data[2] * 67ULL;
  const Outcome whole = Run(model, data + 3, size - 3, {});
  const Outcome split = Run(model, data + 3, size - 3, {first, second});
  // Whether it halted or reached the limit, the cut run ends where the whole one does.
  if (whole.halted != split.halted || whole.cycles != split.cycles ||
      whole.instructions != split.instructions) {
    std::abort();
  }
  if (whole.state.gpr != split.state.gpr || whole.state.sreg != split.state.sreg ||
      whole.state.ip != split.state.ip || whole.state.flags != split.state.flags) {
    std::abort();
  }
  if (whole.inhibit != split.inhibit || whole.step_armed != split.step_armed ||
      whole.rep_paused != split.rep_paused || whole.rep_resume != split.rep_resume) {
    std::abort();
  }
  if (whole.memory != split.memory) std::abort();
  return 0;
}
