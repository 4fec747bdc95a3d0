// The machine tests' shipped profiles and the machine booted from one, at a fixed date.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/profile/profile_loader.h"

namespace vx::pc::testing {

inline const std::vector<std::filesystem::path> kFolders = {std::filesystem::path(VX_SOURCE_DIR) /
                                                            "profiles"};

inline MachineProfile Shipped(const std::string& name) {
  auto result = SelectProfile(name, kFolders);
  EXPECT_TRUE(result.profile) << result.error.Message();
  return result.profile.value_or(DefaultProfile());
}

// Powered on at `seconds` past midnight on 1 June 1990.
inline std::unique_ptr<Machine> Boot(const MachineProfile& profile, std::uint32_t seconds = 0) {
  MachineOptions options;
  options.power_on_time = PowerOnTime{seconds, 1990, 6, 1};
  auto booted = Machine::Boot(profile, options);
  EXPECT_TRUE(booted.machine) << booted.error;
  return std::move(booted.machine);
}

}  // namespace vx::pc::testing
