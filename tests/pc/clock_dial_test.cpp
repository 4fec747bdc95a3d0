// The processor's clock dialled while the machine runs: the shared clock rate's epochs, the
// dial's ladder and limits, and a machine whose timer keeps real time across a change.
#include "pc/clock_dial.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/machine_screen.h"
#include "pc/terminal/key_parser.h"

namespace vx::pc {
namespace {

TEST(ClockRate, AnUnchangedEpochConvertsAsAFixedRate) {
  const ClockEpoch epoch{4772727, 0, 0};
  const ClockRate shared(epoch);
  const ClockRate fixed(4772727);
  for (const std::uint64_t at : {0ull, 1ull, 3ull, 4ull, 999999ull, 1ull << 40}) {
    EXPECT_EQ(shared.ToPit(Cycles{at}), fixed.ToPit(Cycles{at})) << at;
    EXPECT_EQ(shared.FromPit(PitTicks{at}), fixed.FromPit(PitTicks{at})) << at;
  }
}

TEST(ClockRate, AChangedEpochGoesOnFromWhereTimeWas) {
  // Four cycles per PIT tick, then two from cycle 4000 on.
  ClockEpoch epoch{4 * kPitHz, 0, 0};
  const ClockRate rate(epoch);
  const ClockRate copy = rate;
  EXPECT_EQ(rate.ToPit(Cycles{4000}).count, 1000u);
  epoch = {2 * kPitHz, 4000, 2000};
  EXPECT_EQ(copy.ToPit(Cycles{4000}).count, 1000u);
  EXPECT_EQ(copy.ToPit(Cycles{4002}).count, 1001u);
  EXPECT_EQ(copy.ToPit(Cycles{6000}).count, 2000u);
  EXPECT_EQ(copy.FromPit(PitTicks{2000}).count, 6000u);
  EXPECT_EQ(copy.FromPit(PitTicks{1001}).count, 4002u);
  // Ticks before the epoch are due at once.
  EXPECT_EQ(copy.FromPit(PitTicks{10}).count, 4000u);
  EXPECT_EQ(copy.cpu_hz(), 2 * kPitHz);
  // A video dot clock follows the same time.
  EXPECT_EQ(copy.TicksAt(Cycles{6000}, kPitHz * 10), 20000u);
}

TEST(ClockDial, StepsOfTenPercentWithinTheModelsRange) {
  ClockDial dial(Processor::k8088, 4772727);
  EXPECT_EQ(dial.Turn(1), 5250000u);
  EXPECT_EQ(dial.Turn(1), 5775000u);
  EXPECT_EQ(dial.Turn(-2), 4772727u);
  // Up to the fastest 8088 and no further; back down along the same ladder.
  EXPECT_EQ(dial.Turn(20), 10000000u);
  EXPECT_EQ(dial.Turn(1), 10000000u);
  EXPECT_EQ(dial.Turn(-1), ClockDial::StepHz(4772727, 7));
  // Down to 0.5 MHz and no further; one step up leaves it.
  EXPECT_EQ(dial.Turn(-100), kSlowestDialHz);
  EXPECT_GT(dial.Turn(1), kSlowestDialHz);
}

TEST(ClockDial, AProfileBeyondTheRangeKeepsItsOwnClock) {
  ClockDial fast(Processor::k8088, 20'000'000);
  EXPECT_EQ(fast.fastest_hz(), 20'000'000u);
  EXPECT_EQ(fast.Turn(1), 20'000'000u);
  ClockDial slow(Processor::k80286, 100'000);
  EXPECT_EQ(slow.Turn(-1), 100'000u);
  EXPECT_EQ(FastestClockHz(Processor::kPentium), 233'000'000u);
}

std::unique_ptr<Machine> Boot() {
  MachineOptions options;
  options.power_on_time = PowerOnTime{0, 1990, 6, 1};
  auto booted = Machine::Boot(DefaultProfile(), options);
  EXPECT_TRUE(booted.machine) << booted.error;
  return std::move(booted.machine);
}

std::uint32_t BiosTicks(Machine& machine) {
  return machine.Read16({0x0040, 0x006C}) | std::uint32_t{machine.Read16({0x0040, 0x006E})} << 16;
}

TEST(MachineClock, TheTimerKeepsRealTimeWhenTheClockDoubles) {
  auto machine = Boot();
  ASSERT_TRUE(machine);
  const std::uint64_t hz = machine->processor_clock_hz();
  // One second of the profile's cycles: about 18.2 BIOS ticks.
  std::uint32_t before = BiosTicks(*machine);
  machine->Wait(Cycles{hz});
  const std::uint32_t at_profile = BiosTicks(*machine) - before;
  EXPECT_NEAR(at_profile, 18, 1);
  machine->SetProcessorClock(2 * hz);
  EXPECT_EQ(machine->processor_clock_hz(), 2 * hz);
  // The same cycles now take half a second.
  before = BiosTicks(*machine);
  machine->Wait(Cycles{2 * hz});
  EXPECT_NEAR(BiosTicks(*machine) - before, at_profile, 1);
  before = BiosTicks(*machine);
  machine->Wait(Cycles{hz});
  EXPECT_NEAR(BiosTicks(*machine) - before, at_profile / 2, 1);
}

TEST(MachineClock, VideoBusTimeCostsMoreClocksAtAFasterClock) {
  auto machine = Boot();
  ASSERT_TRUE(machine);
  const std::uint8_t at_profile = machine->VideoExtraCycles(0);
  machine->SetProcessorClock(10'000'000);
  EXPECT_GT(machine->VideoExtraCycles(0), at_profile);
  EXPECT_EQ(machine->memory().WaitStatesAt(0xB8000), machine->VideoExtraCycles(0));
  machine->SetProcessorClock(0);
  EXPECT_EQ(machine->processor_clock_hz(), 10'000'000u);
}

TEST(MachineClock, TheDialKeysTurnTheClockAndNeverReachTheProgram) {
  auto machine = Boot();
  ASSERT_TRUE(machine);
  MachineKeys keys(*machine);
  MachineScreen screen(*machine);
  EXPECT_EQ(screen.title(), "VELOXTAR: IBM PC/XT 5160 at 4.77 MHz");
  EXPECT_TRUE(keys.PushKey(pc_key::kCtrlF12));
  EXPECT_EQ(machine->processor_clock_hz(), 5250000u);
  EXPECT_TRUE(keys.PushKey(pc_key::kAltEquals));
  EXPECT_EQ(screen.title(), "VELOXTAR: IBM PC/XT 5160 at 5.78 MHz");
  EXPECT_TRUE(keys.PushKey(pc_key::kCtrlF11));
  EXPECT_TRUE(keys.PushKey(pc_key::kAltMinus));
  EXPECT_EQ(machine->processor_clock_hz(), 4772727u);
  EXPECT_EQ(machine->keyboard().size(), 0u);
  EXPECT_TRUE(keys.PushKey(pc_key::kF12));
  EXPECT_EQ(machine->keyboard().size(), 1u);
}

TEST(MachineClock, TheTitleShowsNoControlCodesOfTheProfilesName) {
  MachineProfile profile = DefaultProfile();
  profile.name = "Evil\x1b]2;owned\x07 PC";
  MachineOptions options;
  auto booted = Machine::Boot(profile, options);
  ASSERT_TRUE(booted.machine) << booted.error;
  MachineScreen screen(*booted.machine);
  EXPECT_EQ(screen.title(), "VELOXTAR: Evil]2;owned PC at 4.77 MHz");
}

}  // namespace
}  // namespace vx::pc
