// Clock counts: the pair the clock measurement divides by, bus and wait-state charges,
// effective-address clocks, and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cpu_harness.h"
#include "pc/cpu/cpu.h"

namespace vx::pc {
namespace {

using testing::Harness;

struct PairCase {
  Processor processor;
  std::uint64_t clocks;
};

// MOV AX,SI + DIV BX with SI = AAAAh, DX = 0, BX = 5555h.
TEST(Timing, ClockMeasurementPairCostsWhatEachClassIsCalibratedFor) {
  const PairCase cases[] = {
      {Processor::k8088, 147},   {Processor::k8086, 147},   {Processor::k80C88, 147},
      {Processor::k80C86, 147},  {Processor::k80188, 40},   {Processor::k80186, 40},
      {Processor::kV20, 30},     {Processor::kV30, 31},     {Processor::k80286, 24},
      {Processor::k80386SX, 25}, {Processor::k80386DX, 25}, {Processor::k80486SX, 25},
      {Processor::k80486DX, 25}, {Processor::kPentium, 26},
  };
  ASSERT_EQ(std::size(cases), std::size(testing::kAllModels));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.processor)));
    Harness h(c.processor);
    // In the measurement's unrolled loop: a pair after pairs, the queue refilled meanwhile.
    h.Code({0x8B, 0xC6, 0xF7, 0xF3, 0x8B, 0xC6, 0xF7, 0xF3, 0x8B, 0xC6, 0xF7, 0xF3, 0x8B, 0xC6,
            0xF7, 0xF3});
    h.state().set_si(0xAAAA);
    h.state().set_bx(0x5555);
    h.state().set_dx(0);
    h.StepUntil(8);
    EXPECT_EQ(h.CyclesUntil(12), c.clocks);
    EXPECT_EQ(h.state().ax(), 2);
    EXPECT_EQ(h.state().dx(), 0);
    EXPECT_EQ(h.CyclesUntil(16), c.clocks);  // the same again
  }
}

struct BusCase {
  const char* name;
  Processor processor;
  std::vector<std::uint8_t> code;
  std::uint64_t clocks;
};

TEST(Timing, WordAccessesOnAnEightBitBusTakeTwoBusCycles) {
  const BusCase cases[] = {
      {"8086 MOV AX,[mem]", Processor::k8086, {0xA1, 0x00, 0x20}, 10},
      {"8088 MOV AX,[mem]", Processor::k8088, {0xA1, 0x00, 0x20}, 14},
      {"8088 MOV AL,[mem]", Processor::k8088, {0xA0, 0x00, 0x20}, 10},
      {"8086 MOV AX,[odd]", Processor::k8086, {0xA1, 0x01, 0x20}, 14},
      {"8086 PUSH AX", Processor::k8086, {0x50}, 10},
      {"8088 PUSH AX", Processor::k8088, {0x50}, 15},
      {"V20 PUSH AX", Processor::kV20, {0x50}, 12},
      // The queue's room opened by INT's immediate lets a fetch start that the 8086 waits for.
      {"8088 INT 21h", Processor::k8088, {0xCD, 0x21}, 72},
      {"8086 INT 21h", Processor::k8086, {0xCD, 0x21}, 54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.processor);
    EXPECT_EQ(h.ClocksWithFullQueue(c.code), c.clocks);
  }
}

TEST(Timing, EffectiveAddressClocksOn8086ClassParts) {
  const struct {
    std::vector<std::uint8_t> code;
    std::uint64_t clocks;
  } cases[] = {
      {{0x8A, 0x07}, 8 + 5},        // MOV AL,[BX]
      {{0x8A, 0x00}, 8 + 7},        // [BX+SI]
      {{0x8A, 0x02}, 8 + 8},        // [BP+SI]
      {{0x8A, 0x47, 0x10}, 8 + 9},  // [BX+10h]
      // A fetch the displacement's bytes make room for holds the read back a clock.
      {{0x8A, 0x82, 0x00, 0x10}, 8 + 12 + 1},       // [BP+SI+1000h]
      {{0x8A, 0x06, 0x00, 0x10}, 8 + 6 + 1},        // [1000h]
      {{0x26, 0x8A, 0x06, 0x00, 0x10}, 8 + 6 + 2},  // ES:[1000h]
  };
  for (const auto& c : cases) {
    Harness h(Processor::k8086);
    EXPECT_EQ(h.ClocksWithFullQueue(c.code), c.clocks) << int(c.code[0]) << " " << int(c.code[1]);
  }
  // The 80286 has no such clocks.
  Harness at(Processor::k80286);
  at.Code({0x8A, 0x82, 0x00, 0x10});
  EXPECT_EQ(at.CyclesUntil(4), 5u);
}

