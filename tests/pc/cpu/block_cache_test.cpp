// Runs keep decoded blocks between them: code changed by any path outside the processor must
// run as changed, data written beside code must not disturb it, and more blocks than the
// cache holds must run as stepping runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "cpu_harness.h"
#include "pc/cpu/cpu.h"

namespace vx::pc {
namespace {

using testing::Harness;
using testing::kCodeSegment;

constexpr std::uint32_t kCode = std::uint32_t{kCodeSegment} << 4;

struct ChangeCase {
  const char* name;
  std::function<void(Harness&)> change;
  bool changes_code;
};

// INC AX; NOP; JMP back to the INC: a loop the cache keeps. A change turns INC AX into INC BX.
TEST(BlockCache, CodeChangedOutsideTheProcessorRunsAsChanged) {
  const ChangeCase cases[] = {
      {"a device's write", [](Harness& h) { h.memory().Write8(kCode, 0x43); }, true},
      {"a loader's copy",
       [](Harness& h) {
         const std::uint8_t inc_bx = 0x43;
         h.memory().WriteBlock(kCode, {&inc_bx, 1});
       },
       true},
      {"a native service's poke", [](Harness& h) { h.cpu().PokeByte(kCodeSegment, 0, 0x43); },
       true},
      {"a ROM mapped over it",
       [](Harness& h) {
         const std::uint8_t rom[] = {0x43, 0x90, 0xEB, 0xFC};
         h.memory().MapRom(kCode, rom);
       },
       true},
      {"data just past the loop", [](Harness& h) { h.memory().Write8(kCode + 4, 0x43); }, false},
      {"data on the same page", [](Harness& h) { h.memory().Write16(kCode + 0x200, 0x4343); },
       false},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(Processor::k8088);
    h.Code({0x40, 0x90, 0xEB, 0xFC});
    h.cpu().Run(Cycles{2000});
    const std::uint16_t ax = h.state().ax();
    ASSERT_GT(ax, 0);
    c.change(h);
    // Changed between instructions: the loop was at one of its three.
    h.cpu().Run(h.cpu().Now() + Cycles{2000});
    if (c.changes_code) {
      EXPECT_LE(h.state().ax(), ax + 1);
      EXPECT_GT(h.state().bx(), 0);
    } else {
      EXPECT_GT(h.state().ax(), ax + 10);
      EXPECT_EQ(h.state().bx(), 0);
    }
  }
}

// Thousands of one-instruction blocks (INC AX; JMP to the next), then INC BX and back: more
// than the cache holds, so it is emptied and refilled on every round.
TEST(BlockCache, MoreBlocksThanItHoldsRunAsSteppingRunsThem) {
  std::vector<std::uint8_t> code;
  constexpr int kBlocks = 5000;
  for (int i = 0; i < kBlocks; ++i) code.insert(code.end(), {0x40, 0xEB, 0x00});
  code.push_back(0x43);
  const int back = -int(code.size()) - 3;
  code.insert(code.end(), {0xE9, std::uint8_t(back), std::uint8_t(back >> 8)});
  Harness run(Processor::k80286), step(Processor::k80286);
  run.Place(kCodeSegment, 0, code);
  step.Place(kCodeSegment, 0, code);
  constexpr std::uint64_t kLimit = 400'000;
  for (std::uint64_t until = 30'000; until <= kLimit; until += 30'000) {
    run.cpu().Run(Cycles{until});
  }
  while (step.cpu().Now().count < run.cpu().Now().count) step.cpu().Step();
  EXPECT_GE(run.state().bx(), 2);
  EXPECT_EQ(run.cpu().Now().count, step.cpu().Now().count);
  EXPECT_EQ(run.cpu().instructions(), step.cpu().instructions());
  EXPECT_EQ(run.state().gpr, step.state().gpr);
  EXPECT_EQ(run.state().ip, step.state().ip);
}

}  // namespace
}  // namespace vx::pc
