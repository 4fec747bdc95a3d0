// Machine code assembled at build time, run on the default machine.
#include <gtest/gtest.h>

#include "pc/machine.h"

namespace vx::images {
extern const std::uint8_t kTickProgramImage[];
extern const std::size_t kTickProgramImageSize;
}  // namespace vx::images

namespace vx::pc {
namespace {

constexpr std::uint16_t kWaitTicks = 0x00;
constexpr std::uint16_t kBusyLoop = 0x20;
constexpr std::uint16_t kHaltForever = 0x40;

struct Loaded {
  std::unique_ptr<Machine> machine;
  std::uint16_t segment = 0;
};

Loaded LoadTickProgram() {
  MachineOptions options;
  options.power_on_time = PowerOnTime{};
  auto booted = Machine::Boot(DefaultProfile(), options);
  EXPECT_TRUE(booted.machine) << booted.error;
  Loaded loaded;
  loaded.machine = std::move(booted.machine);
  auto segment =
      loaded.machine->LoadProgram({images::kTickProgramImage, images::kTickProgramImageSize});
  EXPECT_TRUE(segment);
  loaded.segment = segment.value_or(0);
  return loaded;
}

TEST(MachineCodeTest, HaltWakesOnTheTimerAndTheTickCountAdvances) {
  Loaded loaded = LoadTickProgram();
  Machine& machine = *loaded.machine;
  Registers registers;
  registers.cx = 18;
  const std::uint64_t start = machine.Now().count;
  const RunOutcome outcome = machine.RunRoutine({loaded.segment, kWaitTicks}, registers,
                                                machine.profile().processor.clock_hz * 5);
  ASSERT_EQ(outcome, RunOutcome::kReturned);
  EXPECT_EQ(registers.dx, 18);
  EXPECT_EQ(registers.ax, 18);  // one HLT per tick: nothing else wakes the processor
  // 18 ticks of 65536 PIT counts take about 0.989 s of emulated time.
  const double seconds = double(machine.Now().count - start) / 4772727.0;
  EXPECT_GT(seconds, 17.0 * 65536 / 1193182);
  EXPECT_LT(seconds, 18.0 * 65536 / 1193182 + 0.001);
}

TEST(MachineCodeTest, TheSameProgramTakesTheSameCyclesEveryRun) {
  auto measure = [] {
    Loaded loaded = LoadTickProgram();
    Machine& machine = *loaded.machine;
    Registers registers;
    registers.cx = 3;
    const std::uint64_t start = machine.Now().count;
    EXPECT_EQ(machine.RunRoutine({loaded.segment, kWaitTicks}, registers), RunOutcome::kReturned);
    Registers busy;
    busy.cx = 5000;
    busy.ds = loaded.segment;
    EXPECT_EQ(machine.RunRoutine({loaded.segment, kBusyLoop}, busy), RunOutcome::kReturned);
    return machine.Now().count - start;
  };
  const std::uint64_t first = measure();
  EXPECT_GT(first, 5000u * 10);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(measure(), first);
}

TEST(MachineCodeTest, HaltWithInterruptsDisabledIsReported) {
  Loaded loaded = LoadTickProgram();
  Registers registers;
  EXPECT_EQ(loaded.machine->RunRoutine({loaded.segment, kHaltForever}, registers),
            RunOutcome::kHaltedForever);
  // The program's context survives: interrupts are as the routine left them.
  EXPECT_FALSE(loaded.machine->InterruptsEnabled());
}

TEST(MachineCodeTest, CycleLimitEndsARunawayRoutine) {
  Loaded loaded = LoadTickProgram();
  Registers registers;
  registers.cx = 1000;  // about 55 s of ticks
  const std::uint64_t start = loaded.machine->Now().count;
  EXPECT_EQ(loaded.machine->RunRoutine({loaded.segment, kWaitTicks}, registers, 1'000'000),
            RunOutcome::kCycleLimit);
  EXPECT_GE(loaded.machine->Now().count - start, 1'000'000u);
}

}  // namespace
}  // namespace vx::pc
