/*
 * Times three basic costs of the default virtual machine: booting it, letting one emulated second
 * pass, and a BIOS keyboard call. The last two boot once before their loop and reuse that machine.
 */
#include <benchmark/benchmark.h>

#include "pc/machine.h"

namespace {

std::unique_ptr<vx::pc::Machine> Boot() {
  vx::pc::MachineOptions options;
  options.power_on_time = vx::pc::PowerOnTime{};
  return std::move(vx::pc::Machine::Boot(vx::pc::DefaultProfile(), options).machine);
}

void BootDefaultMachine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Boot());
}
BENCHMARK(BootDefaultMachine)->Unit(benchmark::kMillisecond);

void IdleEmulatedSecond(benchmark::State& state) {
  auto machine = Boot();
  for (auto _ : state) machine->Wait(vx::pc::Cycles{machine->profile().processor.clock_hz});
}
BENCHMARK(IdleEmulatedSecond)->Unit(benchmark::kMicrosecond);

void KeyboardPoll(benchmark::State& state) {
  auto machine = Boot();
  for (auto _ : state) {
    vx::Registers registers;
    // AH = 01h asks whether a key is waiting without removing it; the zero flag carries the
    // answer.
    registers.ax = 0x0100;
    machine->Interrupt(0x16, registers);
    benchmark::DoNotOptimize(registers.zero);
  }
}
BENCHMARK(KeyboardPoll);

}  // namespace
