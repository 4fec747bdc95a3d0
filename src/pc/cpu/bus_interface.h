// The bus interface unit of the 8086, 80186 and NEC V families: the prefetch queue and the
// bus cycles the execution unit asks for, worked out from the clocks of the execution unit's
// requests and queue reads rather than clock by clock.
//
// A bus cycle is T1-T4 plus the page's wait states. The unit decides on the next cycle one
// clock before its T1: at T4 of a cycle (the next follows at once), or at an idle clock from
// the second after T4 (the third after a code fetch). A decision sees what the execution unit
// did up to the clock before it; the execution unit's request wins over a code fetch, and a
// fetch decided but not yet begun gives way to a request that arrives by its T1 (that clock is
// lost). A fetch needs room in the queue (a whole fetch's bytes, on the 80186 one more; the
// bytes of a fetch under way count); its bytes can be taken two clocks after its T4.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "pc/memory/memory.h"

namespace vx::pc {

enum class BusCycleKind : std::uint8_t {
  kCode,
  kMemoryRead,
  kMemoryWrite,
  kIoRead,
  kIoWrite,
  kAcknowledge
};

// Everything the unit carries from one instruction to the next (part of the hidden state).
struct BusUnitState {
  static constexpr unsigned kRing = 8;  // a power of two above the longest queue
  // The queue, bytes being fetched included, oldest first: when each can be taken.
  std::array<std::uint64_t, kRing> ready{};
  std::uint8_t head = 0;
  std::uint8_t count = 0;
  std::uint16_t fetch_ip = 0;  // the next code fetch, in the segment at fetch_base
  std::uint32_t fetch_base = 0;
  // The latest cycle begun or decided, and the one before it (a fetch that gives way hands
  // the bus back to it).
  std::uint64_t t1 = 0;
  std::uint64_t t4 = 0;
  std::uint64_t previous_t4 = 0;
  bool fetch = false;
  bool previous_fetch = false;
  std::uint8_t fetched = 0;  // bytes the latest fetch brings, while it can give way
  bool decided = true;       // the decision at its T4 is made
  bool suspended = false;
  std::uint64_t decided_to = 0;  // decisions are made for every clock up to here
  std::uint64_t flushed_at = 0;
  std::uint64_t bus_free = 0;  // the bus is free of holds from here
  // The execution unit's last read and write: T4 of their last cycles.
  std::uint64_t read_done = 0;
  std::uint64_t write_done = 0;
  // Table-paced parts: where the instruction's table clocks began, T4 of its latest bus cycle,
  // and whether it transferred control (kept here, so that a repeated string instruction a
  // run's limit splits goes on as it would have).
  std::uint64_t table_begin = 0;
  std::uint64_t table_t4 = 0;
  bool transferred = false;
};

struct CpuCore;

// Told of every bus cycle, for comparing with recorded traces; a fetch that gives way is
// withdrawn.
class BusCycleObserver {
 public:
  virtual ~BusCycleObserver() = default;
  virtual void OnBusCycle(BusCycleKind kind, std::uint64_t t1, std::uint32_t linear) = 0;
  virtual void OnCycleWithdrawn() = 0;
};

class BusInterface {
 public:
  // A fetch begins once `fetch_free_bytes` of the queue are free (at least a fetch's bytes).
  BusInterface(CpuCore& cpu, Memory& memory, BusUnitState& state, unsigned queue_bytes,
               unsigned bus_bytes, unsigned fetch_free_bytes, const std::uint64_t& hold_at,
               BusCycleObserver* observer)
      : cpu_(cpu),
        memory_(memory),
        s_(state),
        hold_at_(hold_at),
        fetch_bytes_(bus_bytes),
        odd_fetch_(bus_bytes == 2 ? 1 : 0),
        room_limit_(queue_bytes - std::max(bus_bytes, fetch_free_bytes)),
        observer_(observer) {}

