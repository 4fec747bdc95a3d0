// Remembered block timing takes a remembered end only where the accesses' events match: a word
// with its bus cycles on two pages is told apart by the wait states of each, however they
// change between runs of the same code.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu_harness.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/timing_memo.h"

namespace vx::pc {
namespace {

using testing::Harness;

constexpr std::uint32_t kBoundary = 0x18000;  // DS:8000h, a page boundary
struct Waits {
  std::uint8_t below, above;  // the pages before and after the boundary
};
constexpr Waits kWaits[] = {{0, 0}, {0, 3}, {0, 0}, {2, 0}, {1, 1}, {0, 3}, {3, 0}};

struct Result {
  std::vector<std::uint64_t> clocks;  // of each run
  TimingMemoCounts memo;
};

// The clocks of a run from IP 0 to its HLT (or a limit).
std::uint64_t ClocksFromTheStart(Harness& h, std::uint64_t most = 10'000) {
  h.cpu().ClearHidden();
  h.state().ip = 0;
  const std::uint64_t start = h.cpu().Now().count;
  const std::uint64_t limit = start + most;
  while (!h.cpu().halted() && h.cpu().Now().count < limit) h.cpu().Run(Cycles{limit});
  return h.cpu().Now().count - start;
}

// `run` timed step by step, by remembered ends and checking them ends alike each way, with
// more than `hits` remembered ends taken and none checked found different; the checked run.
template <typename RunIn>
Result ExpectRememberedAsTimed(const RunIn& run, std::uint64_t hits) {
  const Result timed = run(TimingMemoMode::kOff);
  const Result remembered = run(TimingMemoMode::kOn);
  Result checked = run(TimingMemoMode::kCheck);
  EXPECT_EQ(remembered.clocks, timed.clocks);
  EXPECT_EQ(checked.clocks, timed.clocks);
  EXPECT_GT(remembered.memo.hits, hits);
  EXPECT_EQ(checked.memo.mismatches, 0u);
  return checked;
}

// Reads, writes and adds the word (and a byte) at DS:`bx`, again and again from the start,
// the pages about the boundary given each of kWaits in turn.
Result RunWithChangingWaits(Processor processor, TimingMemoMode mode, std::uint16_t bx) {
  Harness h(processor);
  h.cpu().SetTimingMemo(mode);
  // The jump ends the first block, so that the next starts from a state it can be looked up by.
  h.Code({0xEB, 0x00,                                     // JMP SHORT $+2
          0xBB, std::uint8_t(bx), std::uint8_t(bx >> 8),  // MOV BX, bx
          0x8B, 0x07,                                     // MOV AX, [BX]
          0x89, 0x07,                                     // MOV [BX], AX
          0x03, 0x07,                                     // ADD AX, [BX]
          0x8A, 0x27,                                     // MOV AH, [BX]
          0x31, 0x07,                                     // XOR [BX], AX
          0xF4});                                         // HLT
  Result result;
  for (const Waits& waits : kWaits) {
    h.memory().SetWaitStates(kBoundary - Memory::kPageSize, Memory::kPageSize, waits.below);
    h.memory().SetWaitStates(kBoundary, Memory::kPageSize, waits.above);
    for (int repeat = 0; repeat < 3; ++repeat) {
      result.clocks.push_back(ClocksFromTheStart(h));
    }
  }
  result.memo = h.cpu().timing_memo_counts();
  return result;
}

TEST(RememberedTiming, AWordOnTwoPagesIsToldApartByTheWaitStatesOfEach) {
  struct Case {
    Processor processor;
    std::uint16_t bx;
  };
  // Across the boundary, just below it (two cycles on the 8088, one on the 8086) and above.
  static constexpr Case kCases[] = {
      {Processor::k8088, 0x7FFF}, {Processor::k8088, 0x7FFE}, {Processor::k8088, 0x8000},
      {Processor::k8086, 0x7FFF}, {Processor::k8086, 0x7FFE}, {Processor::k8086, 0x7FFD},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "processor " << int(c.processor) << ", BX " << c.bx);
    const Result timed = RunWithChangingWaits(c.processor, TimingMemoMode::kOff, c.bx);
    const Result remembered = RunWithChangingWaits(c.processor, TimingMemoMode::kOn, c.bx);
    const Result checked = RunWithChangingWaits(c.processor, TimingMemoMode::kCheck, c.bx);
    EXPECT_EQ(remembered.clocks, timed.clocks);
    EXPECT_EQ(checked.clocks, timed.clocks);
    EXPECT_GT(remembered.memo.hits, 0u);
    EXPECT_GT(checked.memo.checked, 0u);
    EXPECT_EQ(checked.memo.mismatches, 0u);
  }
}

// A block that loops on itself by remembered ends is timed for real again once the page its
// queue fetches past it into has wait states (fetches are not among the events, and the end,
// back at the loop's start, is on a page without), and remembered again once it has none.
TEST(RememberedTiming, ChainedBlocksFollowTheWaitStatesOfTheirCode) {
  static constexpr std::uint8_t kPastWaits[] = {0, 0, 2, 0, 1, 1, 0, 3};
  constexpr std::uint32_t kNextPage = (std::uint32_t{testing::kCodeSegment} << 4) + 0x400;
  for (const Processor processor : {Processor::k8088, Processor::k8086}) {
    SCOPED_TRACE(::testing::Message() << "processor " << int(processor));
    auto run = [&](TimingMemoMode mode) {
      Harness h(processor);
      h.cpu().SetTimingMemo(mode);
      // Fetch-bound: the queue is still fetching past the loop when LOOP flushes it.
      h.Code({0xB9, 20, 0,         // MOV CX, 20
              0xE9, 0xEC, 0x03});  // JMP 3F2h
      // 3F2h: NOP (12 times); LOOP 3F2h; 400h: HLT
      const std::vector<std::uint8_t> loop = {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                              0x90, 0x90, 0x90, 0x90, 0xE2, 0xF2, 0xF4};
      h.Place(testing::kCodeSegment, 0x3F2, loop);
      Result result;
      for (const std::uint8_t waits : kPastWaits) {
        h.memory().SetWaitStates(kNextPage, Memory::kPageSize, waits);
        result.clocks.push_back(ClocksFromTheStart(h));
      }
      result.memo = h.cpu().timing_memo_counts();
      return result;
    };
    ExpectRememberedAsTimed(run, 20);
  }
}

// Holds requested one at a time, each a little more than the reach of a remembered block's
// key after the one before, so that a block starting with the next one out of reach is
// followed by one that has it within; every grant's clock is kept.
class SparseHolds : public BusHold {
 public:
  Cycles NextHoldRequest() override { return Cycles{next_}; }
  Cycles GrantHold(Cycles at) override {
    granted.push_back(at.count);
    next_ += 2 * std::uint64_t{TimingMemo::kFar} + kPast[granted.size() % std::size(kPast)];
    return Cycles{at.count + 4};
  }
  std::vector<std::uint64_t> granted;

