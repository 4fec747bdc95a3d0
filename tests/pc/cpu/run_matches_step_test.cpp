// Running many instructions at once (Run) must end exactly where stepping them one at a time
// ends, and a run split at any points must end where one whole run ends: same registers,
// flags, memory, clock and instruction count. Random programs whose memory operands and
// string instructions often land in their own code, so stores rewrite instructions just
// ahead, inside the prefetch queue and beyond it, and a repeated MOVS or STOS may overwrite
// itself; some of them run across the end of their segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "cpu_harness.h"
#include "pc/cpu/cpu.h"

namespace vx::pc {
namespace {

using testing::Harness;
using testing::kAllModels;

// Instructions that neither jump nor fault, with ModR/M operands near offset 0.
std::vector<std::uint8_t> RandomProgram(std::mt19937& random) {
  std::vector<std::uint8_t> code;
  auto byte = [&](unsigned bound) { return std::uint8_t(random() % bound); };
  auto modrm = [&] {
    const std::uint8_t value = byte(256);
    code.push_back(value);
    const unsigned mod = value >> 6, rm = value & 7;
    if (mod == 1) code.push_back(byte(0x40));
    if (mod == 2 || (mod == 0 && rm == 6)) {
      code.push_back(byte(0x60));
      code.push_back(0);
    }
  };
  const int count = 20 + int(random() % 60);
  for (int i = 0; i < count; ++i) {
    switch (random() % 14) {
      case 0:  // ALU r/m, reg and reg, r/m
      case 1:
        code.push_back(std::uint8_t((random() % 8) * 8 + random() % 4));
        modrm();
        break;
      case 2:  // MOV in all four directions
      case 3:
        code.push_back(std::uint8_t(0x88 + random() % 4));
        modrm();
        break;
      case 4:  // group 1 with an immediate
      {
        const std::uint8_t op = std::uint8_t(0x80 + random() % 4);
        code.push_back(op);
        modrm();
        code.push_back(byte(256));
        if (op == 0x81) code.push_back(byte(256));
        break;
      }
      case 5:  // MOV BYTE r/m, imm8 (the usual way to patch code)
        code.push_back(0xC6);
        code.push_back(std::uint8_t(byte(4) << 6 | byte(8)));
        if ((code.back() >> 6) == 1) code.push_back(byte(0x40));
        if ((code.back() >> 6) == 2 || (code.back() & 0xC7) == 6) {
          code.push_back(byte(0x60));
          code.push_back(0);
        }
        code.push_back(std::uint8_t(0x40 + random() % 16));  // an INC or DEC when run
        break;
      case 6:  // INC, DEC, PUSH, POP registers other than SP
      {
        const std::uint8_t op = std::uint8_t(0x40 + random() % 32);
        if ((op & 7) != 4) code.push_back(op);
        break;
      }
      case 7:  // shifts by one
        code.push_back(std::uint8_t(0xD0 + random() % 2));
        modrm();
        break;
      case 8:  // MOV reg, imm: keep the pointers near the code
        code.push_back(std::uint8_t(0xB8 + random() % 8));
        code.push_back(byte(0x80));
        code.push_back(0);
        break;
      case 9:  // segment override on a move or an ALU operation
      {
        static constexpr std::uint8_t kOverrides[] = {0x26, 0x2E, 0x36, 0x3E};
        code.push_back(kOverrides[random() % 4]);
        code.push_back(random() % 2 ? std::uint8_t(0x88 + random() % 4)
                                    : std::uint8_t((random() % 8) * 8 + random() % 4));
        modrm();
        break;
      }
      case 10:  // CBW, CWD, XCHG AX, NOP, LAHF, SAHF, flag operations
      {
        static constexpr std::uint8_t kSingles[] = {0x98, 0x99, 0x91, 0x93, 0x96, 0x90,
                                                    0x9F, 0x9E, 0xF5, 0xF8, 0xF9};
        code.push_back(kSingles[random() % std::size(kSingles)]);
        break;
      }
      case 11: {  // a string instruction, mostly repeated a few times, often over the code
        static constexpr std::uint8_t kStrings[] = {0xA4, 0xA5, 0xAA, 0xAB, 0xAC, 0xA6, 0xAE};
        code.insert(code.end(), {0xB9, std::uint8_t(1 + random() % 40), 0x00});
        if (random() % 4 == 0) code.push_back(0x2E);                        // CS: on the source
        if (random() % 4 != 0) code.push_back(random() % 2 ? 0xF3 : 0xF2);  // else just once
        code.push_back(kStrings[random() % std::size(kStrings)]);
        break;
      }
      case 12:  // a short counted loop: MOV CX,n; INC AX; LOOP back
        code.insert(code.end(), {0xB9, std::uint8_t(1 + random() % 8), 0x00, 0x40, 0xE2, 0xFD});
        break;
      default:  // a short forward jump, taken or not
        code.push_back(std::uint8_t(0x70 + random() % 16));
        code.push_back(byte(4));
        break;
    }
  }
  code.push_back(0xF4);  // HLT (interrupts are off: the end)
  code.insert(code.end(), 0x60, 0xF4);
  return code;
}

struct Outcome {
  bool halted = false;
  CpuState state;
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
  std::vector<std::uint8_t> code;
  int holds = 0;
};

// Code at `origin` in its segment; from near the end it wraps to offset 0 within the segment.
std::uint32_t CodeLinear(std::uint16_t origin, std::size_t index) {
  return (std::uint32_t{testing::kCodeSegment} << 4) + std::uint16_t(origin + index);
}

// `holds`: another bus master takes the bus for 5 clocks every 72.
Outcome RunProgram(Processor processor, const std::vector<std::uint8_t>& program,
                   std::uint16_t origin, bool stepped, bool holds = false) {
  Harness h(processor);
  testing::PeriodicHold hold(40, 72, 5);
  if (holds) h.cpu().SetBusHold(&hold);
  for (std::size_t i = 0; i < program.size(); ++i) {
    h.memory().Write8(CodeLinear(origin, i), program[i]);
  }
  auto& s = h.state();
  s.ip = origin;
  s.set_bx(0x10);
  s.set_si(0x20);
  s.set_di(0x08);
  s.set_bp(0x30);
  constexpr std::uint64_t kLimit = 200'000;
  if (stepped) {
    while (!h.cpu().halted() && h.cpu().Now().count < kLimit) h.cpu().Step();
  } else {
    while (!h.cpu().halted() && h.cpu().Now().count < kLimit) {
      h.cpu().Run(Cycles{kLimit});
    }
  }
  Outcome outcome;
  outcome.halted = h.cpu().halted();
  outcome.state = s;
  outcome.cycles = h.cpu().Now().count;
  outcome.holds = hold.granted;
  outcome.instructions = h.cpu().instructions();
  for (std::size_t i = 0; i < program.size(); ++i) {
    outcome.code.push_back(h.memory().Read8(CodeLinear(origin, i)));
  }
  return outcome;
}

void ExpectSameEnd(const Outcome& actual, const Outcome& expected) {
  EXPECT_EQ(actual.cycles, expected.cycles);
  EXPECT_EQ(actual.instructions, expected.instructions);
  EXPECT_EQ(actual.state.gpr, expected.state.gpr);
  EXPECT_EQ(actual.state.sreg, expected.state.sreg);
  EXPECT_EQ(actual.state.ip, expected.state.ip);
  EXPECT_EQ(actual.state.flags, expected.state.flags);
  EXPECT_EQ(actual.code, expected.code);
  EXPECT_EQ(actual.holds, expected.holds);
}

class RunMatchesStep : public ::testing::TestWithParam<Processor> {};

INSTANTIATE_TEST_SUITE_P(Models, RunMatchesStep, ::testing::ValuesIn(kAllModels),
                         [](const auto& param_info) {
                           return "Model" + std::string(NameOf(param_info.param));
                         });

TEST_P(RunMatchesStep, RandomSelfModifyingPrograms) {
  std::mt19937 random(0x5EED + unsigned(GetParam()));
  int compared = 0;
  for (int program_number = 0; program_number < 300; ++program_number) {
    const auto program = RandomProgram(random);
    // Every fourth program starts just before the end of its segment.
    const std::uint16_t origin = program_number % 4 == 3 ? 0xFFA0 : 0;
    const Outcome stepped = RunProgram(GetParam(), program, origin, true);
    const Outcome run = RunProgram(GetParam(), program, origin, false);
    SCOPED_TRACE("program " + std::to_string(program_number));
    ASSERT_EQ(run.halted, stepped.halted);
    if (!stepped.halted) continue;  // rewritten into a loop: the cut-off point may differ
    ++compared;
    ExpectSameEnd(run, stepped);
    if (::testing::Test::HasFailure()) return;
  }
  // Most programs end at their HLT; otherwise this compares nothing.
  EXPECT_GT(compared, 150);
}

TEST_P(RunMatchesStep, RandomProgramsUnderBusHolds) {
  std::mt19937 random(0xB05 + unsigned(GetParam()));
  int held = 0;
  for (int program_number = 0; program_number < 100; ++program_number) {
    const auto program = RandomProgram(random);
    const Outcome stepped = RunProgram(GetParam(), program, 0, true, true);
    const Outcome run = RunProgram(GetParam(), program, 0, false, true);
    SCOPED_TRACE("program " + std::to_string(program_number));
    ASSERT_EQ(run.halted, stepped.halted);
    if (!stepped.halted) continue;
    ExpectSameEnd(run, stepped);
    if (::testing::Test::HasFailure()) return;
    held += stepped.holds;
  }
  EXPECT_GT(held, 100);
}

// Holds requested every whole + part/denominator clocks, granted `per_run` at a time by the
// processor itself (BusHold::Run) as DRAM refresh hands them, the rest through GrantHold
// (those may last otherwise, so that a run taken past its end shows). With `every`, the holds
// come in pages as DMA transfers do, each page's first a clock longer, and the run goes on
// across pages.
class AlikeHolds : public BusHold {
 public:
  AlikeHolds(std::uint64_t whole, std::uint64_t part, std::uint64_t denominator,
             std::uint32_t per_run = 6, std::uint32_t granted_clocks = kClocks,
             std::uint32_t every = 0)
      : whole_(whole),
        part_(part),
        denominator_(denominator),
        per_run_(per_run),
        granted_clocks_(granted_clocks),
        every_(every) {
    Hand();
  }
  Cycles NextHoldRequest() override {
    Settle();
    Hand();
    return Cycles{next_};
  }
  Cycles GrantHold(Cycles at) override {
    Settle();
    const std::uint32_t clocks =
        every_ == 0 ? granted_clocks_ : kClocks + (granted % every_ == 0 ? 1 : 0);
    ++granted;
    Step();
    Hand();
    return Cycles{at.count + clocks};
  }
  int Granted() {
    Settle();
    Hand();
    return granted;
  }

