// The common case of remembered block timing, inline in the instruction loop: a block that
// follows a remembered end by the successor proven for that end, and a remembered end taken
// as it is. Everything else goes out of line (timing_memo.cpp).
#pragma once

#include "pc/cpu/executor.h"

namespace vx::pc {

inline std::uint64_t CarriedClass(const BusHold::Run& run) {
  // The requests' steps are whole or whole + 1 clocks as the carried part overflows: where the
  // next steps all do the same, the carried value itself tells nothing more.
  constexpr std::uint64_t kSteps = TimingMemo::kRegularSteps;
  constexpr std::uint64_t kLongSteps = TimingMemo::kLongRegularSteps;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 56;
  constexpr std::uint64_t kLongLimit = std::uint64_t{1} << 53;
  const std::uint64_t short_by = run.denominator - run.part;
  if (short_by < kLimit && run.carried >= kSteps * short_by) {
    return short_by < kLongLimit && run.carried >= kLongSteps * short_by ? kAllCarryLong
                                                                         : kAllCarry;
  }
  if (run.part < kLimit && run.carried < run.denominator &&
      run.denominator - run.carried > kSteps * run.part) {
    return run.part < kLongLimit && run.denominator - run.carried > kLongSteps * run.part
               ? kNoCarryLong
               : kNoCarry;
  }
  return run.carried;
}

// Whether the block's code, and the queue's fetches past it, are on pages without wait
// states; remembered by the memory's wait generation.
[[gnu::always_inline]] inline bool CodeWaitFree(const Memory& memory, const CpuCore::Block& block,
                                                std::uint32_t linear) {
  const std::uint64_t generation = memory.wait_generation();
  if (block.code_waits_free_at == generation || memory.cost_free()) return true;
  if (memory.WaitStatesAt(linear) != 0 ||
      memory.WaitStatesAt((linear + block.span + 8) & Memory::kAddressMask) != 0) {
    return false;
  }
  block.code_waits_free_at = generation;
  return true;
}

[[gnu::always_inline]] inline bool Executor::MemoEndFits() const {
  if (m_.cost_free()) return true;
  const std::uint32_t linear = (SegBase(kCs) + s_.ip) & kMask;
  return m_.WaitStatesAt(linear) == 0 && m_.WaitStatesAt((linear + 8) & kMask) == 0;
}

[[gnu::always_inline]] inline void Executor::MemoTake(TimingMemo::Entry& entry,
                                                      const CpuCore::Block& block,
                                                      std::uint32_t left, std::uint32_t after) {
  memo_chained_ = false;
  memo_previous_ = 0;
  memo_successor_ = 0;
  memo_key_from_ = &entry.key;
  memo_block_ = &block;
  memo_start_ = c_.cycles;
  memo_base_ = SegBase(kCs);
  memo_ip_ = s_.ip;
  memo_stop_ = block.remembered;
  memo_logged_ = 0;
  memo_spoilt_ = false;
  memo_left_ = left;
  memo_after_ = after;
  memo_entry_ = &entry;
  memo_ = MemoState::kFast;
  memo_list_ = memo_next_ = c_.timing_memo->events.data() + entry.first_event;
  memo_end_ = memo_next_ + entry.event_count;
}

// Right after a remembered end (memo_successor_ set): its successor taken where the proof
// on that end leaves only the block, its code's wait states and the holds to test.
[[gnu::always_inline]] inline bool Executor::MemoTakeProven(const CpuCore::Block& block,
                                                            std::uint32_t linear) {
  TimingMemo& memo = *c_.timing_memo;
  TimingMemo::Entry& entry = memo.entries[memo_successor_ - 1];
  const std::uint8_t proof = memo.entries[memo_previous_ - 1].successor_proof;
  if (proof == 0 || entry.key.block != block.serial || c_.bus_hold == nullptr) return false;
  const BusHold::Run& run = c_.bus_hold->run;
  const std::uint32_t left = run.left, after = run.after;
  const unsigned held =
      (left | after) != 0 ? TimingMemo::kProven | TimingMemo::kHoldsLeft : TimingMemo::kProven;
  if ((proof & (TimingMemo::kProven | TimingMemo::kHoldsLeft)) != held ||
      c_.cycles + entry.clocks >= c_.block_limit) {
    return false;
  }
  if ((left < entry.granted || entry.key.crossing != 0) && !MemoHoldsFit(entry, left, after)) {
    return false;
  }
  if ((proof & TimingMemo::kCarryTested) != 0 && entry.key.carried != CarriedClass(run)) {
    return false;
  }
  if (!CodeWaitFree(m_, block, linear)) return false;
  MemoTake(entry, block, left, after);
  return true;
}

// A whole block's remembered end, the common way: every event came, the next instruction is
// at the parity remembered and its code has no wait states.
[[gnu::always_inline]] inline bool Executor::MemoEndHit() {
  const TimingMemo::Entry& entry = *memo_entry_;
  if (memo_next_ != memo_end_ || FetchParity() != entry.end_ip_odd || !MemoEndFits()) {
    return false;
  }
  MemoTakeEnd(entry);
  return true;
}

[[gnu::always_inline]] inline void Executor::MemoTakeEnd(const TimingMemo::Entry& entry) {
  TimingMemo& memo = *c_.timing_memo;
  memo_stop_ = kNoStop;
  const std::uint64_t start = memo_start_;
  const std::uint64_t end = start + entry.clocks;
  memo_unsettled_ = true;
  memo_settle_base_ = SegBase(kCs);
  memo_settle_ip_ = s_.ip;
  c_.cycles = end;
  if (entry.granted != 0) {
    BusHold::Run& run = c_.bus_hold->run;
    if (entry.key.crossing == 0) [[likely]] {
      run.left -= entry.granted;
    } else {
      TakeHolds(entry.granted, run.every, run.left, run.after);
      ++c_.longer_holds;
    }
    run.granted += entry.granted;
    run.next = start + std::uint64_t(entry.end_run_next);
    run.carried += entry.carried_by;
  }
  if (entry.hold_moved) c_.hold_at = start + std::uint64_t(entry.end_hold_at);
  memo_ = MemoState::kOff;
  memo_chained_ = true;
  memo_chain_clock_ = end;
  memo_chain_shape_ = entry.end_shape;
  memo_previous_ = std::uint32_t(&entry - memo.entries.data()) + 1;
  memo_successor_ = entry.successor;
  ++memo.counts.hits;
}

}  // namespace vx::pc
