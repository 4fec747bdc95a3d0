#include "pc/cpu/bus_interface.h"

#include "pc/cpu/cpu.h"

namespace vx::pc {

std::uint64_t BusInterface::AwaitByte(std::uint64_t now) {
  Advance(now);
  // Nothing fetched yet: wait for the decision that fetches it.
  while (s_.count == 0) {
    if (s_.suspended) return now;
    std::uint64_t at =
        std::max(std::max(s_.t4 + (s_.fetch ? 3 : 2), s_.decided_to + 1), s_.flushed_at + 1);
    if (!s_.decided) at = s_.t4;
    Advance(at);
  }
  const std::uint64_t at = std::max(now, s_.ready[s_.head]);
  Advance(at);
  return at;
}

std::uint64_t BusInterface::TakeAwaited(std::uint64_t now) {
  const std::uint64_t at = AwaitByte(now);
  if (s_.count != 0) {
    s_.head = std::uint8_t((s_.head + 1) & (BusUnitState::kRing - 1));
    --s_.count;
  }
  return at;
}

void BusInterface::WithdrawFetch() {
  s_.count = std::uint8_t(s_.count - s_.fetched);
  s_.fetch_ip = std::uint16_t(s_.fetch_ip - s_.fetched);
  s_.fetched = 0;
  s_.t4 = s_.previous_t4;
  s_.fetch = s_.previous_fetch;
  s_.decided = true;
  if (observer_ != nullptr) observer_->OnCycleWithdrawn();
}

std::uint64_t BusInterface::Request(std::uint64_t now, BusCycleKind kind, std::uint32_t linear,
                                    unsigned cycles, std::uint32_t wait_states) {
  const std::uint64_t lost = AdvanceBefore<true>(now, now);
  std::uint64_t earliest = now + 1;
  if (lost != 0) {
    earliest = std::max(earliest, lost + 1);
  } else if (s_.fetch && s_.fetched != 0 && s_.t1 >= now) {
    // Decided but not begun: the fetch gives way, and its T1 is lost.
    earliest = std::max(earliest, s_.t1 + 1);
    WithdrawFetch();
  }
  // Seen at T4 of the cycle under way, or on an idle bus from the second clock after.
  std::uint64_t t1 = s_.t4 + 1;
  if (s_.decided) t1 = std::max(std::max(earliest, s_.t4 + 2), s_.flushed_at + 1) + 1;
  // Memory pages without wait states have none in the table, so no test for a cost-free memory.
  const bool memory = kind == BusCycleKind::kMemoryRead || kind == BusCycleKind::kMemoryWrite;
  std::uint32_t at = memory ? linear & Memory::kAddressMask : linear;
  std::uint64_t t4 = Begin(t1, kind, at, memory ? memory_.AccessPenalty(at, 1) : wait_states);
  for (unsigned i = 1; i < cycles; ++i) {
    at = memory ? (linear + i) & Memory::kAddressMask : linear + i;
    t4 = Begin(t4 + 1, kind, at, memory ? memory_.AccessPenalty(at, 1) : wait_states);
  }
  s_.fetched = 0;
  return t4;
}

std::uint64_t BusInterface::Suspend(std::uint64_t now) {
  if (AdvanceBefore<true>(now, now + 1) == 0 && s_.fetch && s_.fetched != 0 && s_.t1 > now) {
    WithdrawFetch();
  }
  s_.suspended = true;
  return s_.fetch && s_.t4 >= now ? s_.t4 : now;
}

void BusInterface::Flush(std::uint64_t now, std::uint32_t base, std::uint16_t ip) {
  Advance(now);
  if (s_.fetch && s_.fetched != 0 && s_.t1 >= now) WithdrawFetch();
  // A fetch under way brings nothing to the queue.
  s_.fetched = 0;
  s_.count = 0;
  s_.fetch_base = base;
  s_.fetch_ip = ip;
  s_.flushed_at = now;
  s_.suspended = false;
}

}  // namespace vx::pc