 private:
  static constexpr std::uint32_t kClocks = 5;
  void Step() {
    carried_ += part_;
    next_ += whole_;
    if (carried_ >= denominator_) {
      carried_ -= denominator_;
      ++next_;
    }
  }
  void Settle() {
    if (run.granted == 0) return;
    granted += int(run.granted);
    run.granted = 0;
    next_ = run.next;
    carried_ = run.carried;
  }
  void Hand() {
    run.left = per_run_;
    run.after = 0;
    if (every_ != 0) {
      const std::uint32_t to_page = (every_ - std::uint32_t(granted) % every_) % every_;
      run.left = std::min(per_run_, to_page);
      run.after = per_run_ - run.left;
      run.every = every_;
    }
    run.clocks = kClocks;
    run.next = next_;
    run.whole = whole_;
    run.part = part_;
    run.carried = carried_;
    run.denominator = denominator_;
  }
  int granted = 0;
  std::uint64_t next_ = 40, carried_ = 0;
  const std::uint64_t whole_, part_, denominator_;
  const std::uint32_t per_run_;
  const std::uint32_t granted_clocks_;  // of the holds granted through GrantHold
  const std::uint32_t every_;
};

constexpr std::uint16_t kSubroutine = 0x400;

// A random program after instructions whose clocks depend on their operands or that leave
// the straight line: shifts by CL, multiplications, AAM, calls, software interrupts, port
// accesses, POPF.
std::vector<std::uint8_t> RandomProgramWithControl(std::mt19937& random) {
  std::vector<std::uint8_t> code;
  const int count = 4 + int(random() % 12);
  for (int i = 0; i < count; ++i) {
    switch (random() % 9) {
      case 0:
        code.insert(code.end(), {0xB1, std::uint8_t(random() % 9), 0xD3, 0xE0});  // SHL AX, CL
        break;
      case 1:
        code.insert(code.end(), {0xF6, 0xE3});  // MUL BL
        break;
      case 2:
        code.insert(code.end(), {0xF7, 0xE3});  // MUL BX
        break;
      case 3:
        code.insert(code.end(), {0xD4, 0x0A});  // AAM
        break;
      case 4: {  // CALL the RET
        const std::uint16_t rel = std::uint16_t(kSubroutine - (code.size() + 3));
        code.insert(code.end(), {0xE8, std::uint8_t(rel), std::uint8_t(rel >> 8)});
        break;
      }
      case 5:
        code.insert(code.end(), {0xCD, 0x60});  // INT 60h: IRET
        break;
      case 6:
        code.insert(code.end(), {0xE6, 0x80});  // OUT 80h, AL
        break;
      case 7:
        code.insert(code.end(), {0x9C, 0x9D});  // PUSHF; POPF
        break;
      default:
        code.insert(code.end(), {0xBB, std::uint8_t(random()), 0x00});  // MOV BX, imm
        break;
    }
  }
  const auto rest = RandomProgram(random);
  code.insert(code.end(), rest.begin(), rest.end());
  return code;
}

struct TimedRuns {
  std::vector<Outcome> ends;
  TimingMemoCounts memo;
};

// The programs run one after another, again and again, in one processor (so that its blocks'
// timing is remembered), each time from its first bytes and registers, the clock going on.
TimedRuns RunRepeatedly(Processor processor, const std::vector<std::vector<std::uint8_t>>& programs,
                        AlikeHolds holds, TimingMemoMode mode) {
  Harness h(processor);
  h.cpu().SetTimingMemo(mode);
  h.cpu().SetBusHold(&holds);
  TimedRuns runs;
  for (std::size_t repeat = 0; repeat < 4; ++repeat) {
    const std::vector<std::uint8_t>& program = programs[repeat % programs.size()];
    for (std::size_t i = 0; i < program.size(); ++i) {
      h.memory().Write8(CodeLinear(0, i), program[i]);
    }
    h.Code({0xC3, 0xCF}, kSubroutine);  // RET; IRET
    h.SetVector(0x60, testing::kCodeSegment, kSubroutine + 1);
    h.cpu().ClearHidden();
    auto& s = h.state();
    s = CpuState{};
    s.sreg = {testing::kCodeSegment,
              testing::kCodeSegment,
              testing::kStackSegment,
              testing::kCodeSegment,
              0,
              0};
    s.set_sp(0xFFF0);
    s.set_bx(0x10);
    s.set_si(0x20);
    s.set_di(0x08);
    s.set_bp(0x30);
    const std::uint64_t limit = h.cpu().Now().count + 200'000;
    while (!h.cpu().halted() && h.cpu().Now().count < limit) h.cpu().Run(Cycles{limit});
    Outcome outcome;
    outcome.halted = h.cpu().halted();
    outcome.state = s;
    outcome.cycles = h.cpu().Now().count;
    outcome.holds = holds.Granted();
    outcome.instructions = h.cpu().instructions();
    for (std::size_t i = 0; i < program.size(); ++i) {
      outcome.code.push_back(h.memory().Read8(CodeLinear(0, i)));
    }
    runs.ends.push_back(outcome);
  }
  runs.memo = h.cpu().timing_memo_counts();
  return runs;
}

// Remembered block timing ends where timing each step ends, under holds that come every 72
// clocks, slightly less often (as the PC's DRAM refresh does) and at a third of a clock's
// drift; and every remembered end taken again from the same start with the same events
// matches the one timed.
TEST_P(RunMatchesStep, RememberedBlockTimingMatchesTimingEachStep) {
  struct Rate {
    std::uint64_t whole, part, denominator;
  };
  static constexpr Rate kRates[] = {{72, 0, 1}, {71, 1193164, 1193182}, {71, 1, 3}};
  std::mt19937 random(0xB10C + unsigned(GetParam()));
  TimingMemoCounts on, checked;
  for (int program_number = 0; program_number < 60; ++program_number) {
    const auto program = RandomProgramWithControl(random);
    const Rate rate = kRates[program_number % std::size(kRates)];
    const AlikeHolds holds(rate.whole, rate.part, rate.denominator);
    const TimedRuns timed = RunRepeatedly(GetParam(), {program}, holds, TimingMemoMode::kOff);
    const TimedRuns remembered = RunRepeatedly(GetParam(), {program}, holds, TimingMemoMode::kOn);
    const TimedRuns check = RunRepeatedly(GetParam(), {program}, holds, TimingMemoMode::kCheck);
    SCOPED_TRACE("program " + std::to_string(program_number));
    for (std::size_t i = 0; i < timed.ends.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i));
      ASSERT_EQ(remembered.ends[i].halted, timed.ends[i].halted);
      ExpectSameEnd(remembered.ends[i], timed.ends[i]);
      ExpectSameEnd(check.ends[i], timed.ends[i]);
    }
    EXPECT_EQ(timed.memo.hits + timed.memo.misses, 0u);
    EXPECT_EQ(check.memo.hits, 0u);
    EXPECT_EQ(check.memo.mismatches, 0u);
    if (::testing::Test::HasFailure()) return;
    on.hits += remembered.memo.hits;
    checked.checked += check.memo.checked;
  }
  // Only the 8086 family's microcode has its block timing remembered.
  const bool remembers = ModelOf(GetParam()).family == CpuFamily::k8086;
  EXPECT_EQ(on.hits > 1000, remembers);
  EXPECT_EQ(checked.checked > 1000, remembers);
}

