// Machines for the shell's tests on the virtual PC: a shipped profile by name, and a booted
// machine, each failing the test that asks when it cannot be had.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/profile/profile_loader.h"

namespace vx::testing {

inline std::optional<pc::MachineProfile> Shipped(const std::string& name) {
  const std::vector<std::filesystem::path> folders = {std::filesystem::path(VX_SOURCE_DIR) /
                                                      "profiles"};
  pc::ProfileResult loaded = pc::SelectProfile(name, folders);
  EXPECT_TRUE(loaded.profile) << loaded.error.Message();
  return loaded.profile;
}

inline std::unique_ptr<pc::Machine> Boot(const pc::MachineProfile& profile) {
  auto booted = pc::Machine::Boot(profile);
  EXPECT_TRUE(booted.machine) << booted.error;
  return std::move(booted.machine);
}

}  // namespace vx::testing