TEST(Timing, WaitStatesAreChargedPerBusCycle) {
  const struct {
    const char* name;
    Processor processor;
    std::vector<std::uint8_t> code;  // ES = B800h
    std::uint64_t extra;
  } cases[] = {
      {"8088 byte", Processor::k8088, {0x26, 0xA0, 0x00, 0x00}, 3},
      {"8088 word", Processor::k8088, {0x26, 0xA1, 0x00, 0x00}, 6},
      {"8086 word", Processor::k8086, {0x26, 0xA1, 0x00, 0x00}, 3},
      {"8086 odd word", Processor::k8086, {0x26, 0xA1, 0x01, 0x00}, 6},
      {"80286 word", Processor::k80286, {0x26, 0xA3, 0x00, 0x00}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness plain(c.processor), slow(c.processor);
    slow.memory().MapVideo(0xB8000, 0x8000, 3);
    for (Harness* h : {&plain, &slow}) {
      h->state().sreg[kEs] = 0xB800;
      h->Place(testing::kCodeSegment, 0, c.code);
      h->cpu().Step();
    }
    EXPECT_EQ((slow.cpu().Now() - plain.cpu().Now()).count, c.extra);
  }
}

TEST(Timing, BusHoldsDelayMemoryAccessesButNotRegisterWork) {
  Harness plain(Processor::k8088), held(Processor::k8088);
  testing::PeriodicHold hold(72, 72, 5);
  held.cpu().SetBusHold(&hold);
  // 400 x LODSW, their code and their words fetched and read back to back: every hold is
  // granted and nearly every one delays the bus.
  std::vector<std::uint8_t> loads(400, 0xAD);
  loads.push_back(0xF4);
  for (Harness* h : {&plain, &held}) h->Place(testing::kCodeSegment, 0, loads);
  const auto memory_plain = plain.CyclesUntil(400);
  const auto memory_held = held.CyclesUntil(400);
  EXPECT_GE(memory_held, memory_plain + 3u * hold.granted);
  EXPECT_LE(memory_held, memory_plain + 6u * hold.granted);
  EXPECT_NEAR(hold.granted, int(memory_held / 72), 1);
  // 100 x (MOV AX,SI; DIV BX): no data cycle; the holds the code fetches meet are hidden by
  // the divisions, but for the first pair's bytes.
  std::vector<std::uint8_t> divide;
  for (int i = 0; i < 100; ++i) divide.insert(divide.end(), {0x8B, 0xC6, 0xF7, 0xF3});
  const int before = hold.granted;
  std::uint64_t register_clocks[2] = {};
  int index = 0;
  for (Harness* h : {&plain, &held}) {
    h->Place(testing::kCodeSegment, 0x200, divide);
    h->state().ip = 0x200;
    h->state().set_si(0xAAAA);
    h->state().set_bx(0x5555);
    register_clocks[index++] = h->CyclesUntil(std::uint16_t(0x200 + divide.size()));
  }
  EXPECT_LE(register_clocks[1] - register_clocks[0], 5u);
  EXPECT_GT(hold.granted, before);
}

TEST(Timing, AHoldDelaysTheBusCycleThatMeetsIt) {
  // MOV AX,[2000h]: its read waits for a hold requested before it and ending later; a hold
  // requested after the instruction costs it nothing, until the request moves earlier.
  Harness plain(Processor::k8086), held(Processor::k8086), moved(Processor::k8086);
  testing::PeriodicHold hold(0, 1'000'000, 30), late(1'000'000, 1'000'000, 30);
  held.cpu().SetBusHold(&hold);
  moved.cpu().SetBusHold(&late);
  for (Harness* h : {&plain, &held, &moved}) {
    h->Code({0xA1, 0x00, 0x20, 0xA1, 0x00, 0x20});
    h->cpu().Step();
  }
  EXPECT_EQ(hold.granted, 1);
  EXPECT_GT(held.cpu().Now(), plain.cpu().Now());
  EXPECT_LE(held.cpu().Now().count, plain.cpu().Now().count + 30);
  EXPECT_EQ(moved.cpu().Now(), plain.cpu().Now());
  EXPECT_EQ(late.granted, 0);
  late.MoveTo(moved.cpu().Now().count);
  moved.cpu().BusHoldChanged();
  moved.cpu().Step();
  plain.cpu().Step();
  EXPECT_EQ(late.granted, 1);
  EXPECT_GT(moved.cpu().Now(), plain.cpu().Now());
}

// A small program with loops, memory, string moves, I/O and interrupts.
void LoadWorkload(Harness& h) {
  h.SetVector(8, 0x3000, 0);
  h.Place(0x3000, 0, {0x43, 0xCF});  // INC BX; IRET
  h.Code({0xFB, 0xB9, 0x00, 0x02, 0xBE, 0x00, 0x01, 0xBF, 0x00, 0x40, 0xF3, 0xA5,
          0x8B, 0xC6, 0xF7, 0xF3, 0xE6, 0x40, 0xD1, 0xE0, 0xE2, 0xF4, 0xF4});
  h.state().set_bx(0x5555);
}

TEST(Timing, TheSameCodeFromTheSameStateTakesTheSameCycles) {
  for (Processor p : testing::kAllModels) {
    SCOPED_TRACE(std::string(NameOf(p)));
    Harness first(p), second(p);
    testing::PeriodicHold holds[2] = {{37, 37, 4}, {37, 37, 4}};
    std::uint64_t raise_at = 0;
    for (Harness* h : {&first, &second}) {
      LoadWorkload(*h);
      h->memory().MapVideo(0x4000 << 4, 0x2000, 1);
      h->cpu().SetBusHold(&holds[h == &first ? 0 : 1]);
      for (int slice = 0; slice < 40; ++slice) {
        h->cpu().Run(h->cpu().Now() + Cycles{1500});
        if (slice % 7 == 3) h->cpu().SetIntrLine(true);
      }
      raise_at = h->cpu().Now().count;
    }
    EXPECT_EQ(first.cpu().Now(), second.cpu().Now());
    EXPECT_EQ(first.cpu().instructions(), second.cpu().instructions());
    EXPECT_EQ(first.state().gpr, second.state().gpr);
    EXPECT_EQ(first.state().ip, second.state().ip);
    EXPECT_GT(raise_at, 0u);
  }
}

// Watching the bus changes nothing: with holds and wait states, the same workload observed
// takes the same clocks and grants the same holds as unobserved, and the observer sees the
// fetches and data cycles.
TEST(Timing, AnObserverChangesNoTiming) {
  struct Counting : BusCycleObserver {
    int cycles = 0;
    void OnBusCycle(BusCycleKind, std::uint64_t, std::uint32_t) override { ++cycles; }
    void OnCycleWithdrawn() override { --cycles; }
  };
  for (Processor p : {Processor::k8088, Processor::k8086, Processor::kV20, Processor::k80186}) {
    SCOPED_TRACE(std::string(NameOf(p)));
    Harness plain(p), watched(p);
    testing::PeriodicHold holds[2] = {{37, 37, 4}, {37, 37, 4}};
    Counting counting;
    watched.cpu().SetBusObserver(&counting);
    for (Harness* h : {&plain, &watched}) {
      LoadWorkload(*h);
      h->memory().MapVideo(0x4000 << 4, 0x2000, 1);
      h->cpu().SetBusHold(&holds[h == &plain ? 0 : 1]);
      for (int slice = 0; slice < 20; ++slice) h->cpu().Run(h->cpu().Now() + Cycles{1500});
    }
    EXPECT_EQ(plain.cpu().Now(), watched.cpu().Now());
    EXPECT_EQ(plain.cpu().instructions(), watched.cpu().instructions());
    EXPECT_EQ(holds[0].granted, holds[1].granted);
    EXPECT_GT(holds[0].granted, 100);
    EXPECT_GT(counting.cycles, 1000);
  }
}

// On the table-timed parts the queue paces the table: what a jump empties, and what short
// instructions take faster than an 8-bit bus brings them, is waited for.
struct PacingCase {
  Processor processor;
  std::uint64_t nops_full, nops_after_jump, incs_after_multiply, incs_alone;
};

TEST(Timing, TheQueuePacesTableTimedParts) {
  const PacingCase cases[] = {
      // An 8-bit bus brings a byte in four clocks: the NOPs after the jump and the INCs once the
      // queue is drained wait for every byte.
      {Processor::k80188, 24, 32, 24, 32},
      {Processor::kV20, 24, 32, 23, 32},
      // A 16-bit bus keeps up; the jump's table clocks cover the refill.
      {Processor::k80186, 24, 24, 24, 24},
      {Processor::kV30, 24, 24, 16, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.processor)));
    // Eight NOPs behind a full queue, and behind a taken jump that flushed it.
    Harness full(c.processor);
    full.Code({0xD4, 0x0A, 0xD4, 0x0A, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xF4});
    full.StepUntil(4);
    Harness jumped(c.processor);
    jumped.Code(
        {0xD4, 0x0A, 0xD4, 0x0A, 0xEB, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xF4});
    jumped.StepUntil(6);
    // Eight INC AX after a MUL that gives the queue time, and eight after eight.
    Harness multiplied(c.processor);
    multiplied.Code({0xF7, 0xE3, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xF4});
    multiplied.StepUntil(2);
    Harness alone(c.processor);
    alone.Code({0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
                0x40, 0x40, 0xF4});
    alone.StepUntil(8);
    EXPECT_EQ(full.CyclesUntil(12), c.nops_full);
    EXPECT_EQ(jumped.CyclesUntil(14), c.nops_after_jump);
    EXPECT_EQ(multiplied.CyclesUntil(10), c.incs_after_multiply);
    EXPECT_EQ(alone.CyclesUntil(16), c.incs_alone);
  }
}

