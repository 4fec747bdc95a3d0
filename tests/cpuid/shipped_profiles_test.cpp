// Every shipped machine profile measures its own clock: CPU_SPEED and NCPU_SPEED give the
// profile's MHz and FCPU_SPEED comes within 0.5 % of it, with no routine failing on the way.
// The division loop's clocks per pair on each model carry this, so a change in the
// processor's timing shows here.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cpuid/identification.h"
#include "cpuid/platform_port.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"

namespace vx::cpuid {
namespace {

std::vector<std::filesystem::path> Folders() {
  return {std::filesystem::path(VX_SOURCE_DIR) / "profiles"};
}

class ShippedProfileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedProfileTest, MeasuresItsOwnClock) {
  const pc::ProfileResult loaded = pc::SelectProfile(GetParam(), Folders());
  ASSERT_TRUE(loaded.profile) << loaded.error.Message();
  pc::MachineOptions options;
  options.power_on_time = pc::PowerOnTime{3600, 1995, 6, 1};
  auto booted = pc::Machine::Boot(*loaded.profile, options);
  ASSERT_TRUE(booted.machine) << booted.error;
  PlatformPort port(*booted.machine);
  Identification id(port);
  id.CPU_TYPE();
  const double mhz = double(loaded.profile->processor.clock_hz) / 1e6;
  const std::uint16_t nominal = std::uint16_t(std::lround(mhz));
  EXPECT_EQ(id.CPU_SPEED(), nominal);
  EXPECT_EQ(id.NCPU_SPEED(), nominal);
  EXPECT_NEAR(id.FCPU_SPEED(), mhz, mhz * 0.005);
  EXPECT_TRUE(id.failures().empty());
}

INSTANTIATE_TEST_SUITE_P(Profiles, ShippedProfileTest,
                         ::testing::ValuesIn(pc::KnownProfileNames(Folders())),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vx::cpuid
