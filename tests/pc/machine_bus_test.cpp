// The machine charges bus time: video memory costs what its adapter's bus costs at the
// processor's clock, port accesses what an ISA I/O cycle costs.
#include <gtest/gtest.h>

#include <vector>

#include "fingerprint/video_config.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "shipped_machines.h"

namespace vx::pc {
namespace {

using testing::kFolders;
using testing::Shipped;

// PUSH DS; MOV DS,AX; XOR SI,SI; XOR DI,DI; MOV CX,160; CLD; REP MOVSW; POP DS; RETF --
// copies 320 bytes from AX:0000 to ES:0000, as the video test's copy does.
const std::vector<std::uint8_t> kCopy = {0x1E, 0x8E, 0xD8, 0x31, 0xF6, 0x31, 0xFF, 0xB9,
                                         0xA0, 0x00, 0xFC, 0xF3, 0xA5, 0x1F, 0xCB};

struct Copier {
  std::unique_ptr<Machine> machine;
  std::uint16_t segment = 0;

  explicit Copier(const MachineProfile& profile) {
    MachineOptions options;
    options.power_on_time = PowerOnTime{0, 1990, 6, 1};
    auto booted = Machine::Boot(profile, options);
    EXPECT_TRUE(booted.machine) << booted.error;
    machine = std::move(booted.machine);
    if (!machine) return;
    segment = machine->LoadProgram(kCopy).value_or(0);
  }
  // Processor clocks of one copy from `from` into the program's segment.
  std::uint64_t Copy(std::uint16_t from) {
    Registers registers;
    registers.ax = from;
    registers.es = std::uint16_t(segment + 0x100);
    const std::uint64_t start = machine->Now().count;
    EXPECT_EQ(machine->RunRoutine({segment, 0}, registers), RunOutcome::kReturned);
    return machine->Now().count - start;
  }
  std::uint16_t TextSegment() { return machine->memory().Read8(0x449) == 7 ? 0xB000 : 0xB800; }
  // Nanoseconds the copy from video memory takes beyond the same copy from RAM.
  std::uint64_t VideoExtraNs() {
    const std::uint64_t ram = Copy(std::uint16_t(segment + 0x200));
    const std::uint64_t video = Copy(TextSegment());
    EXPECT_GT(video, ram);
    return (video - ram) * 1000000000ull / machine->profile().processor.clock_hz;
  }
};

MachineProfile WithAdapter(MachineProfile profile, AdapterKind kind) {
  profile.video = {VideoProfile{}};
  profile.video[0].adapter = kind;
  profile.video[0].display = DefaultDisplay(kind);
  profile.video[0].memory_kb = DefaultVideoMemoryKb(kind);
  profile.boot_video_mode = AtMonochromePorts(profile.video[0]) ? 7 : 3;
  return profile;
}

TEST(MachineBusTest, VideoMemoryIsSlowerThanRamOnEveryShippedMachine) {
  for (const auto& name : KnownProfileNames(kFolders)) {
    Copier copier(Shipped(name));
    ASSERT_TRUE(copier.machine) << name;
    EXPECT_GT(copier.VideoExtraNs(), 0u) << name;
  }
}

TEST(MachineBusTest, MonochromeCardsOnAnXtCostAboutWhatACgaCosts) {
  const MachineProfile xt = DefaultProfile();
  const std::uint64_t cga = Copier(WithAdapter(xt, AdapterKind::kCga)).VideoExtraNs();
  for (AdapterKind kind : {AdapterKind::kMda, AdapterKind::kHercules}) {
    const std::uint64_t mono = Copier(WithAdapter(xt, kind)).VideoExtraNs();
    EXPECT_GT(mono * 3, cga * 2) << AdapterKindName(kind);
    EXPECT_LT(mono * 3, cga * 4) << AdapterKindName(kind);
  }
}

TEST(MachineBusTest, AnIsaAdapterTakesTheSameTimeAtAnyProcessorClock) {
  // The same 16-bit VGA in a 386 at 16 and at 33 MHz: the bus sets the pace, not the processor.
  MachineProfile slow = WithAdapter(Shipped("386dx-33"), AdapterKind::kVga);
  slow.processor.clock_hz = 16000000;
  MachineProfile fast = slow;
  fast.processor.clock_hz = 33000000;
  const std::uint64_t slow_ns = Copier(slow).VideoExtraNs();
  const std::uint64_t fast_ns = Copier(fast).VideoExtraNs();
  EXPECT_GT(fast_ns * 10, slow_ns * 8);
  EXPECT_LT(fast_ns * 10, slow_ns * 12);
}

TEST(MachineBusTest, TheProfilesWaitStatesReplaceTheAdaptersOwn) {
  // Without refresh, whose holds grow with the time the copy takes.
  MachineProfile profile = DefaultProfile();
  profile.memory.refresh = RefreshKind::kBoard;
  profile.memory.refresh_per_mille = 0;
  const std::uint64_t standard = Copier(profile).VideoExtraNs();
  profile.video[0].wait_states = 1;
  Copier quick(profile);
  const std::uint64_t quick_clocks = quick.Copy(0xB800);
  EXPECT_LT(quick.VideoExtraNs(), standard);
  profile.video[0].wait_states = 12;
  Copier slow(profile);
  const std::uint64_t slow_clocks = slow.Copy(0xB800);
  EXPECT_GT(slow.VideoExtraNs(), standard);
  // On the XT's bus a wait state is one processor clock per bus cycle: 320 bytes.
  EXPECT_EQ(slow_clocks - quick_clocks, 11u * 320);
}

// MOV DX,3BAh; IN AL,DX; AND AL,80h; MOV AH,AL; MOV CX,8000h;
// again: IN AL,DX; AND AL,80h; CMP AL,AH; JNE found; LOOP again; XOR AX,AX; RETF;
// found: MOV AX,1; RETF -- 32768 reads of the monochrome status port for a change of bit 7.
const std::vector<std::uint8_t> kRetraceProbe = {
    0xBA, 0xBA, 0x03, 0xEC, 0x24, 0x80, 0x88, 0xC4, 0xB9, 0x00, 0x80, 0xEC, 0x24, 0x80,
    0x38, 0xE0, 0x75, 0x05, 0xE2, 0xF7, 0x31, 0xC0, 0xCB, 0xB8, 0x01, 0x00, 0xCB};

struct ProbeCase {
  const char* what;
  Processor processor;
  std::uint64_t clock_hz;
  AdapterKind adapter;
  bool retrace_seen;
  vx::VideoAdapter detected;
};

TEST(MachineBusTest, TheMonochromeProbeTellsHerculesFromMdaAtAnyClock) {
  const ProbeCase cases[] = {
      {"Hercules on an XT", Processor::k8088, 4772727, AdapterKind::kHercules, true,
       vx::VideoAdapter::kHercules},
      {"Hercules at 100 MHz", Processor::kPentium, 100000000, AdapterKind::kHercules, true,
       vx::VideoAdapter::kHercules},
      {"Hercules Plus at 100 MHz", Processor::kPentium, 100000000, AdapterKind::kHerculesPlus, true,
       vx::VideoAdapter::kHerculesPlus},
      {"MDA at 100 MHz", Processor::kPentium, 100000000, AdapterKind::kMda, false,
       vx::VideoAdapter::kMda},
  };
  for (const ProbeCase& c : cases) {
    MachineProfile profile = WithAdapter(DefaultProfile(), c.adapter);
    profile.processor.model = c.processor;
    profile.processor.clock_hz = c.clock_hz;
    if (c.processor == Processor::kPentium) profile.bios.model = 0xFC;
    MachineOptions options;
    options.power_on_time = PowerOnTime{0, 1990, 6, 1};
    auto booted = Machine::Boot(profile, options);
    ASSERT_TRUE(booted.machine) << c.what << ": " << booted.error;
    Machine& machine = *booted.machine;
    // Machine code, as a DOS program would probe.
    const auto segment = machine.LoadProgram(kRetraceProbe);
    ASSERT_TRUE(segment) << c.what;
    Registers registers;
    EXPECT_EQ(machine.RunRoutine({*segment, 0}, registers), RunOutcome::kReturned) << c.what;
    EXPECT_EQ(registers.ax, c.retrace_seen ? 1 : 0) << c.what;
    // The start-up's detection through the platform's port calls.
    EXPECT_EQ(vx::DetectVideoConfig(machine).primary.adapter, c.detected) << c.what;
  }
}

}  // namespace
}  // namespace vx::pc
