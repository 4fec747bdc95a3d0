// The time of repeated string iterations done in bulk: on the bus interface unit (between and
// across the bus holds) and on the table-paced parts.
#include <algorithm>
#include <array>

#include "pc/cpu/executor.h"
#include "pc/cpu/string_hold_memo.h"

namespace vx::pc {

namespace {

// Follows a walk from remembered step to step; where it comes back to a step it met with the
// same carry, the steps between form a cycle, whose sums each of them then keeps.
class CycleFinder {
 public:
  explicit CycleFinder(StringHoldMemo& memo) : memo_(memo) { ++memo_.walk; }
  void Visit(StringHoldMemo::Shape& shape, unsigned index, bool carries) {
    if (length_ != 0 && carries != carries_) {
      ++memo_.walk;
      length_ = 0;
    }
    carries_ = carries;
    if (memo_.seen_on[index] != memo_.walk) {
      memo_.seen_on[index] = memo_.walk;
      memo_.seen_at[index] = std::uint8_t(length_);
      path_[length_++] = std::uint8_t(index);
      return;
    }
    std::uint64_t clocks = 0, iterations = 0, holds = 0;
    for (unsigned i = memo_.seen_at[index]; i < length_; ++i) {
      const StringHoldMemo::Step& step = shape.steps[path_[i]];
      clocks += step.clocks, iterations += step.iterations, holds += step.holds;
    }
    if (clocks >= 0x80000000u || iterations >= 0x80000000u || holds == 0) return;
    for (unsigned i = memo_.seen_at[index]; i < length_; ++i) {
      StringHoldMemo::Step& step = shape.steps[path_[i]];
      step.cycle_clocks = std::uint32_t(clocks);
      step.cycle_iterations = std::uint32_t(iterations);
      step.cycle_holds = std::uint32_t(holds);
    }
  }

