// The program's port: the routines' image, and what it puts right when a routine does not
// return.
#include "cpuid/platform_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "cpuid/identification.h"
#include "pc/machine.h"
#include "support/fake_platform.h"

namespace vx::cpuid {
namespace {

TEST(ProbeImageTest, TheEmbeddedImageNamesEveryRoutineInsideIt) {
  const ProbeImage& image = ProbeImage::Embedded();
  ASSERT_FALSE(image.bytes().empty());
  for (std::size_t i = 0; i < kRoutineCount; ++i) {
    const std::uint16_t entry = image.Entry(static_cast<Routine>(i));
    EXPECT_GT(entry, image.block()) << i;  // code follows the data
    EXPECT_LT(entry, image.bytes().size()) << i;
  }
}

// Each damage is done to a fresh copy of the good image, so every refusal is due to that one
// change.
TEST(ProbeImageTest, DamagedHeadersAreRefused) {
  const auto good = ProbeImage::Embedded().bytes();
  const std::vector<std::uint8_t> original(good.begin(), good.end());
  struct Damage {
    std::size_t at;
    std::uint8_t value;
  };
  for (const Damage d : {Damage{0, 'X'}, Damage{4, 2}, Damage{6, 0}, Damage{11, 0xFF}}) {
    std::vector<std::uint8_t> bytes = original;
    bytes[d.at] = d.value;
    EXPECT_FALSE(ProbeImage::Parse(bytes)) << d.at;
  }
  std::vector<std::uint8_t> entry_outside = original;
  // The word at offset 8, low byte first, says where the table of entries starts. Overwriting its
  // first entry with FFFFh sends a routine outside the image while the header stays intact.
  const std::size_t table = entry_outside[8] | entry_outside[9] << 8;
  entry_outside[table] = 0xFF;
  entry_outside[table + 1] = 0xFF;
  EXPECT_FALSE(ProbeImage::Parse(entry_outside));
  // Ten bytes still hold the table's offset but end before byte 11, which the loop above shows to
  // be checked too.
  EXPECT_FALSE(ProbeImage::Parse(std::span(original).first(10)));
}

// A machine whose fault-probe routine installs its handlers, disables interrupts and never
// returns.
class RunawayPlatform : public testing::FakePlatform {
 public:
  // Leaves the worst state a probe can: both fault vectors point into the routine, interrupts are
  // off, and the run ends by the cycle limit. Cleaning up is then the port's job.
  RunOutcome RunRoutine(FarPointer entry, Registers&, std::uint64_t limit) override {
    limits.push_back(limit);
    SetVector(0x06, entry);
    SetVector(0x0D, entry);
    DisableInterrupts();
    return RunOutcome::kCycleLimit;
  }
  std::vector<std::uint64_t> limits;
};

TEST(PlatformPortTest, ARoutineThatRunsAwayLeavesNoHandlerAndNoClearedInterruptFlag) {
  RunawayPlatform platform;
  // Two different addresses, so that restoring them crosswise would be noticed.
  platform.SetVector(0x06, {0xF000, 0x1234});
  platform.SetVector(0x0D, {0xF000, 0x5678});
  PlatformPort port(platform);
  ASSERT_TRUE(port.loaded());
  PortRegisters registers;
  registers.ecx = 0x1000;
  EXPECT_EQ(port.Run(Routine::kIbmMsr, registers), RoutineOutcome::kRanAway);
  EXPECT_EQ(platform.GetVector(0x06), (FarPointer{0xF000, 0x1234}));
  EXPECT_EQ(platform.GetVector(0x0D), (FarPointer{0xF000, 0x5678}));
  EXPECT_TRUE(platform.InterruptsEnabled());
  // The caller's registers must come back unchanged from a routine that never returned.
  EXPECT_EQ(registers.ecx, 0x1000u);
  ASSERT_EQ(platform.limits.size(), 1u);
  EXPECT_EQ(platform.limits[0], PlatformPort::kRoutineCycles);
}

// Uses an expectation because gtest's fatal assertions work only in functions returning void.
// After a failed boot the test gets a null pointer.
std::unique_ptr<pc::Machine> Boot(pc::Processor model) {
  pc::MachineProfile profile;
  profile.processor.model = model;
  profile.processor.clock_hz = 8'000'000;
  auto booted = pc::Machine::Boot(profile);
  EXPECT_TRUE(booted.machine) << booted.error;
  return std::move(booted.machine);
}

// The 80286 has no CPUID instruction, so running it raises the invalid opcode fault. The caller
// gets EAX = 0 and the failure is recorded once, with its routine.
TEST(PlatformPortTest, AnInstructionTheProcessorLacksEndsAsAFault) {
  auto machine = Boot(pc::Processor::k80286);
  PlatformPort port(*machine);
  Identification id(port);
  EXPECT_EQ(id.GETCPUID(0).eax, 0u);
  ASSERT_EQ(id.failures().size(), 1u);
  EXPECT_EQ(id.failures()[0].routine, Routine::kCpuid);
  EXPECT_EQ(id.failures()[0].outcome, RoutineOutcome::kFault);
}

TEST(PlatformPortTest, AHaltNoInterruptCanEndRunsAway) {
  auto machine = Boot(pc::Processor::k8088);
  PlatformPort port(*machine);
  Identification id(port);
  // With interrupts off a HLT never wakes, so the wait can only end by the cycle limit.
  machine->DisableInterrupts();
  id.WaitForDisketteMotors();
  ASSERT_EQ(id.failures().size(), 1u);
  EXPECT_EQ(id.failures()[0].outcome, RoutineOutcome::kRanAway);
  // The port puts back the state found on entry, here disabled; it does not simply enable
  // interrupts.
  EXPECT_FALSE(machine->InterruptsEnabled());
}

}  // namespace
}  // namespace vx::cpuid
