// Machines for the fingerprint's tests: shipped profiles by name, or small profiles built in
// the test, booted at a fixed time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/profile/profile_loader.h"

namespace vx::testing {

inline std::filesystem::path ShippedProfiles() {
  return std::filesystem::path(VX_SOURCE_DIR) / "profiles";
}

// The fixed power-on time, 3600 seconds into 1 June 1990, keeps the starting clock the same in
// each run. A failed boot only records a test failure and returns null, so callers must check
// before dereferencing.
inline std::unique_ptr<pc::Machine> BootProfile(const pc::MachineProfile& profile) {
  pc::MachineOptions options;
  options.power_on_time = pc::PowerOnTime{3600, 1990, 6, 1};
  auto booted = pc::Machine::Boot(profile, options);
  EXPECT_TRUE(booted.machine) << booted.error;
  // The machine is a member of the result, so it needs an explicit move; a plain return would try
  // to copy the unique_ptr.
  return std::move(booted.machine);
}

inline std::unique_ptr<pc::Machine> BootText(const std::string& text) {
  const pc::ProfileResult parsed = pc::ParseProfile(text, "test.ini");
  if (!parsed.profile) {
    // ADD_FAILURE records the error but does not leave the function, hence the return of null.
    ADD_FAILURE() << parsed.error.Message();
    return nullptr;
  }
  return BootProfile(*parsed.profile);
}

inline std::unique_ptr<pc::Machine> BootShipped(const std::string& name) {
  const std::vector<std::filesystem::path> folders = {ShippedProfiles()};
  const pc::ProfileResult loaded = pc::SelectProfile(name, folders);
  if (!loaded.profile) {
    ADD_FAILURE() << loaded.error.Message();
    return nullptr;
  }
  return BootProfile(*loaded.profile);
}

inline std::vector<std::string> ShippedProfileNames() {
  const std::vector<std::filesystem::path> folders = {ShippedProfiles()};
  return pc::KnownProfileNames(folders);
}

}  // namespace vx::testing