  // The execution unit takes the next queue byte: when it can (now or later).
  [[gnu::always_inline]] std::uint64_t TakeByte(std::uint64_t now) {
    BusUnitState& s = s_;
    if (s.count == 0) [[unlikely]]
      return TakeAwaited(now);
    const std::uint64_t at = std::max(now, s.ready[s.head]);
    Advance(at);
    s.head = std::uint8_t((s.head + 1) & (BusUnitState::kRing - 1));
    --s.count;
    return at;
  }
  // When the next byte could be taken, without taking it.
  [[gnu::always_inline]] std::uint64_t NextByte(std::uint64_t now) {
    // With a byte in the queue, deciding up to `now` first changes nothing.
    if (s_.count == 0) [[unlikely]]
      return AwaitByte(now);
    const std::uint64_t at = std::max(now, s_.ready[s_.head]);
    Advance(at);
    return at;
  }
  // A request for `cycles` bus cycles (an odd word is two) at `linear`, made at `now`; memory
  // cycles wait for their page, I/O cycles `wait_states` each. The answer is T4 of the last.
  std::uint64_t Request(std::uint64_t now, BusCycleKind kind, std::uint32_t linear, unsigned cycles,
                        std::uint32_t wait_states);
  // No more fetches until the next flush; the answer is when the execution unit goes on (a
  // fetch under way ends first).
  std::uint64_t Suspend(std::uint64_t now);
  // Empties the queue; fetching goes on at segment base:ip.
  void Flush(std::uint64_t now, std::uint32_t base, std::uint16_t ip);
  // The queue is full and the bus idle since `now`: no fetch can begin, and a request made at
  // `now` or later begins two clocks after it (the steady state of a string instruction). A
  // fetch that has begun no longer gives way.
  bool Quiet(std::uint64_t now) {
    Advance(now);
    return !Room() && s_.decided && !(s_.fetch && s_.fetched != 0 && s_.t1 >= now) &&
           now >= s_.t4 + 1 && s_.bus_free <= now + 2 && observer_ == nullptr;
  }
  // When the cycle that would begin at t1 begins, after the holds requested by then (the bus
  // is free of the processor after previous_t4).
  std::uint64_t HoldBefore(std::uint64_t t1, std::uint64_t previous_t4);
  // T4 of the latest cycle.
  std::uint64_t LastCycleEnd() const { return s_.t4; }
  // Where the bus is free of holds from; set by whoever grants holds without HoldBefore.
  std::uint64_t BusFree() const { return s_.bus_free; }
  void SetBusFree(std::uint64_t at) { s_.bus_free = at; }
  // A quiet unit after a string instruction's iterations done at once: its last cycle began
  // at t1 and ended at t4 (a read or a write), the execution unit has gone on to `now`.
  void AfterQuietCycles(std::uint64_t t1, std::uint64_t t4, bool read, std::uint64_t now) {
    s_.previous_t4 = s_.t1 = t1;
    s_.t4 = t4;
    s_.fetch = s_.previous_fetch = false;
    s_.fetched = 0;
    s_.decided = true;
    s_.decided_to = now;
    (read ? s_.read_done : s_.write_done) = t4;
  }
  // Makes the unit's decisions up to `to`.
  [[gnu::always_inline]] void Advance(std::uint64_t to) { AdvanceBefore<false>(to, kNoRequest); }

