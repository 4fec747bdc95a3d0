// Repeated string instructions are done many iterations at a time: the bytes, the registers,
// the flags and the clocks must be what the same accesses one at a time give, with wait
// states, bus holds, odd and page-crossing addresses, either direction, a destination that
// overlaps the source, and compares that end the repetition anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cpu_harness.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/timing.h"

namespace vx::pc {
namespace {

using testing::Harness;

struct BulkCase {
  const char* name;
  Processor processor;
  std::uint8_t opcode;  // A4 MOVSB, A5 MOVSW, AA STOSB, AB STOSW
  bool down;
  std::uint16_t si, di, count;
  std::uint64_t hold_period;  // another master holds the bus 5 clocks this often; 0: never
  std::uint8_t wait_states;   // on the destination's 64 KB
  std::uint8_t rep = 0xF3;
  // CMPS and SCAS: the iterations before the one whose operands end the repetition.
  std::uint16_t ends_after = 0xFFFF;
  std::uint16_t rom_at = 0;  // a page of ROM at this offset (0: none), writes to it ignored
  std::uint8_t rom_wait_states = 0;
};

constexpr std::uint16_t kDataSegment = 0x3000;

struct Result {
  std::uint64_t first_stop = 0;  // the clock where the run with `first_limit` ended
  std::uint64_t cycles = 0;
  CpuState state;
  std::vector<std::uint8_t> data;
};

// The string instruction with CX = count, as one REP or as `count` single instructions: a
// first run to `first_limit` if given, then runs of `slice` cycles, whose ends go to `stops`.
Result RunCase(const BulkCase& c, bool repeated, std::uint64_t slice,
               std::vector<std::uint64_t>* stops = nullptr, std::uint64_t first_limit = 0) {
  Harness h(c.processor);
  testing::PeriodicHold hold(c.hold_period, c.hold_period, 5);
  if (c.hold_period != 0) h.cpu().SetBusHold(&hold);
  h.memory().SetWaitStates(std::uint32_t{kDataSegment} << 4, 0x10000, c.wait_states);
  for (std::uint32_t i = 0; i < 0x10000; ++i) {
    h.memory().Write8((std::uint32_t{kDataSegment} << 4) + i, std::uint8_t(i * 7 + (i >> 8)));
  }
  if (c.rom_at != 0) {
    const std::vector<std::uint8_t> rom(Memory::kPageSize, 0xC3);
    h.memory().MapRom((std::uint32_t{kDataSegment} << 4) + c.rom_at, rom);
    h.memory().SetWaitStates((std::uint32_t{kDataSegment} << 4) + c.rom_at, Memory::kPageSize,
                             c.rom_wait_states);
  }
  const unsigned size = 1 + (c.opcode & 1);
  const std::uint32_t data = std::uint32_t{kDataSegment} << 4;
  const bool cmps = (c.opcode & 0xFE) == 0xA6, scas = (c.opcode & 0xFE) == 0xAE;
  for (std::uint32_t i = 0; (cmps || scas) && i <= std::min<std::uint32_t>(c.ends_after, c.count);
       ++i) {
    // Equal operands where REPE goes on, different ones where REPNE does; the reverse at the end.
    const bool equal = (i < c.ends_after) == (c.rep == 0xF3);
    const std::uint16_t step = std::uint16_t(c.down ? -int(i * size) : int(i * size));
    for (unsigned byte = 0; byte < size; ++byte) {
      const std::uint32_t at = data + std::uint16_t(c.di + step + byte);
      const std::uint8_t wanted = cmps ? h.memory().Read8(data + std::uint16_t(c.si + step + byte))
                                       : std::uint8_t(0xA55A >> (8 * byte));
      h.memory().Write8(at, equal ? wanted : std::uint8_t(wanted ^ (byte == size - 1 ? 0x80 : 0)));
    }
  }
  std::vector<std::uint8_t> code;
  if (repeated) {
    code = {c.rep, c.opcode};
  } else {
    code.assign(c.count, c.opcode);
  }
  code.push_back(0xF4);
  h.Place(testing::kCodeSegment, 0, code);
  auto& s = h.state();
  s.sreg[kDs] = s.sreg[kEs] = kDataSegment;
  s.set_si(c.si);
  s.set_di(c.di);
  s.set_cx(repeated ? c.count : 0);
  s.set_ax(0xA55A);
  if (c.down) s.flags |= kDirectionFlag;
  Result result;
  if (first_limit != 0) h.cpu().Run(Cycles{first_limit});
  result.first_stop = h.cpu().Now().count;
  while (!h.cpu().halted() && h.cpu().Now().count < 10'000'000) {
    h.cpu().Run(h.cpu().Now() + Cycles{slice});
    if (stops != nullptr) stops->push_back(h.cpu().Now().count);
  }
  result.cycles = h.cpu().Now().count;
  result.state = s;
  for (std::uint32_t i = 0; i < 0x10000; ++i) {
    result.data.push_back(h.memory().Read8((std::uint32_t{kDataSegment} << 4) + i));
  }
  return result;
}

TEST(StringsInBulk, GiveWhatTheSingleAccessesGive) {
  const BulkCase cases[] = {
      {"8088 MOVSW across pages", Processor::k8088, 0xA5, false, 0x1000, 0x23FE, 700, 72, 0},
      {"8088 MOVSB overlapping by one", Processor::k8088, 0xA4, false, 0x1000, 0x1001, 900, 72, 1},
      {"8086 MOVSW odd destination", Processor::k8086, 0xA5, false, 0x1000, 0x2001, 600, 0, 0},
      {"8086 MOVSW down, odd, waits", Processor::k8086, 0xA5, true, 0x5000, 0x6FFF, 800, 100, 2},
      {"8088 STOSB down to offset 0", Processor::k8088, 0xAA, true, 0, 0x0200, 0x201, 72, 0},
      {"8086 STOSW up to the segment's end", Processor::k8086, 0xAB, false, 0, 0xFF00, 0x80, 0, 1},
      {"80286 MOVSB overlapping backwards", Processor::k80286, 0xA4, true, 0x4400, 0x4401, 1500, 0,
       1},
      {"V30 STOSW odd", Processor::kV30, 0xAB, false, 0, 0x3333, 1000, 31, 0},
      {"8088 MOVSW over a page of ROM", Processor::k8088, 0xA5, false, 0x1000, 0x2200, 1500, 72, 0,
       0xF3, 0xFFFF, 0x2800, 0},
      {"8086 STOSB down over a page of ROM", Processor::k8086, 0xAA, true, 0, 0x5100, 0x1800, 0, 1,
       0xF3, 0xFFFF, 0x4800, 1},
      {"8088 STOSW over a slower page of ROM", Processor::k8088, 0xAB, false, 0, 0x2000, 0x1000, 72,
       0, 0xF3, 0xFFFF, 0x2800, 2},
  };
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TimingTable& t = TimingFor(ModelOf(c.processor));
    const bool movs = c.opcode <= 0xA5;
    const Result whole = RunCase(c, true, 10'000'000);
    const Result single = RunCase(c, false, 10'000'000);
    EXPECT_EQ(whole.data, single.data);
    EXPECT_EQ(whole.state.si(), single.state.si());
    EXPECT_EQ(whole.state.di(), single.state.di());
    EXPECT_EQ(whole.state.cx(), 0);
    // The same accesses cost the same: only the instruction's own clocks differ (holds meet
    // other accesses when the clocks differ; the one-cycle slices below go the single way).
    // Under table timing only: the 8086 family's single instructions also wait for their code.
    const std::uint64_t own_rep =
        t.rep_setup + std::uint64_t(c.count) * (movs ? t.rep_movs : t.rep_stos);
    const std::uint64_t own_single = std::uint64_t(c.count) * (movs ? t.movs : t.stos);
    if (c.hold_period == 0 && ModelOf(c.processor).family != CpuFamily::k8086) {
      EXPECT_EQ(whole.cycles - own_rep, single.cycles - own_single);
    }
    // A run ends at the first iteration that reaches its limit: one-cycle slices stop after
    // every iteration, and a run with any limit stops where the first of those reaches it.
    std::vector<std::uint64_t> boundaries;
    RunCase(c, true, 1, &boundaries);
    for (std::uint64_t limit : {whole.cycles / 3, whole.cycles / 2 + 1, whole.cycles - 40}) {
      const Result stopped = RunCase(c, true, 10'000'000, nullptr, limit);
      EXPECT_EQ(stopped.first_stop, *std::lower_bound(boundaries.begin(), boundaries.end(), limit))
          << "limit " << limit;
    }
    // Cut into short runs, it ends exactly as one run does.
    for (std::uint64_t slice : {1, 7, 97}) {
      const Result sliced = RunCase(c, true, slice);
      EXPECT_EQ(sliced.cycles, whole.cycles) << "slice " << slice;
      EXPECT_EQ(sliced.data, whole.data) << "slice " << slice;
      EXPECT_EQ(sliced.state.di(), whole.state.di()) << "slice " << slice;
    }
  }
}

TEST(StringsInBulk, ComparesAndLoadsGiveWhatOneIterationAtATimeGives) {
  const BulkCase cases[] = {
      {"8088 REPE CMPSB ends in the second page", Processor::k8088, 0xA6, false, 0x1000, 0x23F0,
       257, 72, 0, 0xF3, 100},
      {"8088 REPE CMPSB runs out", Processor::k8088, 0xA6, false, 0x1000, 0x2000, 257, 72, 1},
      {"8086 REPNE CMPSW odd, ends at once", Processor::k8086, 0xA7, false, 0x1001, 0x3001, 300, 0,
       0, 0xF2, 0},
      {"8086 REPE CMPSW down, waits", Processor::k8086, 0xA7, true, 0x5000, 0x6FFF, 800, 100, 2,
       0xF3, 700},
      {"8088 REPNE SCASB finds the byte", Processor::k8088, 0xAE, false, 0, 0x1200, 0x201, 72, 0,
       0xF2, 0x155},
      {"8088 REPE SCASW down to offset 0", Processor::k8088, 0xAF, true, 0, 0x0200, 0x101, 72, 1,
       0xF3, 0x101},
      {"80286 REPNE SCASW odd, runs out", Processor::k80286, 0xAF, false, 0, 0x3333, 1000, 0, 1,
       0xF2},
      {"8086 REPE SCASB up, ends mid-word", Processor::k8086, 0xAE, false, 0, 0x2003, 0x300, 0, 0,
       0xF3, 0x1F3},
      {"80486 REPE CMPSW up, odd, ends in the last", Processor::k80486DX, 0xA7, false, 0x0FFF,
       0x4001, 0x180, 0, 0, 0xF3, 0x17F},
      {"8088 REP LODSW across pages", Processor::k8088, 0xAD, false, 0x13F0, 0, 600, 72, 1},
      {"V30 REP LODSB down", Processor::kV30, 0xAC, true, 0x2345, 0, 0x500, 31, 0},
  };
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result whole = RunCase(c, true, 10'000'000);
    // Runs of one cycle stop after every iteration, so each goes the single way.
    std::vector<std::uint64_t> boundaries;
    const Result single = RunCase(c, true, 1, &boundaries);
    EXPECT_EQ(whole.cycles, single.cycles);
    EXPECT_EQ(whole.state.gpr, single.state.gpr);
    EXPECT_EQ(whole.state.flags, single.state.flags);
    EXPECT_EQ(whole.state.ip, single.state.ip);
    if (c.ends_after < c.count) {
      EXPECT_EQ(whole.state.cx(), c.count - c.ends_after - 1);
    } else {
      EXPECT_EQ(whole.state.cx(), 0);
    }
    for (std::uint64_t limit : {whole.cycles / 3, whole.cycles / 2 + 1, whole.cycles - 40}) {
      const Result stopped = RunCase(c, true, 10'000'000, nullptr, limit);
      EXPECT_EQ(stopped.first_stop, *std::lower_bound(boundaries.begin(), boundaries.end(), limit))
          << "limit " << limit;
      EXPECT_EQ(stopped.state.gpr, whole.state.gpr) << "limit " << limit;
      EXPECT_EQ(stopped.cycles, whole.cycles) << "limit " << limit;
    }
  }
}

}  // namespace
}  // namespace vx::pc