 private:
  static constexpr std::uint64_t kPast[] = {3, 17, 29, 41, 8, 53, 22};
  std::uint64_t next_ = TimingMemo::kFar + 11;
};

// A block that starts with the next hold out of reach proves nothing about the one after it:
// that one is looked at afresh each time, and takes the hold where timing each step does.
TEST(RememberedTiming, AHoldOutOfReachAtOneBlockIsSeenComingNearInTheNext) {
  for (const Processor processor : {Processor::k8088, Processor::k8086}) {
    SCOPED_TRACE(::testing::Message() << "processor " << int(processor));
    struct Run {
      std::vector<std::uint64_t> granted;
      std::uint64_t clocks;
      TimingMemoCounts memo;
    };
    auto run = [&](TimingMemoMode mode) {
      Harness h(processor);
      h.cpu().SetTimingMemo(mode);
      SparseHolds holds;
      h.cpu().SetBusHold(&holds);
      h.Code({0xB9, 0x00, 0x00,  // MOV CX, 0 (65536 times)
              0xBB, 0x00, 0x01,  // MOV BX, 100h
              0x8B, 0x07,        // 6: MOV AX, [BX]
              0x01, 0x07,        // ADD [BX], AX
              0xEB, 0x00,        // JMP SHORT $+2
              0x89, 0x07,        // MOV [BX], AX
              0x40,              // INC AX
              0xE2, 0xF4,        // LOOP 6
              0xF4});            // HLT
      const std::uint64_t clocks = ClocksFromTheStart(h, 10'000'000);
      return Run{holds.granted, clocks, h.cpu().timing_memo_counts()};
    };
    const Run timed = run(TimingMemoMode::kOff);
    const Run remembered = run(TimingMemoMode::kOn);
    const Run checked = run(TimingMemoMode::kCheck);
    EXPECT_GT(timed.granted.size(), 20u);
    EXPECT_EQ(remembered.granted, timed.granted);
    EXPECT_EQ(remembered.clocks, timed.clocks);
    EXPECT_EQ(checked.granted, timed.granted);
    EXPECT_GT(remembered.memo.hits, 50'000u);
    EXPECT_EQ(checked.memo.mismatches, 0u);
  }
}

// A repeated string that ends a block is remembered by what decides its time: the iterations
// it does (a compare's by where its operands first differ, and whether that or the count ends
// it), its operands' alignment and the wait states of the pages they cover. Runs of the same
// code that differ in any of them are timed as they are, not by another's end; a string cut
// by the run's limit, one onto a page of other wait states, or one storing into the code
// ahead of it leaves its block timed as ever.
TEST(RememberedTiming, RepeatedStringsAreToldApartByWhatDecidesTheirTime) {
  struct Case {
    std::uint8_t opcode;  // after REPE
    std::uint16_t cx, si, di;
    bool down;
    std::uint8_t source_waits, destination_waits, above_waits;
  };
  // The source at DS:4000h (a page of its own), the destination at 6000h; 7F00h's string
  // runs onto the page at 8000h.
  static constexpr Case kCases[] = {
      {0xA5, 37, 0x4000, 0x6000, false, 0, 0, 4},  {0xA5, 38, 0x4000, 0x6000, false, 0, 0, 4},
      {0xA5, 37, 0x4001, 0x6000, false, 0, 0, 4},  {0xA5, 37, 0x4000, 0x6001, false, 0, 0, 4},
      {0xA5, 37, 0x4100, 0x6100, true, 0, 0, 4},   {0xA5, 37, 0x4000, 0x6000, false, 2, 0, 4},
      {0xA5, 37, 0x4000, 0x6000, false, 0, 3, 4},  {0xA5, 0, 0x4000, 0x6000, false, 0, 0, 4},
      {0xA4, 1, 0x4000, 0x6000, false, 0, 0, 4},   {0xAB, 200, 0x4000, 0x7F00, false, 0, 0, 4},
      {0xAB, 200, 0x4000, 0x7F00, false, 0, 0, 0}, {0xA6, 90, 0x4000, 0x6000, false, 1, 0, 4},
      {0xA6, 49, 0x4000, 0x6000, false, 1, 0, 4},  {0xA6, 90, 0x4000, 0x6010, false, 1, 0, 4},
      {0xAE, 90, 0x4000, 0x6000, false, 0, 0, 4},  {0xAC, 37, 0x4000, 0x6000, true, 0, 2, 4},
      {0xAA, 1, 0x4000, 0x0006, false, 0, 0, 4},  // onto its own HLT, with the byte it holds
  };
  constexpr std::uint32_t kData = std::uint32_t{testing::kCodeSegment} << 4;
  for (const Processor processor : {Processor::k8088, Processor::k8086}) {
    SCOPED_TRACE(::testing::Message() << "processor " << int(processor));
    auto run = [&](TimingMemoMode mode) {
      Harness h(processor);
      h.cpu().SetTimingMemo(mode);
      h.Code({0xEB, 0x00,  // JMP SHORT $+2
              0x90, 0x90,  // NOP; NOP
              0xF3, 0xA5,  // the string
              0xF4});      // HLT
      Result result;
      std::vector<CpuState> ends;
      for (const Case& c : kCases) {
        // Alike but for a byte at 6030h, where REPE CMPS ends (REPE SCAS, against AL, at once).
        for (std::uint32_t i = 0; i < 0x200; ++i) {
          h.memory().Write8(kData + 0x4000 + i, std::uint8_t(i * 7));
          h.memory().Write8(kData + 0x6000 + i, std::uint8_t(i * 7));
        }
        h.memory().Write8(kData + 0x6030, 0xF4);
        h.memory().Write8(kData + 5, c.opcode);
        h.memory().SetWaitStates(kData + 0x4000, Memory::kPageSize, c.source_waits);
        h.memory().SetWaitStates(kData + 0x6000, Memory::kPageSize, c.destination_waits);
        h.memory().SetWaitStates(kData + 0x8000, Memory::kPageSize, c.above_waits);
        // The first run cut part-way through the string (where it is that long).
        for (const std::uint64_t cut : {150, 0, 0}) {
          CpuState& s = h.state();
          s.set_cx(c.cx);
          s.set_si(c.si);
          s.set_di(c.di);
          s.set_ax(0xF4);
          s.flags = c.down ? std::uint32_t(s.flags | kDirectionFlag)
                           : std::uint32_t(s.flags & ~kDirectionFlag);
          h.cpu().ClearHidden();
          s.ip = 0;
          const std::uint64_t start = h.cpu().Now().count;
          if (cut != 0) h.cpu().Run(Cycles{start + cut});
          while (!h.cpu().halted() && h.cpu().Now().count < start + 10'000) {
            h.cpu().Run(Cycles{start + 10'000});
          }
          result.clocks.push_back(h.cpu().Now().count - start);
          ends.push_back(s);
        }
      }
      for (std::uint32_t i = 0; i < 0x4000; ++i) {
        result.clocks.push_back(h.memory().Read8(kData + 0x4000 + i));
      }
      for (const CpuState& s : ends) {
        result.clocks.insert(result.clocks.end(), s.gpr.begin(), s.gpr.end());
        result.clocks.push_back(s.flags);
      }
      result.memo = h.cpu().timing_memo_counts();
      return result;
    };
    EXPECT_GT(ExpectRememberedAsTimed(run, 12).memo.checked, 12u);
  }
}

}  // namespace
}  // namespace vx::pc