 private:
  static constexpr std::uint64_t kNoRequest = UINT64_MAX;
  // Advance, for a request that a fetch beginning at `yield_from` or later would give way to:
  // such a fetch is not begun at all, and the answer is the T1 it would have had (0: none).
  template <bool kRequest>
  [[gnu::always_inline]] std::uint64_t AdvanceBefore(std::uint64_t to, std::uint64_t yield_from) {
    BusUnitState& s = s_;
    if (to <= s.decided_to) return 0;
    // Most calls find a cycle under way past `to`, or a full queue with nothing to decide.
    if (s.decided ? s.suspended || !Room() : s.t4 > to) [[likely]] {
      s.decided_to = to;
      return 0;
    }
    // Requests (from few places) decide inline.
    if constexpr (kRequest) return Decide(to, yield_from);
    // Next most: a fetch right after the cycle ending by `to`, itself ending later; begun here
    // without a call when no hold falls due and no observer watches.
    if (!s.decided && !s.suspended && Room()) {
      const std::uint64_t begins = std::max(s.t4 + 1, s.bus_free);
      if (begins < hold_at_ && observer_ == nullptr && BeginFetch(begins) > to) {
        s.decided_to = to;
        return 0;
      }
    }
    return DecideOutOfLine(to, yield_from);
  }
  [[gnu::noinline]] std::uint64_t DecideOutOfLine(std::uint64_t to, std::uint64_t yield_from) {
    return Decide(to, yield_from);
  }
  [[gnu::always_inline]] std::uint64_t Decide(std::uint64_t to, std::uint64_t yield_from) {
    BusUnitState& s = s_;
    std::uint64_t t1 = 0;
    if (!s.decided) {
      if (s.t4 <= to) {
        s.decided = true;
        if (!s.suspended && Room()) t1 = s.t4 + 1;
      }
    } else if (!s.suspended && Room()) {
      const std::uint64_t at =
          std::max(std::max(s.t4 + (s.fetch ? 3 : 2), s.decided_to + 1), s.flushed_at + 1);
      if (at <= to) t1 = at + 1;
    }
    if (t1 == 0) {
      s.decided_to = to;
      return 0;
    }
    return FetchFrom<false>(t1, to, yield_from);
  }
  // Fetches back to back from t1 while the queue has room and each T4 is decided by `to`; the
  // answer is Decide's. The common form calls nothing, so that it keeps to scratch registers:
  // it hands a fetch that meets a hold, or any fetch an observer sees, to the general one.
  template <bool kGeneral>
  [[gnu::always_inline]] std::uint64_t FetchFrom(std::uint64_t t1, std::uint64_t to,
                                                 std::uint64_t yield_from) {
    BusUnitState& s = s_;
    for (;;) {
      std::uint64_t begins = std::max(t1, s.bus_free);
      // Begun and withdrawn at once, it would leave nothing but its lost T1 (a hold it meets
      // is granted all the same, and an observer sees it).
      if (begins >= yield_from && begins < hold_at_ && observer_ == nullptr) {
        s.previous_t4 = s.t4;
        s.previous_fetch = s.fetch;
        s.t1 = begins;
        s.decided_to = to;
        return begins;
      }
      if constexpr (kGeneral) {
        if (begins >= hold_at_) begins = HoldBefore(begins, s.t4);
      } else if (begins >= hold_at_ || observer_ != nullptr) [[unlikely]] {
        return FetchGenerally(t1, to, yield_from);
      }
      const std::uint32_t linear = (s.fetch_base + s.fetch_ip) & Memory::kAddressMask;
      const std::uint64_t t4 = BeginFetch(begins);
      if constexpr (kGeneral) {
        if (observer_ != nullptr) observer_->OnBusCycle(BusCycleKind::kCode, begins, linear);
      }
      const bool decided = t4 <= to;
      s.decided = decided;
      if (!decided || !Room()) {
        s.decided_to = to;
        return 0;
      }
      t1 = t4 + 1;
    }
  }
  // Begins the next code fetch at `begins` (holds served, observer told by the caller); its T4.
  [[gnu::always_inline]] std::uint64_t BeginFetch(std::uint64_t begins) {
    BusUnitState& s = s_;
    const std::uint16_t ip = s.fetch_ip;
    const std::uint32_t linear = (s.fetch_base + ip) & Memory::kAddressMask;
    // Pages without wait states have none in the table, so no test for a cost-free memory.
    const std::uint64_t t4 = begins + 3 + memory_.AccessPenalty(linear, 1);
    s.previous_t4 = s.t4;
    s.previous_fetch = s.fetch;
    s.t1 = begins;
    s.t4 = t4;
    s.fetch = true;
    s.decided = false;
    // A word bus fetches one byte at an odd address. The slot after a single byte is free
    // (the ring is longer than any queue), so both are written.
    const unsigned bytes = fetch_bytes_ - (ip & odd_fetch_);
    const unsigned tail = s.head + s.count;
    s.ready[tail & (BusUnitState::kRing - 1)] = t4 + 2;
    s.ready[(tail + 1) & (BusUnitState::kRing - 1)] = t4 + 2;
    s.count = std::uint8_t(s.count + bytes);
    s.fetched = std::uint8_t(bytes);
    s.fetch_ip = std::uint16_t(ip + bytes);
    return t4;
  }
  [[gnu::noinline]] std::uint64_t FetchGenerally(std::uint64_t t1, std::uint64_t to,
                                                 std::uint64_t yield_from) {
    return FetchFrom<true>(t1, to, yield_from);
  }
  bool Room() const { return s_.count <= room_limit_; }
  // Begins a cycle at t1 or later (another bus master may hold the bus); its T4.
  [[gnu::always_inline]] std::uint64_t Begin(std::uint64_t t1, BusCycleKind kind,
                                             std::uint32_t linear, std::uint32_t wait_states) {
    t1 = std::max(t1, s_.bus_free);
    if (t1 >= hold_at_) [[unlikely]]
      t1 = HoldBefore(t1, s_.t4);
    s_.previous_t4 = s_.t4;
    s_.previous_fetch = s_.fetch;
    s_.t1 = t1;
    s_.t4 = t1 + 3 + wait_states;
    s_.fetch = kind == BusCycleKind::kCode;
    s_.decided = false;
    if (observer_ != nullptr) [[unlikely]]
      observer_->OnBusCycle(kind, t1, linear);
    return s_.t4;
  }
  // NextByte and TakeByte on an empty queue.
  [[gnu::noinline]] std::uint64_t AwaitByte(std::uint64_t now);
  [[gnu::noinline]] std::uint64_t TakeAwaited(std::uint64_t now);
  void WithdrawFetch();

  CpuCore& cpu_;
  Memory& memory_;
  BusUnitState& s_;
  const std::uint64_t& hold_at_;  // the next hold request (the processor's)
  const unsigned fetch_bytes_;
  const unsigned odd_fetch_;  // on a word bus, what an odd address takes off a fetch's bytes
  const unsigned room_limit_;
  BusCycleObserver* const observer_;
};

}  // namespace vx::pc
