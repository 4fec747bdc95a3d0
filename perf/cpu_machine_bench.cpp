// The processor's speed on the whole machine: emulated instructions per host second while the
// timer ticks and the interrupt controller delivers IRQ 0 to the BIOS, 18.2 times per emulated
// second. The bar is 100 million on a mix of register and memory arithmetic, stack work,
// branches, a string move, a multiplication and a division.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "pc/profile/profile_loader.h"

namespace {

using vx::pc::Machine;

// Enables interrupts and runs the mix until the BIOS tick count has advanced by 18 (about one
// emulated second), then returns. Data at DS:0000-0FFFh (DS = ES, 4 KB past the code).
constexpr std::array<std::uint8_t, 83> kMix = {
    0xFB,                    // STI
    0x1E,                    // PUSH DS
    0xB8, 0x40, 0x00,        // MOV AX,0040h
    0x8E, 0xD8,              // MOV DS,AX
    0x8B, 0x2E, 0x6C, 0x00,  // MOV BP,[006Ch]
    0x83, 0xC5, 0x12,        // ADD BP,18
    0x1F,                    // POP DS
    0xB9, 0xE8, 0x03,        // top: MOV CX,1000
    0x8B, 0x04,              // loop: MOV AX,[SI]
    0x01, 0xD8,              // ADD AX,BX
    0x01, 0x05,              // ADD [DI],AX
    0x46, 0x46,              // INC SI; INC SI
    0x83, 0xC7, 0x02,        // ADD DI,2
    0x81, 0xE6, 0xFE, 0x0F,  // AND SI,0FFEh
    0x81, 0xE7, 0xFE, 0x0F,  // AND DI,0FFEh
    0x31, 0xC2,              // XOR DX,AX
    0xD1, 0xE2,              // SHL DX,1
    0x39, 0xD0,              // CMP AX,DX
    0x75, 0x01,              // JNE +1
    0x90,                    // NOP
    0x50, 0x5B,              // PUSH AX; POP BX
    0xE2, 0xE0,              // LOOP loop
    0xB9, 0x10, 0x00,        // MOV CX,16
    0x31, 0xF6,              // XOR SI,SI
    0xBF, 0x00, 0x08,        // MOV DI,0800h
    0xF3, 0xA5,              // REP MOVSW
    0x8B, 0xC6,              // MOV AX,SI
    0xB3, 0x07,              // MOV BL,7
    0xF6, 0xF3,              // DIV BL
    0xF7, 0xE3,              // MUL BX
    0x1E,                    // PUSH DS
    0xB8, 0x40, 0x00,        // MOV AX,0040h
    0x8E, 0xD8,              // MOV DS,AX
    0xA1, 0x6C, 0x00,        // MOV AX,[006Ch]
    0x1F,                    // POP DS
    0x39, 0xE8,              // CMP AX,BP
    0x78, 0xBD,              // JS top
    0xCB,                    // RETF
};

void RunMix(benchmark::State& state, const vx::pc::MachineProfile& profile) {
  vx::pc::MachineOptions options;
  options.power_on_time = vx::pc::PowerOnTime{};
  auto boot = Machine::Boot(profile, options);
  if (!boot.machine) {
    state.SkipWithError(boot.error.c_str());
    return;
  }
  Machine& machine = *boot.machine;
  const auto segment = machine.LoadProgram(kMix);
  if (!segment) {
    state.SkipWithError("the program did not load");
    return;
  }
  // Only the ticks end a pass; the limit catches a mix that never sees them.
  const std::uint64_t limit_cycles = machine.profile().processor.clock_hz * 10;
  const std::uint64_t first = machine.cpu().instructions();
  for (auto _ : state) {
    vx::Registers registers;
    registers.ds = registers.es = std::uint16_t(*segment + 0x100);
    if (machine.RunRoutine({*segment, 0}, registers, limit_cycles) != vx::RunOutcome::kReturned) {
      state.SkipWithError("the mix did not see 18 ticks");
      return;
    }
  }
  state.counters["instructions_per_second"] =
      benchmark::Counter(double(machine.cpu().instructions() - first), benchmark::Counter::kIsRate);
  // Per pass, for instruction-count profiling where host seconds mean nothing.
  state.counters["instructions_per_pass"] = benchmark::Counter(
      double(machine.cpu().instructions() - first), benchmark::Counter::kAvgIterations);
}

void BM_MachineMix8088(benchmark::State& state) { RunMix(state, vx::pc::DefaultProfile()); }

void BM_MachineMixPentium(benchmark::State& state) {
  const auto loaded =
      vx::pc::LoadProfileFile(std::filesystem::path(VX_PROFILE_DIR) / "pentium-100.ini");
  if (!loaded.profile) {
    state.SkipWithError(loaded.error.Message().c_str());
    return;
  }
  RunMix(state, *loaded.profile);
}

void BM_MachineMix486(benchmark::State& state) {
  const auto loaded =
      vx::pc::LoadProfileFile(std::filesystem::path(VX_PROFILE_DIR) / "486dx2-66.ini");
  if (!loaded.profile) {
    state.SkipWithError(loaded.error.Message().c_str());
    return;
  }
  RunMix(state, *loaded.profile);
}

BENCHMARK(BM_MachineMix8088)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineMix486)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineMixPentium)->Unit(benchmark::kMillisecond);

}  // namespace
