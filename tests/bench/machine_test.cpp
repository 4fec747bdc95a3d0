// The machine code run for real on the virtual PC.
#include <gtest/gtest.h>

#include <iostream>

#include "bench/engine.h"
#include "bench/profiling.h"
#include "pc/machine.h"
#include "pc/profile/profile.h"
#include "pc/profile/profile_loader.h"
#include "scripted_platform.h"

namespace vx::bench {
namespace {

std::unique_ptr<pc::Machine> Boot(const pc::MachineProfile& profile) {
  pc::MachineOptions options;
  options.power_on_time = pc::PowerOnTime{};
  auto result = pc::Machine::Boot(profile, options);
  EXPECT_TRUE(result.machine) << result.error;
  return std::move(result.machine);
}

TEST(OnTheMachine, ProfileOnceOnTheDefaultMachine) {
  auto machine = Boot(pc::DefaultProfile());
  ASSERT_TRUE(machine);
  testing::RecordingSink console;
  EXPECT_EQ(ProfileOnce(*machine, console), 4);
  std::cout << console.text();
}

}  // namespace
}  // namespace vx::bench
