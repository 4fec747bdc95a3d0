// DRAM refresh on the machine: on the PC/XT timer channel 1 requests DMA channel 0, so what a
// program does to either changes the load; AT-class boards refresh by their own timing. Also the
// tick a program reprograms timer channel 0 for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "shipped_machines.h"

namespace vx::pc {
namespace {

using testing::Boot;
using testing::Shipped;

// A loop whose length changes with the bytes it reads from `source` (a ROM), so that its memory
// accesses meet the refresh at every phase: CLI; MOV CX,3000; XOR SI,SI; XOR DI,DI; CLD;
// again: LODSB; MOV CL,AL; AND CL,3; SHL DX,CL; STOSB; MOVSW; LOOP again; STI; RETF.
const std::vector<std::uint8_t> kCopy = {0xFA, 0xB9, 0xB8, 0x0B, 0x31, 0xF6, 0x31, 0xFF,
                                         0xFC, 0xAC, 0x88, 0xC1, 0x80, 0xE1, 0x03, 0xD3,
                                         0xE2, 0xAA, 0xA5, 0xE2, 0xF4, 0xFB, 0xCB};
// The same after reprogramming channel 1 itself: MOV AL,54h; OUT 43h,AL; MOV AL,9; OUT 41h,AL.
std::vector<std::uint8_t> FasterThenCopy() {
  const std::uint8_t reprogram[] = {0xB0, 0x54, 0xE6, 0x43, 0xB0, 0x09, 0xE6, 0x41};
  std::vector<std::uint8_t> code(std::size(reprogram) + kCopy.size());
  std::copy(std::begin(reprogram), std::end(reprogram), code.begin());
  std::copy(kCopy.begin(), kCopy.end(), code.begin() + std::ssize(reprogram));
  return code;
}

// Processor clocks of one run of the routine.
std::uint64_t RunCode(Machine& machine, const std::vector<std::uint8_t>& code,
                      std::uint16_t source = 0xF000) {
  const auto segment = machine.LoadProgram(code);
  EXPECT_TRUE(segment);
  Registers registers;
  registers.ds = source;
  registers.es = std::uint16_t(segment.value_or(0) + 0x100);
  const std::uint64_t start = machine.Now().count;
  EXPECT_EQ(machine.RunRoutine({segment.value_or(0), 0}, registers), RunOutcome::kReturned);
  return machine.Now().count - start;
}

// What the refresh adds to the routine on the default XT after `before`.
double RefreshClocks(const std::function<void(Machine&)>& before,
                     const std::vector<std::uint8_t>& code) {
  const auto bare = Boot(DefaultProfile());
  bare->Out8(0x0A, 0x04);  // channel 0 masked: no refresh at all
  const std::uint64_t own = RunCode(*bare, code);
  const auto machine = Boot(DefaultProfile());
  before(*machine);
  return double(RunCode(*machine, code)) - double(own);
}

TEST(DramRefresh, OnThePcXtTimerChannelOneAndDmaChannelZeroMakeTheLoad) {
  const double standard = RefreshClocks([](Machine&) {}, kCopy);
  // A hold is at most 6 clocks, 18 timer ticks apart.
  EXPECT_GT(standard, 0.0);
  EXPECT_LT(standard, 6.0 * 260000 / 72);
  struct Case {
    const char* name;
    std::function<void(Machine&)> before;
    std::vector<std::uint8_t> code;
    double share;  // of the refresh as POST leaves it
  };
  const Case cases[] = {
      {"channel 1 stopped", [](Machine& m) { m.Out8(0x43, 0x70); }, kCopy, 0.0},
      {"channel 0 masked", [](Machine& m) { m.Out8(0x0A, 0x04); }, kCopy, 0.0},
      {"the controller disabled", [](Machine& m) { m.Out8(0x08, 0x04); }, kCopy, 0.0},
      {"channel 1 twice as fast",
       [](Machine& m) {
         m.Out8(0x43, 0x54);
         m.Out8(0x41, 9);
       },
       kCopy, 2.0},
      {"the program speeds channel 1 up itself", [](Machine&) {}, FasterThenCopy(), 2.0},
      // The refresh comes at the same rate in time: half as often in processor clocks.
      {"the clock doubled", [](Machine& m) { m.SetProcessorClock(2 * 4772727); }, kCopy, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double clocks = RefreshClocks(c.before, c.code);
    EXPECT_NEAR(clocks, c.share * standard, 0.2 * c.share * standard + 1.0) << standard;
  }
}

TEST(DramRefresh, ChannelZeroCountsOnAsTheControllerServesEachRequest) {
  const auto machine = Boot(DefaultProfile());
  auto address = [&] {
    const std::uint8_t low = machine->In8(0x00);
    return std::uint16_t(low | machine->In8(0x00) << 8);
  };
  auto count = [&] {
    const std::uint8_t low = machine->In8(0x01);
    return std::uint16_t(low | machine->In8(0x01) << 8);
  };
  const std::uint16_t first = address();
  const std::uint16_t left = count();
  EXPECT_EQ(std::uint16_t(first + left), 0xFFFF);  // counting up from 0 over 64 KB
  machine->Wait(Cycles{72 * 1000});
  EXPECT_NEAR(std::uint16_t(address() - first), 1000, 1);
  EXPECT_NEAR(std::uint16_t(left - count()), 1000, 1);

  // Masked, the request waits in its latch; unmasked, it is served at once.
  machine->Out8(0x0A, 0x04);
  const std::uint16_t held = address();
  machine->Wait(Cycles{72 * 100});
  EXPECT_EQ(address(), held);
  EXPECT_EQ(machine->In8(0x08) & 0x10, 0x10);
  machine->Out8(0x0A, 0x00);
  EXPECT_EQ(machine->In8(0x08) & 0x10, 0x00);
  EXPECT_NEAR(std::uint16_t(address() - held), 1, 1);

  // 64 K refreshes later the channel has reached its terminal count and started over.
  machine->In8(0x08);
  machine->Wait(Cycles{72ull * 0x10000});
  EXPECT_EQ(machine->In8(0x08) & 0x01, 0x01);
  EXPECT_EQ(machine->In8(0x08) & 0x01, 0x00);
}

TEST(DramRefresh, ChannelZeroCountsOnWhileMachineCodeRuns) {
  // CLI; MOV CX,20000; again: LOOP again; IN AL,00h; MOV AH,AL; IN AL,00h; XCHG AL,AH; STI;
  // RETF: the address as the program reads it after thousands of refreshes, across pages.
  const std::vector<std::uint8_t> code = {0xFA, 0xB9, 0x20, 0x4E, 0xE2, 0xFE, 0xE4, 0x00,
                                          0x88, 0xC4, 0xE4, 0x00, 0x86, 0xC4, 0xFB, 0xCB};
  const auto machine = Boot(DefaultProfile());
  auto host_address = [&] {
    const std::uint8_t low = machine->In8(0x00);
    return std::uint16_t(low | machine->In8(0x00) << 8);
  };
  const auto segment = machine->LoadProgram(code);
  ASSERT_TRUE(segment);
  const std::uint16_t first = host_address();
  const std::uint64_t start = machine->Now().count;
  Registers registers;
  ASSERT_EQ(machine->RunRoutine({*segment, 0}, registers), RunOutcome::kReturned);
  // One request every 72 clocks; the routine's call and return take a few hundred more.
  const double refreshes = double(machine->Now().count - start) / 72.0;
  ASSERT_GT(refreshes, 2000.0);
  EXPECT_NEAR(std::uint16_t(registers.ax - first), refreshes, 10.0);
  const std::uint16_t later = std::uint16_t(host_address() - registers.ax);
  EXPECT_LE(later, 10);
}

TEST(DramRefresh, AtClassBoardsRefreshByTheirOwnTiming) {
  MachineProfile profile = Shipped("pc-at");
  profile.memory.refresh_interval_ns = 30000;  // 240 clocks at 8 MHz
  profile.memory.refresh_hold_ns = 500;        // 4 clocks
  MachineProfile idle = profile;
  idle.memory.refresh_hold_ns = 0;

  // Port 61h bit 4 toggles with every refresh: ten times in 300 us.
  const auto machine = Boot(profile);
  int toggles = 0;
  std::uint8_t last = machine->In8(0x61) & 0x10;
  const std::uint64_t end = machine->Now().count + 2400;
  while (machine->Now().count < end) {
    const std::uint8_t bit = machine->In8(0x61) & 0x10;
    toggles += bit != last ? 1 : 0;
    last = bit;
  }
  EXPECT_NEAR(toggles, 10, 1);

  // Its holds delay the processor, more when they come more often or last longer; timer
  // channel 1 has nothing to do with them here.
  auto extra = [&](std::uint32_t interval_ns, std::uint32_t hold_ns, std::uint8_t control = 0x00) {
    MachineProfile changed = profile;
    changed.memory.refresh_interval_ns = interval_ns;
    changed.memory.refresh_hold_ns = hold_ns;
    const auto held = Boot(changed);
    held->Out8(0x43, control);  // 00h latches counter 0, 70h stops channel 1
    const auto free = Boot(idle);
    free->Out8(0x43, 0x00);
    // The video ROM: the BIOS ROM's filler follows the profile's refresh settings.
    return double(RunCode(*held, kCopy, 0xC000)) - double(RunCode(*free, kCopy, 0xC000));
  };
  const double standard = extra(30000, 500);
  EXPECT_GT(standard, 0.0);
  EXPECT_GT(extra(30000, 1000), standard);
  EXPECT_NEAR(extra(15000, 500), 2 * standard, 0.4 * standard + 1.0);
  EXPECT_EQ(extra(30000, 500, 0x70), standard);
  // Without a hold time the share gives it.
  MachineProfile share = Shipped("pc-at");
  const std::uint64_t shared = RunCode(*Boot(share), kCopy, 0xC000);
  share.memory.refresh_per_mille = 0;
  EXPECT_GT(shared, RunCode(*Boot(share), kCopy, 0xC000));
}

TEST(DramRefresh, EachBoardHasTheDmaPartsItsMachineHad) {
  struct Case {
    const char* profile;
    bool controller;     // 00h-0Fh
    bool second;         // C0h-DFh
    int page_registers;  // at 80h
    bool pages_readable;
  };
  const Case cases[] = {
      {"ibm-5150", true, false, 4, false},
      {"pc-at", true, true, 16, true},
      {"486dx2-66", true, true, 16, true},
      {"pcjr", false, false, 0, false},  // refreshed by its video gate array
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    const auto machine = Boot(Shipped(c.profile));
    EXPECT_EQ(machine->dma() != nullptr, c.controller);
    EXPECT_EQ(machine->ports().IsMapped(0x0F), c.controller);
    EXPECT_EQ(machine->ports().IsMapped(0xC0), c.second);
    EXPECT_EQ(machine->ports().IsMapped(0x80 + c.page_registers - 1), c.page_registers > 0);
    EXPECT_FALSE(machine->ports().IsMapped(std::uint16_t(0x80 + c.page_registers)));
    if (c.page_registers > 0) {
      machine->Out8(0x81, 0x05);
      EXPECT_EQ(machine->In8(0x81), c.pages_readable ? 0x05 : 0xFF);
    }
  }
}

// A program that speeds the system tick up gets its first interrupt one new period later, not
// when the old programming would have given it: CLI; channel 0 to mode 3, count 200; STI;
// MOV CX,4000h; LOOP $; CLI; channel 0 back to the full count; RETF.
TEST(TimerInterrupts, AFasterTickComesFromTheWriteOn) {
  const std::vector<std::uint8_t> code = {0xFA, 0xB0, 0x36, 0xE6, 0x43, 0xB0, 0xC8, 0xE6,
                                          0x40, 0xB0, 0x00, 0xE6, 0x40, 0xFB, 0xB9, 0x00,
                                          0x40, 0xE2, 0xFE, 0xFA, 0xB0, 0x36, 0xE6, 0x43,
                                          0xB0, 0x00, 0xE6, 0x40, 0xE6, 0x40, 0xCB};
  for (const char* name : {"ibm-5150", "386dx-33", "486dx2-66", "pentium-100"}) {
    const MachineProfile profile = Shipped(name);
    const auto machine = Boot(profile);
    const auto ticks = [&] { return machine->Read16({0x40, 0x6C}); };
    const std::uint16_t before = ticks();
    const std::uint64_t clocks = RunCode(*machine, code);
    const std::uint64_t periods = clocks * kPitHz / profile.processor.clock_hz / 200;
    EXPECT_GE(std::uint16_t(ticks() - before) + 1u, periods) << name;
  }
}

// Requests that come faster than the controller serves them (channel 1 at count 2 on a 1 MHz
// XT: one every 1.7 clocks, each cycle 5 long) must still leave the processor a bus cycle
// between transfers, as the 8237 does, on the bus interface unit's path and the table's.
TEST(DramRefreshDeathTest, RequestsFasterThanTheirCyclesLeaveTheProcessorABusCycle) {
  for (const Processor processor : {Processor::k8088, Processor::kV20, Processor::k80286}) {
    EXPECT_EXIT(
        {
          alarm(20);
          MachineProfile profile = DefaultProfile();
          profile.processor.model = processor;
          profile.processor.clock_hz = 1000000;
          const auto machine = Boot(profile);
          machine->Out8(0x43, 0x54);
          machine->Out8(0x41, 2);
          RunCode(*machine, kCopy);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << int(processor);
  }
}

}  // namespace
}  // namespace vx::pc