 private:
  StringHoldMemo& memo_;
  std::array<std::uint8_t, StringHoldMemo::kPhases + 1> path_;
  unsigned length_ = 0;
  bool carries_ = false;
};

}  // namespace

// The time of up to `count` iterations in the bus interface unit's steady state: each cycle
// begins two clocks after its request, a second one (an odd word, a word on an 8-bit bus)
// follows at once, and the execution unit goes on the string instruction's clocks after the
// access's last cycle. Whole iterations at a time between the bus holds; the iteration a hold
// meets cycle by cycle, the hold served there as the unit serves it; ending at the first
// iteration that reaches the run's limit, as one at a time would. How many are done.
std::uint32_t Executor::TimeOnTheBusInBulk(StringKind kind, unsigned size, std::uint32_t source,
                                           std::uint32_t destination, std::uint32_t asked,
                                           unsigned final_after) {
  // The one that ends the instruction is timed on its own, after the others.
  const std::uint32_t count = final_after == kNoFinal ? asked : asked - 1;
  const StringTiming timing = StringTimingOf(in_->opcode);
  const bool reads_source = kind != StringKind::kStos && kind != StringKind::kScas;
  const bool uses_destination = kind != StringKind::kLods;
  struct Access {
    unsigned cycles = 0;
    std::uint32_t waits = 0;
    unsigned after = 0;
  };
  Access accesses[2];
  unsigned access_count = 0;
  std::uint32_t period = 0;   // clocks of an iteration
  std::uint32_t last_t1 = 0;  // where its last cycle begins
  auto access = [&](std::uint32_t linear, unsigned after) {
    Access& a = accesses[access_count++];
    a.cycles = size == 1 ? 1 : bus8_ ? 2 : (linear & 1) ? 2 : 1;
    a.waits = m_.cost_free() ? 0 : m_.WaitStatesAt(linear);
    a.after = after;
    last_t1 = period + 2 + (a.cycles - 1) * (4 + a.waits);
    period = last_t1 + 3 + a.waits + after;
  };
  if (reads_source) {
    access(source, kind == StringKind::kMovs || kind == StringKind::kCmps ? timing.first_after
                                                                          : timing.repeat_after);
  }
  if (uses_destination) access(destination, timing.repeat_after);
  const Access& last = accesses[access_count - 1];

  std::uint64_t now = c_.cycles;
  std::uint64_t t1 = 0, t4 = bus_->LastCycleEnd();  // the last cycle done
  std::uint32_t done = 0;
  // Steps from hold to hold, remembered (found when a hold is first met).
  StringHoldMemo::Shape* shape = nullptr;
  bool shape_sought = false;
  std::uint64_t shape_calls = 0;  // the device's own grants may set another run
  auto find_shape = [&]() -> StringHoldMemo::Shape* {
    if (c_.bus_hold == nullptr || c_.bus_observer != nullptr) return nullptr;
    const BusHold::Run& run = c_.bus_hold->run;
    if (run.clocks >= 256 || run.whole >= 0x10000) return nullptr;
    std::uint64_t key = 1;
    for (unsigned i = 0; i < access_count; ++i) {
      const Access& a = accesses[i];
      if (a.waits >= 16 || a.after >= 256) return nullptr;
      key = key << 14 | a.cycles << 12 | a.waits << 8 | a.after;
    }
    key = key << 24 | run.clocks << 16 | run.whole;
    if (!c_.string_hold_memo) c_.string_hold_memo = std::make_unique<StringHoldMemo>();
    return &c_.string_hold_memo->ShapeFor(key);
  };
  // One iteration cycle by cycle, holds served where they fall; `last_after` after its last
  // cycle.
  auto one_by_one = [&](unsigned last_after) {
    for (unsigned i = 0; i < access_count; ++i) {
      const Access& a = accesses[i];
      std::uint64_t at = now + 2;
      for (unsigned cycle = 0; cycle < a.cycles; ++cycle) {
        if (at >= c_.hold_at) at = bus_->HoldBefore(at, t4);
        t1 = at;
        t4 = at + 3 + a.waits;
        at = t4 + 1;
      }
      now = t4 + (i + 1 == access_count ? last_after : a.after);
    }
  };
  StringHoldMemo::Step* recording = nullptr;
  std::uint64_t recording_now = 0, recording_granted = 0, recording_calls = 0;
  std::uint64_t recording_next = 0;
  bool recording_carries = false;
  std::uint32_t recording_done = 0;
  while (done < count) {
    const std::uint64_t left = count - done;
    // A limit already reached ends the run after the first iteration.
    const std::uint64_t to_limit =
        now + left * period < c_.limit ? left + 1
        : now >= c_.limit              ? 1
                          : std::max<std::uint64_t>(1, (c_.limit - now + period - 1) / period);
    const std::uint64_t before_hold =
        now + last_t1 >= c_.hold_at ? 0 : (c_.hold_at - now - last_t1 - 1) / period + 1;
    const std::uint64_t whole = std::min({left, to_limit, before_hold});
    if (whole > 0) {
      now += whole * period;
      done += std::uint32_t(whole);
      t4 = now - last.after;
      t1 = t4 - 3 - last.waits;
      if (done == count || whole == to_limit) break;
    }
    if (c_.string_hold_memo_on && (!shape_sought || c_.hold_calls != shape_calls)) {
      shape_sought = true;
      shape_calls = c_.hold_calls;
      shape = find_shape();
    }
    if (shape != nullptr) {
      BusHold::Run& run = c_.bus_hold->run;
      if (recording != nullptr && c_.hold_calls + c_.longer_holds == recording_calls) {
        // Kept only where every hold's request came after the same part clock (all carried
        // one over, or none did), as the look-up assumes, and where the step leaves the bus
        // free of holds by its last cycle's end, as the next look-up needs.
        const std::uint64_t holds = run.granted - recording_granted;
        const std::uint64_t carries = run.next - recording_next - holds * run.whole;
        const std::int64_t bus_free = std::int64_t(bus_->BusFree() - now);
        if (holds != 0 && carries == (recording_carries ? holds : 0) &&
            bus_free <= 1 - std::int64_t(last.after)) {
          recording->clocks = std::uint32_t(now - recording_now);
          recording->holds = std::uint32_t(holds);
          recording->hold_at = std::int32_t(std::int64_t(c_.hold_at - now));
          recording->bus_free = std::int32_t(bus_free);
          recording->next_phase = std::uint32_t(std::min<std::uint64_t>(
              std::uint64_t(last_t1) + now - c_.hold_at, StringHoldMemo::kPhases));
          recording->regular = c_.hold_at == run.next;
          recording->iterations = done - recording_done;
        }
      }
      recording = nullptr;
      // A regular run of holds, the last cycle done as the whole iterations leave it, and the
      // bus free of holds by then: what follows depends on the hold's phase alone. Worked on
      // copies, put back once.
      const std::uint64_t part = run.part, denominator = run.denominator, every = run.whole;
      const std::uint64_t limit = c_.limit;
      std::uint64_t next = run.next, carried = run.carried;
      std::uint32_t run_left = run.left, granted = 0;
      const StringHoldMemo::Step* taken = nullptr;
      if (part < denominator && carried < denominator && t4 == now - last.after &&
          bus_->BusFree() <= t4 + 1 && c_.hold_at == next) {
        std::uint64_t phase = std::uint64_t(last_t1) + now - c_.hold_at;
        StringHoldMemo& memo = *c_.string_hold_memo;
        CycleFinder finder(memo);
        bool taken_carries = false, cycled = false;
        while (phase < StringHoldMemo::kPhases) {
          const bool carries = carried + part >= denominator;
          const unsigned index = unsigned(phase) * 2 + carries;
          const StringHoldMemo::Step& step = shape->steps[index];
          if (step.iterations == 0) {
            if (run_left != 0) {
              recording = &shape->steps[phase * 2 + carries];
              recording_carries = carries;
              recording_now = now;
              recording_done = done;
              recording_granted = run.granted + granted;
              recording_next = next;
              recording_calls = c_.hold_calls + c_.longer_holds;
            }
            break;
          }
          if (!cycled) {
            if (step.cycle_holds == 0) finder.Visit(*shape, index, carries);
            // Back on a known cycle: as many whole turns of it as neither the count, the limit,
            // the run's end nor a change of carry falls inside, at once.
            if (step.cycle_holds != 0 && taken != nullptr && taken->cycle_holds != 0 &&
                taken_carries == carries) {
              cycled = true;
              const std::uint64_t holds = step.cycle_holds, clocks = step.cycle_clocks;
              const std::uint64_t iterations = step.cycle_iterations;
              std::uint64_t turns =
                  std::min<std::uint64_t>(run_left / holds, (count - done - 1) / iterations);
              turns = now < limit ? std::min(turns, (limit - now - 1) / clocks) : 0;
              if (carries) {
                turns = std::min(turns, carried / (holds * (denominator - part)));
              } else if (part != 0) {
                turns = std::min(turns, (denominator - 1 - carried) / (holds * part));
              }
              const std::uint64_t all = turns * holds;
              run_left -= std::uint32_t(all);
              granted += std::uint32_t(all);
              next += all * every + (carries ? all : 0);
              carried = carries ? carried - all * (denominator - part) : carried + all * part;
              now += turns * clocks;
              done += std::uint32_t(turns * iterations);
            }
          }
          // Neither the count, the limit nor the run's end may fall inside the step, and each
          // of its holds must carry over as the first does.
          const std::uint64_t holds = step.holds;
          const std::uint64_t sum = carried + holds * part;
          const std::uint64_t over = carries ? holds * denominator : 0;
          if (run_left < holds || count - done <= step.iterations || now + step.clocks >= limit ||
              (carries ? sum < over : sum >= denominator)) {
            break;
          }
          run_left -= step.holds;
          granted += step.holds;
          next += holds * every + (carries ? holds : 0);
          carried = sum - over;
          now += step.clocks;
          done += step.iterations;
          taken = &step;
          taken_carries = carries;
          if (!step.regular) break;
          phase = step.next_phase;
        }
      }
      if (taken != nullptr) {
        run.left = run_left;
        run.granted += granted;
        run.next = next;
        run.carried = carried;
        c_.hold_at = now + std::uint64_t(std::int64_t(taken->hold_at));
        bus_->SetBusFree(now + std::uint64_t(std::int64_t(taken->bus_free)));
        t4 = now - last.after;
        t1 = t4 - 3 - last.waits;
      }
    }
    // The iteration a hold meets (the next after a run of whole ones that neither the count
    // nor the limit ended).
    one_by_one(last.after);
    ++done;
    if (now >= c_.limit) break;
  }
  if (final_after != kNoFinal && done == count && now < c_.limit) {
    one_by_one(final_after);
    ++done;
  }
  if (done == 0) return 0;
  bus_->AfterQuietCycles(t1, t4, kind != StringKind::kMovs && kind != StringKind::kStos, now);
  c_.cycles = now;
  return done;
}

// The time of up to `count` iterations on a table-paced part: each iteration's clocks and bus
// cycles as one at a time gives them (the queue's bus unit is asked for every cycle, so its
// fetches and the holds fall where they would), without moving the data. Ends at the first
// iteration that reaches the run's limit. How many are done.
std::uint32_t Executor::TimeTablePacedInBulk(StringKind kind, unsigned size, std::uint32_t source,
                                             std::uint32_t destination, std::uint32_t count,
                                             std::uint32_t per) {
  const bool reads_source = kind != StringKind::kStos && kind != StringKind::kScas;
  const bool uses_destination = kind != StringKind::kLods;
  const BusCycleKind destination_kind = kind == StringKind::kMovs || kind == StringKind::kStos
                                            ? BusCycleKind::kMemoryWrite
                                            : BusCycleKind::kMemoryRead;
  const std::uint32_t stride =
      (s_.flags & kDirectionFlag) ? std::uint32_t(-std::int32_t(size)) : size;
  auto cycles = [&](std::uint32_t linear) -> unsigned {
    return size == 1 ? 1 : bus8_ ? size : (linear & 1) ? 2 : 1;
  };
  std::uint32_t done = 0;
  while (done < count) {
    Clk(per);
    if (reads_source) TableCycles(BusCycleKind::kMemoryRead, source, cycles(source), 0);
    if (uses_destination) TableCycles(destination_kind, destination, cycles(destination), 0);
    source += stride;
    destination += stride;
    ++done;
    if (c_.cycles >= c_.limit) break;
  }
  return done;
}

}  // namespace vx::pc