// How far ahead each part fetches: after a jump and two long instructions, the code bytes
// fetched beyond the next instruction. The 80186 starts a fetch only with three bytes free,
// so its six-byte queue stops at four or five; the others fill theirs.
TEST(Timing, EachPartFetchesAheadAsItsQueueAllows) {
  struct Fetches : BusCycleObserver {
    std::uint32_t highest = 0;
    void OnBusCycle(BusCycleKind kind, std::uint64_t, std::uint32_t linear) override {
      if (kind == BusCycleKind::kCode) highest = std::max(highest, linear);
    }
    void OnCycleWithdrawn() override {}
  };
  const struct {
    Processor processor;
    std::uint32_t ahead;
  } cases[] = {
      {Processor::k8088, 4}, {Processor::k80188, 4}, {Processor::kV20, 4},
      {Processor::k8086, 6}, {Processor::kV30, 6},   {Processor::k80186, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.processor)));
    Harness h(c.processor);
    Fetches fetches;
    h.cpu().SetBusObserver(&fetches);
    // JMP SHORT +0; AAM; AAM; then NOPs.
    h.Code({0xEB, 0x00, 0xD4, 0x0A, 0xD4, 0x0A, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
    h.StepUntil(6);
    const std::uint32_t next = (std::uint32_t{testing::kCodeSegment} << 4) + 6;
    const std::uint32_t fetch_bytes = h.cpu().model().bus_bits / 8u;  // the targets are even
    EXPECT_EQ(fetches.highest + fetch_bytes - next, c.ahead);
  }
}

}  // namespace
}  // namespace vx::pc
