// The start-up's processor checks and its first steps on the shipped machines: the FLAGS test
// and the CR0 read run as machine code on each profile's processor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "shell/startup.h"
#include "shell/startup_routines.h"
#include "shell_machines.h"

namespace vx {
namespace {

using testing::Boot;
using testing::Shipped;

// Class 0 stands for the 8086 family, including the V20, 1 for the 80286 and 2 for the 386 and
// everything later.
struct ClassCase {
  const char* profile;
  std::uint8_t processor_class;
};

class ProcessorClassTest : public ::testing::TestWithParam<ClassCase> {};

// The class test changes FLAGS on the emulated processor, so the interrupt state is noted before
// loading and compared afterwards. These profiles boot in real mode, so the protected mode check
// must say no for each class.
TEST_P(ProcessorClassTest, FlagsTestOnTheProcessor) {
  auto profile = Shipped(GetParam().profile);
  ASSERT_TRUE(profile);
  auto machine = Boot(*profile);
  ASSERT_TRUE(machine);
  const bool interrupts = machine->InterruptsEnabled();
  std::optional<StartupRoutines> routines = StartupRoutines::Load(*machine);
  ASSERT_TRUE(routines);
  EXPECT_EQ(routines->ProcessorClass(), GetParam().processor_class);
  EXPECT_EQ(machine->InterruptsEnabled(), interrupts);  // FLAGS as they were
  EXPECT_FALSE(routines->ProtectedModeActive(GetParam().processor_class));
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProcessorClassTest,
                         ::testing::Values(ClassCase{"ibm-5150", 0}, ClassCase{"xt-v20", 0},
                                           ClassCase{"pc-at", 1}, ClassCase{"ega-mda", 1},
                                           ClassCase{"vga-hercules", 2}, ClassCase{"386dx-33", 2},
                                           ClassCase{"486dx2-66", 2}, ClassCase{"pentium-100", 2}),
                         [](const auto& test_info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "pentium-100" becomes "pentium_100".
                           std::string name = test_info.param.profile;
                           for (char& c : name) c = (c == '-') ? '_' : c;
                           return name;
                         });

TEST(ProtectedModeOnMachineTest, MemoryManagerSetsPe) {
  for (const char* name : {"386dx-33", "486dx2-66", "pentium-100"}) {
    auto profile = Shipped(name);
    ASSERT_TRUE(profile);
    // Has to be set before Boot, which builds the machine from the profile. Virtual 8086 mode
    // exists only under protected mode, so PE must read as set while the class stays 2.
    profile->processor.virtual_8086 = true;
    auto machine = Boot(*profile);
    ASSERT_TRUE(machine);
    std::optional<StartupRoutines> routines = StartupRoutines::Load(*machine);
    ASSERT_TRUE(routines);
    EXPECT_EQ(routines->ProcessorClass(), 2) << name;
    EXPECT_TRUE(routines->ProtectedModeActive(2)) << name;
  }
}

TEST(StartupOnMachineTest, StartUpThenTheBenchLoadsBesideTheRoutines) {
  auto profile = Shipped("vga-hercules");
  ASSERT_TRUE(profile);
  auto machine = Boot(*profile);
  ASSERT_TRUE(machine);
  Program program(*machine);
  const StartupState& state = program.StartUp();
  EXPECT_EQ(state.processor_class, 2);
  EXPECT_EQ(state.video_config.primary_class, "VGA");
  EXPECT_EQ(state.video_config.secondary.adapter, VideoAdapter::kHercules);
  EXPECT_EQ(state.video_pointer, (FarPointer{0xB800, 0}));
  EXPECT_NE(state.bios_crc16, 0);
  // The engine's image goes in after the start-up routines, and its Score runs.
  std::int32_t score = -1;
  RunModes modes;
  modes.profile_once = [&](bench::Bench& bench, TextSink&) {
    score = bench.QuickScore();
    return 4;
  };
  EXPECT_EQ(
      program.RunCommandLine(CommandLine::FromArguments(std::vector<std::string>{"-i"}), modes), 4);
  EXPECT_GT(score, 0);
}

TEST(StartupOnMachineTest, CondensedModeGivesMoreRows) {
  // The expected value is the last row's number, one less than the row count: 42 for 43 rows and
  // 49 for 50. On the ibm-5150 the byte stays 0, because no smaller font is loaded.
  struct {
    const char* profile;
    std::uint8_t last_row;
  } const cases[] = {{"pc-at", 42}, {"386dx-33", 49}, {"ibm-5150", 0}};
  for (const auto& c : cases) {
    auto profile = Shipped(c.profile);
    ASSERT_TRUE(profile);
    auto machine = Boot(*profile);
    ASSERT_TRUE(machine);
    Program program(*machine);
    program.StartUp();
    RunModes modes;
    // Returns at once, so the run ends with the screen still as -c left it and the row byte can be
    // read.
    modes.profile_once = [](bench::Bench&, TextSink&) { return 4; };
    program.RunCommandLine(CommandLine::FromArguments(std::vector<std::string>{"-c", "-i"}), modes);
    EXPECT_EQ(machine->Read8({0x40, 0x84}), c.last_row) << c.profile;
  }
}

// The modes that wait for a key poll INT 16h AH=01h; the end of the host's input must count
// as a key there too, or they would never end.
TEST(StartupOnMachineTest, EndOfHostInputIsAWaitingKey) {
  auto machine = Boot(pc::DefaultProfile());
  ASSERT_TRUE(machine);
  Registers registers;
  // AH=01h only looks: the zero flag set means no key is waiting, and a waiting key stays in the
  // buffer. AH=00h takes the key out.
  registers.ax = 0x0100;
  machine->Interrupt(0x16, registers);
  EXPECT_TRUE(registers.zero);
  machine->keyboard().Push(pc::PcKey::Of(0x2D, 'x'));
  // Input ends while a key is still waiting. That key must be delivered first, with scan code 2Dh
  // in AH and 'x' (78h) in AL, hence 2D78h.
  machine->keyboard().EndInput();
  registers.ax = 0x0100;
  machine->Interrupt(0x16, registers);
  EXPECT_FALSE(registers.zero);
  EXPECT_EQ(registers.ax, 0x2D78);
  registers.ax = 0x0000;
  machine->Interrupt(0x16, registers);
  EXPECT_EQ(registers.ax, 0x2D78);
  // With the buffer empty and the input ended, the call must still report a key, now with AX zero.
  registers.ax = 0x0100;
  machine->Interrupt(0x16, registers);
  EXPECT_FALSE(registers.zero);
  EXPECT_EQ(registers.ax, 0x0000);
}

}  // namespace
}  // namespace vx