// Holds in pages whose first hold is a clock longer, as the DMA refresh's transfers come, end
// alike whether the processor grants them one by one through the other bus master or in runs
// across the pages, its blocks' timing remembered or not: pages of a few holds, so that many
// blocks meet a page's first hold at every place in them.
TEST_P(RunMatchesStep, HoldsInPagesEndAsGrantedOneByOne) {
  struct Pages {
    std::uint64_t whole, part, denominator;
    std::uint32_t every;
  };
  static constexpr Pages kPages[] = {{72, 0, 1, 4}, {71, 1193164, 1193182, 7}, {23, 1, 3, 3}};
  std::mt19937 random(0x9A6E + unsigned(GetParam()));
  std::uint64_t hits = 0;
  for (int program_number = 0; program_number < 30; ++program_number) {
    const auto program = RandomProgramWithControl(random);
    const Pages pages = kPages[program_number % std::size(kPages)];
    const AlikeHolds one_by_one(pages.whole, pages.part, pages.denominator, 0, 5, pages.every);
    const AlikeHolds in_runs(pages.whole, pages.part, pages.denominator, 1000, 5, pages.every);
    const TimedRuns granted =
        RunRepeatedly(GetParam(), {program}, one_by_one, TimingMemoMode::kOff);
    SCOPED_TRACE("program " + std::to_string(program_number));
    for (const TimingMemoMode mode :
         {TimingMemoMode::kOff, TimingMemoMode::kOn, TimingMemoMode::kCheck}) {
      const TimedRuns runs = RunRepeatedly(GetParam(), {program}, in_runs, mode);
      SCOPED_TRACE("mode " + std::to_string(int(mode)));
      for (std::size_t i = 0; i < granted.ends.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        ASSERT_EQ(runs.ends[i].halted, granted.ends[i].halted);
        ExpectSameEnd(runs.ends[i], granted.ends[i]);
      }
      EXPECT_EQ(runs.memo.mismatches, 0u);
      if (mode == TimingMemoMode::kOn) hits += runs.memo.hits;
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(hits > 1000, ModelOf(GetParam()).family == CpuFamily::k8086);
}

// A block rewritten in place between runs is timed as what it now holds, not by the entry that
// followed the unchanged block before it: two DAAs take other clocks than two NOPs without any
// event to tell them apart (on a 16-bit bus); a port access leaves no remembered timing.
TEST_P(RunMatchesStep, RememberedTimingFollowsABlockRewrittenInPlace) {
  // MOV CX, 30; again: ADD AX, [BX+SI]; JMP next; next: variant; NOP; LOOP again; HLT
  auto program = [](std::uint8_t first, std::uint8_t second) {
    return std::vector<std::uint8_t>{0xB9,  30,     0,    0x03, 0x00, 0xEB, 0x00,
                                     first, second, 0x90, 0xE2, 0xF7, 0xF4};
  };
  const std::vector<std::vector<std::uint8_t>> programs = {program(0x90, 0x90), program(0x27, 0x27),
                                                           program(0xE6, 0x80)};
  const AlikeHolds holds(72, 0, 1);
  const TimedRuns timed = RunRepeatedly(GetParam(), programs, holds, TimingMemoMode::kOff);
  const TimedRuns remembered = RunRepeatedly(GetParam(), programs, holds, TimingMemoMode::kOn);
  const TimedRuns check = RunRepeatedly(GetParam(), programs, holds, TimingMemoMode::kCheck);
  for (std::size_t i = 0; i < timed.ends.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    ASSERT_TRUE(timed.ends[i].halted);
    ExpectSameEnd(remembered.ends[i], timed.ends[i]);
    ExpectSameEnd(check.ends[i], timed.ends[i]);
  }
  EXPECT_EQ(check.memo.mismatches, 0u);
  EXPECT_EQ(remembered.memo.hits > 100, ModelOf(GetParam()).family == CpuFamily::k8086);
}

// Repeated strings of every kind, size, direction and alignment, short and long, ended by the
// count or the compare, started at many phases of holds that come regularly, end alike whether
// each iteration goes by itself, or many at a time with the iterations that meet a hold worked
// out cycle by cycle, or taken from remembered steps and whole cycles of them: same registers,
// flags, clock and holds granted, and the same pauses. The runs are cut at odd limits, the
// holds' runs end now and then, and the carry changes after a few holds, so that each falls
// inside remembered steps and cycles.
TEST(RepeatedStringsUnderHolds, RememberedStepsEndAsCycleByCycle) {
  static constexpr std::uint8_t kOpcodes[] = {0xA4, 0xA5, 0xAA, 0xAB, 0xAC,
                                              0xAD, 0xA6, 0xA7, 0xAE, 0xAF};
  static constexpr std::uint16_t kCounts[] = {2, 37, 600};
  struct Setting {
    Processor processor;
    std::uint64_t whole, part, denominator;
    std::uint32_t per_run, granted_clocks;
    std::uint8_t wait_states;
    std::uint32_t every = 0;  // holds in pages (see AlikeHolds)
  };
  // As the XT's refresh, its drift, and holds coming faster than iterations (several a step,
  // carrying over unevenly, some put off past the run's next request by the hold before).
  static constexpr Setting kSettings[] = {
      {Processor::k8088, 72, 0, 1, 4096, 5, 0},
      {Processor::k8088, 71, 1193164, 1193182, 4096, 5, 0},
      {Processor::k8088, 71, 1193164, 1193182, 6, 7, 1},
      {Processor::k8088, 71, 1, 3, 4096, 5, 1},
      {Processor::k8088, 71, 9, 10, 4096, 5, 0},
      {Processor::k8088, 72, 1, 10, 4096, 6, 0},
      {Processor::k8088, 11, 1, 2, 4096, 5, 0},
      {Processor::k8088, 13, 2, 5, 5, 8, 1},
      {Processor::k8088, 7, 0, 1, 4096, 5, 0},
      {Processor::k8088, 72, 0, 1, 4096, 5, 0, 5},
      {Processor::k8088, 71, 1193164, 1193182, 4096, 5, 1, 9},
      {Processor::k8086, 6, 1, 2, 4096, 5, 1},
      {Processor::k8086, 72, 0, 1, 4096, 5, 1},
      {Processor::k8086, 71, 1193164, 1193182, 4096, 5, 0},
      {Processor::k8086, 71, 1, 3, 6, 9, 0},
      {Processor::k8086, 12, 2, 3, 4096, 5, 0},
  };
  struct End {
    CpuState state;
    std::uint64_t cycles = 0;
    int holds = 0;
    std::vector<std::uint64_t> pauses;  // clock and CX wherever a run ended
  };
  // Watched, the bus unit does every iteration by itself: the reference for both.
  struct Watching : BusCycleObserver {
    void OnBusCycle(BusCycleKind, std::uint64_t, std::uint32_t) override {}
    void OnCycleWithdrawn() override {}
  };
  enum class Way { kEachIteration, kCycleByCycle, kRemembered };
  auto run_all = [](const Setting& setting, Way way) {
    Harness h(setting.processor);
    AlikeHolds holds(setting.whole, setting.part, setting.denominator, setting.per_run,
                     setting.granted_clocks, setting.every);
    h.cpu().SetBusHold(&holds);
    h.cpu().SetStringHoldMemo(way == Way::kRemembered);
    Watching watching;
    if (way == Way::kEachIteration) h.cpu().SetBusObserver(&watching);
    if (setting.wait_states != 0) h.memory().SetWaitStates(0x10000, 0x10000, setting.wait_states);
    std::vector<End> ends;
    unsigned cut = 0;
    for (const std::uint8_t opcode : kOpcodes) {
      for (const std::uint16_t count : kCounts) {
        for (unsigned variant = 0; variant < 4; ++variant) {
          const bool down = (variant & 1) != 0, odd = (variant & 2) != 0;
          for (unsigned nops = 0; nops < 9; ++nops) {
            // NOPs first move the string's start against the holds.
            std::vector<std::uint8_t> code(nops, 0x90);
            // REPNE too on the compares, which then end at once.
            const bool compares = (opcode & 0xFE) == 0xA6 || (opcode & 0xFE) == 0xAE;
            const std::uint8_t rep = compares && nops % 3 == 2 ? 0xF2 : 0xF3;
            code.insert(code.end(), {0xB9, std::uint8_t(count), std::uint8_t(count >> 8),
                                     std::uint8_t(down ? 0xFD : 0xFC), rep, opcode, 0xF4});
            h.Place(testing::kCodeSegment, 0, code);
            h.cpu().ClearHidden();
            CpuState& s = h.state();
            s.ip = 0;
            s.set_ax(0);
            s.set_si(std::uint16_t((down ? 0x8000 : 0x2000) + odd));
            s.set_di(std::uint16_t((down ? 0xC000 : 0x4000) + odd));
            // A byte that ends REPE CMPS and SCAS part way through the longest strings.
            const int size = 1 + (opcode & 1);
            h.memory().Write8((std::uint32_t{s.sreg[kEs]} << 4) +
                                  std::uint16_t(s.di() + (down ? -301 : 301) * size),
                              0x5A);
            std::vector<std::uint64_t> pauses;
            while (!h.cpu().halted()) {
              h.cpu().Run(Cycles{h.cpu().Now().count + 400 + (cut++ * 97) % 3000});
              pauses.push_back(h.cpu().Now().count << 16 | s.cx());
            }
            ends.push_back({s, h.cpu().Now().count, holds.Granted(), std::move(pauses)});
          }
        }
      }
    }
    return ends;
  };
  auto expect_alike = [](const std::vector<End>& got, const std::vector<End>& wanted) {
    ASSERT_EQ(got.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      SCOPED_TRACE("string " + std::to_string(i));
      EXPECT_EQ(got[i].cycles, wanted[i].cycles);
      EXPECT_EQ(got[i].holds, wanted[i].holds);
      EXPECT_EQ(got[i].state.gpr, wanted[i].state.gpr);
      EXPECT_EQ(got[i].state.ip, wanted[i].state.ip);
      EXPECT_EQ(got[i].state.flags, wanted[i].state.flags);
      EXPECT_EQ(got[i].pauses, wanted[i].pauses);
      if (::testing::Test::HasFailure()) return;
    }
  };
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE("holds every " + std::to_string(setting.whole) + " + " +
                 std::to_string(setting.part) + "/" + std::to_string(setting.denominator));
    const std::vector<End> stepped = run_all(setting, Way::kCycleByCycle);
    {
      SCOPED_TRACE("each iteration by itself");
      expect_alike(stepped, run_all(setting, Way::kEachIteration));
    }
    {
      SCOPED_TRACE("remembered steps");
      expect_alike(run_all(setting, Way::kRemembered), stepped);
    }
    if (::testing::Test::HasFailure()) return;
    // The strings met holds all along.
    EXPECT_GT(stepped.back().holds, 10000);
  }
}

// The whole run and the split run share this driver: the interrupt line rises at
// `interrupt_at` (a HLT before it waits for it), and the runs end at HLT after it or at the
// limit. `splits` cuts the runs at random lengths; without it each run goes to the next event.
Outcome RunWithInterrupt(Processor processor, const std::vector<std::uint8_t>& program,
                         std::uint64_t interrupt_at, std::mt19937* splits) {
  Harness h(processor);
  testing::PeriodicHold refresh(40, 61, 5);  // the bus held now and then, as DRAM refresh does
  h.cpu().SetBusHold(&refresh);
  for (std::size_t i = 0; i < program.size(); ++i) {
    h.memory().Write8(CodeLinear(0, i), program[i]);
  }
  h.SetVector(8, 0x3000, 0);
  h.Place(0x3000, 0, {0x42, 0xCF});  // INC DX; IRET
  auto& s = h.state();
  s.set_bx(0x10);
  s.set_si(0x20);
  s.set_di(0x08);
  s.set_bp(0x30);
  s.flags |= kInterruptFlag;
  constexpr std::uint64_t kLimit = 100'000;
  Cpu& cpu = h.cpu();
  bool raised = false;
  for (;;) {
    if (!raised && cpu.Now().count >= interrupt_at) {
      cpu.SetIntrLine(true);
      raised = true;
    }
    if (cpu.Now().count >= kLimit) break;
    if (cpu.halted()) {
      if (!raised) {
        cpu.AdvanceTo(Cycles{interrupt_at});
        continue;
      }
      if (h.io().acknowledged > 0 || (cpu.Flags() & kInterruptFlag) == 0) break;
      cpu.Run(Cycles{kLimit});  // takes the interrupt
      continue;
    }
    std::uint64_t limit = raised ? kLimit : interrupt_at;
    if (splits != nullptr) limit = std::min(limit, cpu.Now().count + 1 + (*splits)() % 300);
    cpu.Run(Cycles{limit});
  }
  Outcome outcome;
  outcome.halted = cpu.halted();
  outcome.state = s;
  outcome.cycles = cpu.Now().count;
  outcome.instructions = cpu.instructions();
  for (std::size_t i = 0; i < program.size(); ++i) {
    outcome.code.push_back(h.memory().Read8(CodeLinear(0, i)));
  }
  return outcome;
}

TEST_P(RunMatchesStep, RunsSplitAtRandomPointsEndAsOneWholeRun) {
  std::mt19937 random(0xC0FFEE + unsigned(GetParam()));
  for (int program_number = 0; program_number < 200; ++program_number) {
    const auto program = RandomProgram(random);
    const std::uint64_t interrupt_at = random() % 4000;
    const Outcome whole = RunWithInterrupt(GetParam(), program, interrupt_at, nullptr);
    const Outcome split = RunWithInterrupt(GetParam(), program, interrupt_at, &random);
    SCOPED_TRACE("program " + std::to_string(program_number));
    ASSERT_EQ(split.halted, whole.halted);
    ExpectSameEnd(split, whole);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace vx::pc
