/*
 * Remembers how long a block took from a given timing state and what state it left, so that the
 * same start need not be timed again. A key is built from the block, the bus unit's shape, the
 * code parity and the coming holds. The executor then follows a remembered list of events or times
 * the block while logging them. If a followed block departs from its list, another outcome of that
 * key is tried, or the events so far are replayed through the real timing. Clocks are kept as
 * distances, and a remembered end supplies the next block's starting shape.
 */
#include "pc/cpu/timing_memo.h"

#include <algorithm>
#include <cstring>

#include "pc/cpu/executor.h"
#include "pc/cpu/remembered_hit.h"

namespace vx::pc {

namespace {

// Half the reach of a signed 32-bit word, so a distance that Relative accepts fits its word with
// room to spare.
constexpr std::int64_t kRange = std::int64_t{1} << 30;
// The longest wait after a read's or write's T4 that any step adds.
constexpr std::uint64_t kLongestAfterData = 256;

// Stores a clock as its signed distance from ref: 990 against 1000 gives -10, since the unsigned
// difference wraps and the cast reads it as negative. At 2^30 clocks or more either way it returns
// false and leaves out untouched.
bool Relative(std::uint64_t value, std::uint64_t ref, std::int32_t& out) {
  const std::int64_t d = std::int64_t(value - ref);
  if (d <= -kRange || d >= kRange) return false;
  out = std::int32_t(d);
  return true;
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001B3u; }

std::size_t ShapeHash(const BusShape& shape) {
  std::uint64_t h = 0xCBF29CE484222325u;
  // Two words at a time: the hash only places shapes, what is equal is decided by comparing.
  for (std::size_t i = 0; i < BusShape::kWords; i += 2) {
    // The copy takes words i and i + 1, so kWords must be even, or the last copy would read past
    // the array.
    std::uint64_t pair = 0;
    std::memcpy(&pair, &shape.word[i], sizeof pair);
    h = Mix(h, pair);
  }
  // The shift binds tighter than the xor. It folds high bits into the low ones, which are what the
  // slot masks keep.
  return std::size_t(h ^ h >> 29);
}

// A collision costs a further probe and not a wrong answer, because Find and Add compare whole
// keys.
std::size_t KeyHash(const MemoKey& key) {
  std::uint64_t h = 0xCBF29CE484222325u;
  h = Mix(h, key.block);
  h = Mix(h, key.shape);
  h = Mix(h, std::uint32_t(key.hold_at));
  h = Mix(h, std::uint32_t(key.run_next));
  h = Mix(h, key.run_clocks | key.ip_odd << 31 | std::uint64_t{key.crossing} << 32);
  h = Mix(h, key.whole ^ key.part << 20 ^ key.carried << 40 ^ key.denominator);
  return std::size_t(h ^ h >> 29);
}

}  // namespace

// Writes the unit's state as distances from ref, raising values too old to matter to a common
// floor, so that states which act alike get equal shapes. With ref 1000 the data floor is 744:
// reads done at 500 and at 700 both become -256. Returns false if decided_to lies before ref, the
// count exceeds the ring or a distance is out of range; the shape may then be half filled and must
// not be used.
bool ShapeOf(const BusUnitState& bus, std::uint64_t ref, std::uint32_t cs_base, std::uint16_t ip,
             BusShape& shape) {
  if (bus.decided_to < ref || bus.count > BusUnitState::kRing) return false;
  auto& w = shape.word;
  // A fetch that can still give way hands the bus back to the cycle before it.
  const bool withdrawable = bus.fetch && bus.fetched != 0;
  // Every later clock compared with these is at or after `ref`, and every later decision
  // after decided_to (which only grows): earlier values all act alike.
  std::uint64_t free_floor = std::min(ref, bus.t4 + 1);
  // While the fetch can still give way, the bus may turn out to be free from the end of the cycle
  // before it, so bus_free has to stay distinct down to that earlier clock.
  if (withdrawable) free_floor = std::min(free_floor, bus.previous_t4 + 1);
  // Both floors stop at zero near the start of the clock, where the subtraction would wrap to a
  // huge value.
  const std::uint64_t data_floor = ref > kLongestAfterData ? ref - kLongestAfterData : 0;
  const std::uint64_t t1_floor = ref != 0 ? ref - 1 : 0;
  bool ok = Relative(std::max(bus.t1, t1_floor), ref, w[0]) && Relative(bus.t4, ref, w[1]) &&
            Relative(withdrawable ? bus.previous_t4 : ref, ref, w[2]) &&
            Relative(bus.decided_to, ref, w[3]) &&
            Relative(std::max(bus.flushed_at, ref), ref, w[4]) &&
            Relative(std::max(bus.bus_free, free_floor), ref, w[5]) &&
            Relative(std::max(bus.read_done, data_floor), ref, w[6]) &&
            Relative(std::max(bus.write_done, data_floor), ref, w[7]);
  // Unused places are zeroed because shapes are hashed and compared whole; leftovers would make
  // equal states look different.
  std::fill(w.begin() + 8, w.begin() + 8 + BusUnitState::kRing, 0);
  // Read from head onwards, so the queue's position in the ring leaves no trace in the shape. The
  // mask needs kRing to be a power of two.
  for (unsigned i = 0; i < bus.count; ++i) {
    ok = ok && Relative(std::max(bus.ready[(bus.head + i) & (BusUnitState::kRing - 1)], ref), ref,
                        w[8 + i]);
  }
  // The count is in bits 0 to 7, fetched in 8 to 15 and the flags from 16 up. Bit 20 sets apart a
  // unit whose segment base is not the code's; ApplyShape does not read it, and MemoRecordEnd
  // stores no end that would have it set.
  w[16] = std::int32_t(bus.count | unsigned(bus.fetched) << 8 | unsigned(bus.fetch) << 16 |
                       unsigned(withdrawable && bus.previous_fetch) << 17 |
                       unsigned(bus.decided) << 18 | unsigned(bus.suspended) << 19 |
                       unsigned(bus.fetch_base != cs_base) << 20);
  // Kept modulo 65536, so the distance does not depend on where the code lies: fetch_ip 0x0002
  // with ip 0xFFFE gives 4.
  w[17] = std::uint16_t(bus.fetch_ip - ip);
  return ok;
}

// Undoes ShapeOf for a new clock, base and ip. What comes back is the floored state and not the
// exact one recorded, and the queue starts again at head 0. Places in ready beyond count keep
// their old contents.
void ApplyShape(const BusShape& shape, std::uint64_t ref, std::uint32_t cs_base, std::uint16_t ip,
                BusUnitState& bus) {
  const auto& w = shape.word;
  // Widened as a signed value first, so that a negative distance goes back in time: -10 from 1000
  // gives 990.
  auto at = [ref](std::int32_t v) { return ref + std::uint64_t(std::int64_t{v}); };
  bus.t1 = at(w[0]);
  bus.t4 = at(w[1]);
  bus.previous_t4 = at(w[2]);
  bus.decided_to = at(w[3]);
  bus.flushed_at = at(w[4]);
  bus.bus_free = at(w[5]);
  bus.read_done = at(w[6]);
  bus.write_done = at(w[7]);
  const unsigned flags = unsigned(w[16]);
  bus.head = 0;
  bus.count = std::uint8_t(flags & 0xFF);
  for (unsigned i = 0; i < bus.count; ++i) bus.ready[i] = at(w[8 + i]);
  bus.fetched = std::uint8_t(flags >> 8);
  bus.fetch = (flags >> 16 & 1) != 0;
  bus.previous_fetch = (flags >> 17 & 1) != 0;
  bus.decided = (flags >> 18 & 1) != 0;
  bus.suspended = (flags >> 19 & 1) != 0;
  bus.fetch_base = cs_base;
  bus.fetch_ip = std::uint16_t(ip + unsigned(w[17]));
}

TimingMemo::TimingMemo() { Clear(); }

// Everything is dropped together, because shapes, entries and events refer to one another by
// number; recent holds such numbers too. Numbers and pointers the executor took earlier are stale
// after this. In the slot tables 0 means empty, hence the index + 1 stored there.
void TimingMemo::Clear() {
  shapes.clear();
  shapes.reserve(1024);
  shape_slots.assign(kShapeSlots, 0);
  entries.clear();
  entries.reserve(4096);
  entry_slots.assign(kEntrySlots, 0);
  events.clear();
  events.reserve(1 << 16);
  recent.fill(Recent{});
}

// Gives equal shapes one number, so keys can compare a number in place of a shape. Probing ends at
// an equal shape or an empty slot, which needs kShapeSlots to be a power of two greater than
// kMaxShapes. A full table refuses only shapes it does not hold yet.
bool TimingMemo::Intern(const BusShape& shape, std::uint32_t& id) {
  std::size_t slot = ShapeHash(shape) & (kShapeSlots - 1);
  while (shape_slots[slot] != 0) {
    if (shapes[shape_slots[slot] - 1] == shape) {
      id = shape_slots[slot] - 1;
      return true;
    }
    slot = (slot + 1) & (kShapeSlots - 1);
  }
  if (shapes.size() == kMaxShapes) return false;
  shapes.push_back(shape);
  id = std::uint32_t(shapes.size() - 1);
  shape_slots[slot] = id + 1;
  return true;
}

// Returns the first outcome stored for the key; others from the same start hang on
// next_alternative. The pointer holds until Add grows the entries or Clear empties them.
TimingMemo::Entry* TimingMemo::Find(const MemoKey& key) {
  std::size_t slot = KeyHash(key) & (kEntrySlots - 1);
  while (entry_slots[slot] != 0) {
    Entry& entry = entries[entry_slots[slot] - 1];
    if (entry.key == key) return &entry;
    slot = (slot + 1) & (kEntrySlots - 1);
  }
  return nullptr;
}

// Puts a new key in a slot of its own and a further outcome of a known key at the end of its
// alternatives. Returns null when the entries, the events or this key's alternatives are full. The
// caller still has to fill in the clocks and the end state.
TimingMemo::Entry* TimingMemo::Add(const MemoKey& key, const MemoEvent* logged, std::size_t count) {
  if (entries.size() == kMaxEntries || events.size() + count > kMaxEvents) return nullptr;
  std::size_t slot = KeyHash(key) & (kEntrySlots - 1);
  Entry* last = nullptr;
  while (entry_slots[slot] != 0) {
    Entry& entry = entries[entry_slots[slot] - 1];
    if (entry.key == key) {
      last = &entry;
      break;
    }
    slot = (slot + 1) & (kEntrySlots - 1);
  }
  unsigned alternatives = 0;
  if (last != nullptr) {
    ++alternatives;
    while (last->next_alternative != 0) {
      last = &entries[last->next_alternative - 1];
      ++alternatives;
    }
    if (alternatives == kAlternatives) return nullptr;
  }
  const std::uint32_t number = std::uint32_t(entries.size());
  // `last` stays valid: the reserve below is never outgrown between here and its use.
  if (entries.size() == entries.capacity()) {
    // Growing moves the entries, so the pointer is turned into an index and back around the
    // reserve.
    const std::uint32_t last_number = last != nullptr ? std::uint32_t(last - entries.data()) : 0;
    entries.reserve(std::min(kMaxEntries, 2 * entries.size()));
    if (last != nullptr) last = &entries[last_number];
  }
  entries.emplace_back();
  Entry& entry = entries.back();
  entry.key = key;
  entry.first_event = std::uint32_t(events.size());
  entry.event_count = std::uint32_t(count);
  // The args are left out: matching looks at what alone, and a replay takes the args from the
  // executor's own log.
  for (std::size_t i = 0; i < count; ++i) events.push_back(logged[i].what);
  if (last != nullptr) {
    last->next_alternative = number + 1;
  } else {
    entry_slots[slot] = number + 1;
  }
  return &entry;
}

// Takes holds off a run, passing into the next page at most once. With left 2 and taken 5, two use
// up this page, one opens the next and beyond is 2, which comes off the left that NextPage sets.
// On false, left and after are unchanged.
bool TakeHolds(std::uint32_t taken, std::uint32_t every, std::uint32_t& left,
               std::uint32_t& after) {
  if (taken <= left) {
    left -= taken;
    return true;
  }
  if (after == 0) return false;
  const std::uint32_t beyond = taken - left - 1;
  BusHold::Run run;
  run.after = after;
  run.every = every;
  run.NextPage();
  if (beyond > run.left) return false;
  left = run.left - beyond;
  after = run.after;
  return true;
}

// Turns down two-byte and truncated forms, IN and OUT (E4 to E7, EC to EF), the coprocessor
// escapes (D8 to DF), WAIT (9B) and HLT (F4). Ports, the coprocessor and waiting depend on things
// that a memo key does not hold.
bool Rememberable(const Instruction& last) {
  if (last.two_byte || last.truncated) return false;
  const std::uint8_t op = last.opcode;
  if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF)) return false;
  if (op >= 0xD8 && op <= 0xDF) return false;
  return op != 0x9B && op != 0xF4;
}

// ---- the executor's side

void Executor::MemoSettleNow() {
  // The unit's state after a remembered end is written back late. The shape number, clock, base
  // and ip must still be those of that same end, and the memo must not have been cleared since.
  memo_unsettled_ = false;
  ApplyShape(c_.timing_memo->shapes[memo_chain_shape_], memo_chain_clock_, memo_settle_base_,
             memo_settle_ip_, c_.hidden.bus);
}

// The choice can come before the settling because a chained start takes its shape number from the
// previous end instead of reading the unit.
void Executor::MemoStartOutOfLine(const CpuCore::Block& block, std::uint32_t linear) {
  MemoChoose(block, linear);
  // Only the handlers alone leave the unit's state unlooked at.
  if (memo_ != MemoState::kFast) MemoSettle();
}

// The block after a remembered end is most often the one that followed it before, from the
// state that end leaves: its entry is checked field by field against the state as it is, as
// MemoChoose builds the key, without building one or looking it up.
bool Executor::MemoTakeSuccessor(const CpuCore::Block& block, std::uint32_t linear) {
  // A clock that has moved means something was timed since the previous end. Both memo_previous_
  // and memo_successor_ must be non-zero on entry, as each is used as a number minus one.
  if (!memo_chained_ || memo_chain_clock_ != c_.cycles) return false;
  TimingMemo& memo = *c_.timing_memo;
  TimingMemo::Entry& previous = memo.entries[memo_previous_ - 1];
  // Blocks without remembered timing have serial 0, which no key holds.
  if (memo.entries[memo_successor_ - 1].key.block != block.serial) {
    // The end went the other way: that way's successor first from now on.
    if (previous.other_successor == 0 ||
        memo.entries[previous.other_successor - 1].key.block != block.serial) {
      return false;
    }
    // A proof belongs to its link, so the two are swapped together.
    std::swap(previous.successor, previous.other_successor);
    std::swap(previous.successor_proof, previous.other_proof);
    memo_successor_ = previous.successor;
  }
  TimingMemo::Entry& entry = memo.entries[memo_successor_ - 1];
  const MemoKey& key = entry.key;
  if (!CodeWaitFree(m_, block, linear)) return false;
  const std::uint64_t start = c_.cycles;
  const std::uint32_t left = c_.bus_hold != nullptr ? c_.bus_hold->run.left : 0;
  const std::uint32_t after = c_.bus_hold != nullptr ? c_.bus_hold->run.after : 0;
  // A proof earned with holds left says nothing about a start without any, whose key has its run
  // fields at zero, so the two cases are told apart.
  const std::uint8_t proof =
      std::uint8_t(TimingMemo::kProven | ((left | after) != 0 ? TimingMemo::kHoldsLeft : 0));
  if ((previous.successor_proof & (TimingMemo::kProven | TimingMemo::kHoldsLeft)) == proof) {
    if ((previous.successor_proof & TimingMemo::kCarryTested) != 0 &&
        key.carried != CarriedClass(c_.bus_hold->run)) {
      return false;
    }
  } else {
    // Shapes are interned, so comparing numbers is enough to compare states.
    if (key.shape != memo_chain_shape_) return false;
    const std::int64_t hold = std::int64_t(c_.hold_at - start);
    if (c_.hold_at == UINT64_MAX || hold >= TimingMemo::kFar) {
      if (key.hold_at != TimingMemo::kFar) return false;
    } else {
      if (key.hold_at != hold) return false;
      const BusHold::Run& run = c_.bus_hold->run;
      if (run.left != 0 || run.after != 0) {
        if (key.run_next != std::int64_t(run.next - start) || key.run_clocks != run.clocks ||
            key.whole != run.whole || key.part != run.part || key.denominator != run.denominator ||
            key.carried != CarriedClass(run)) {
          return false;
        }
      } else if (key.run_next != 0 || key.run_clocks != 0 ||
                 (key.whole | key.part | key.carried | key.denominator) != 0) {
        return false;
      }
    }
    if (key.ip_odd != FetchParity()) return false;
    // What the previous end leaves is a function of its key and outcome where that key holds
    // the hold exactly (a far one is clamped). A carried class stands for many values: they
    // carry on alike only while the end adds nothing to them, else the class is tested.
    const MemoKey& from = previous.key;
    if (from.hold_at != TimingMemo::kFar) {
      const bool class_moves =
          from.carried >= kNoCarryLong && previous.carried_by != 0 && (left | after) != 0;
      previous.successor_proof = std::uint8_t(proof | (class_moves ? TimingMemo::kCarryTested : 0));
    }
  }
  if (start + entry.clocks >= c_.block_limit || !MemoHoldsFit(entry, left, after)) return false;
  MemoTake(entry, block, left, after);
  return true;
}

// Builds the key for a block's start and decides how it runs: kFast along a remembered entry,
// kRecord, or kOff at the early returns. The chain is read before it is cleared, so it serves one
// start. In the check mode a block with a known entry is still timed, for MemoRecordEnd to
// compare.
void Executor::MemoChoose(const CpuCore::Block& block, std::uint32_t linear) {
  memo_ = MemoState::kOff;
  const bool chained = memo_chained_ && memo_chain_clock_ == c_.cycles;
  memo_chained_ = false;
  memo_successor_ = 0;
  if (block.remembered == 0) return;
  if (c_.timing_memo_mode == TimingMemoMode::kOff || c_.bus_observer != nullptr) return;
  // Code fetched from pages without wait states only: fetches are not among the events.
  if (!CodeWaitFree(m_, block, linear)) return;
  if (!c_.timing_memo) c_.timing_memo = std::make_unique<TimingMemo>();
  TimingMemo& memo = *c_.timing_memo;
  const std::uint64_t start = c_.cycles;
  const std::uint32_t base = SegBase(kCs);
  memo_key_from_ = nullptr;
  MemoKey& key = memo_key_;
  key = MemoKey{};
  key.block = block.serial;
  // One latest look-up is kept per slot. Blocks whose serials share their low bits push one
  // another out, which costs a search and nothing more.
  TimingMemo::Recent& recent = memo.recent[block.serial & (TimingMemo::kRecentSlots - 1)];
  if (chained) {
    key.shape = memo_chain_shape_;
  } else {
    BusShape shape;
    if (!ShapeOf(c_.hidden.bus, start, base, s_.ip, shape)) return;
    if (recent.entry != 0 && recent.key.block == block.serial && recent.shape == shape) {
      key.shape = recent.key.shape;
    } else if (!memo.Intern(shape, key.shape)) {
      // Keys hold shape numbers, so a full shape table means dropping the whole memo and numbering
      // this shape afresh. No previous entry is in use here, since the start is not chained.
      memo.Clear();
      if (!memo.Intern(shape, key.shape)) return;
    }
  }
  const std::int64_t hold = std::int64_t(c_.hold_at - start);
  if (c_.hold_at == UINT64_MAX || hold >= TimingMemo::kFar) {
    // No hold at all and a hold too far away to matter share one clamped value. That works because
    // MemoRecordEnd stores only outcomes that stay within kFar clocks of their start.
    key.hold_at = std::int32_t(TimingMemo::kFar);
  } else {
    if (hold <= -TimingMemo::kFar) return;
    key.hold_at = std::int32_t(hold);
    const BusHold::Run& run = c_.bus_hold->run;
    // Once a run is used up its fields stay zero in the key, so starts that differ only in a
    // finished run share an entry.
    if (run.left != 0 || run.after != 0) {
      const std::int64_t next = std::int64_t(run.next - start);
      if (next <= -TimingMemo::kFar || next >= TimingMemo::kFar) return;
      key.run_next = std::int32_t(next);
      key.run_clocks = run.clocks;
      key.whole = run.whole;
      key.part = run.part;
      key.carried = CarriedClass(run);
      key.denominator = run.denominator;
    }
  }
  key.ip_odd = FetchParity();
  memo_block_ = &block;
  // The start is kept for a later replay or recording, since the clock and ip move on as the block
  // runs.
  memo_start_ = start;
  memo_base_ = base;
  memo_ip_ = s_.ip;
  memo_stop_ = block.remembered;
  memo_logged_ = 0;
  memo_spoilt_ = false;
  memo_left_ = c_.bus_hold != nullptr ? c_.bus_hold->run.left : 0;
  memo_after_ = c_.bus_hold != nullptr ? c_.bus_hold->run.after : 0;
  auto find = [&memo, &key, &recent]() {
    if (recent.entry != 0 && recent.key == key) return &memo.entries[recent.entry - 1];
    TimingMemo::Entry* const found = memo.Find(key);
    if (found != nullptr) {
      recent.shape = memo.shapes[key.shape];
      recent.key = key;
      recent.entry = std::uint32_t(found - memo.entries.data()) + 1;
    }
    return found;
  };
  // Blocks follow one another as before: the entry found after the previous one's end.
  TimingMemo::Entry* previous = nullptr;
  if (chained && memo_previous_ != 0) {
    previous = &memo.entries[memo_previous_ - 1];
    // Tried from the cheapest on: the usual successor, the other one, then a search. One found by
    // search goes first, the old first becomes second and the old second is forgotten. Its proof
    // starts at 0, so MemoTakeSuccessor compares the key in full before trusting the link.
    if (previous->successor != 0 && memo.entries[previous->successor - 1].key == key) {
      memo_entry_ = &memo.entries[previous->successor - 1];
    } else if (previous->other_successor != 0 &&
               memo.entries[previous->other_successor - 1].key == key) {
      std::swap(previous->successor, previous->other_successor);
      std::swap(previous->successor_proof, previous->other_proof);
      memo_entry_ = &memo.entries[previous->successor - 1];
    } else {
      memo_entry_ = find();
      if (memo_entry_ != nullptr) {
        previous->other_successor = previous->successor;
        previous->other_proof = previous->successor_proof;
        previous->successor = std::uint32_t(memo_entry_ - memo.entries.data()) + 1;
        previous->successor_proof = 0;
      }
    }
  } else {
    memo_entry_ = find();
  }
  // Holds that run on into the next page: timed otherwise, remembered apart.
  if (memo_after_ != 0 && memo_left_ < TimingMemo::kCrossingReach &&
      (memo_entry_ == nullptr || memo_entry_->granted > memo_left_)) {
    // Stored as left + 1, so that 0 can mean no crossing. With 3 holds left and an entry that
    // grants 5, the run passes into the next page, and the outcome is sought under crossing 4, the
    // number MemoRecordEnd gives it.
    MemoKey crossing = key;
    crossing.crossing = memo_left_ + 1;
    if (TimingMemo::Entry* entry = memo.Find(crossing); entry != nullptr) {
      key = crossing;
      memo_entry_ = entry;
      if (previous != nullptr) {
        previous->other_successor = previous->successor;
        previous->other_proof = previous->successor_proof;
        previous->successor = std::uint32_t(memo_entry_ - memo.entries.data()) + 1;
        previous->successor_proof = 0;
      }
    }
  }
  // Stays 0 until this block's end names its entry, so a recording that is given up does not leave
  // the next block linked to an older one.
  memo_previous_ = 0;
  if (memo_entry_ != nullptr && c_.timing_memo_mode == TimingMemoMode::kOn &&
      start + memo_entry_->clocks < c_.block_limit &&
      MemoHoldsFit(*memo_entry_, memo_left_, memo_after_)) {
    memo_ = MemoState::kFast;
    memo_list_ = memo_next_ = memo.events.data() + memo_entry_->first_event;
    memo_end_ = memo_next_ + memo_entry_->event_count;
    return;
  }
  // The counters have to be taken before anything is timed, because the recording works with
  // differences from them.
  MemoSnapshot();
  memo_ = MemoState::kRecord;
}

void Executor::MemoSnapshot() {
  memo_hold_at_ = c_.hold_at;
  memo_hold_calls_ = c_.hold_calls;
  memo_granted_ = c_.bus_hold != nullptr ? c_.bus_hold->run.granted : 0;
  memo_carried_ = c_.bus_hold != nullptr ? c_.bus_hold->run.carried : 0;
}

// A fast run keeps its place through memo_next_, so the number of events is worked out here. Only
// what is copied; the args must already be in memo_log_.
void Executor::MemoTakeLog() {
  memo_logged_ = std::size_t(memo_next_ - memo_list_);
  for (std::size_t i = 0; i < memo_logged_; ++i) memo_log_[i].what = memo_list_[i];
}

// Deals with an event the followed entry does not have at this point. True means another entry
// fits and the fast run goes on from it; false means the block has been timed for real up to this
// event and is being recorded.
bool Executor::MemoDiffers(std::uint32_t what, std::uint32_t arg) {
  TimingMemo& memo = *c_.timing_memo;
  MemoTakeLog();
  MemoOwnKey();
  // Another outcome remembered from the same start, with the same events so far.
  if (memo_logged_ < kMemoLog) {
    for (TimingMemo::Entry* entry = memo.Find(memo_key_); entry != nullptr;
         entry = entry->next_alternative != 0 ? &memo.entries[entry->next_alternative - 1]
                                              : nullptr) {
      // An entry without an event at this position cannot match: with 3 logged it needs at least
      // 4.
      if (entry == memo_entry_ || entry->event_count <= memo_logged_) continue;
      const std::uint32_t* events = memo.events.data() + entry->first_event;
      if (events[memo_logged_] != what || memo_start_ + entry->clocks >= c_.block_limit ||
          !MemoHoldsFit(*entry, memo_left_, memo_after_)) {
        continue;
      }
      std::size_t same = 0;
      while (same < memo_logged_ && events[same] == memo_log_[same].what) ++same;
      if (same != memo_logged_) continue;
      memo_entry_ = entry;
      memo_list_ = events;
      memo_next_ = events + memo_logged_ + 1;
      memo_end_ = events + entry->event_count;
      memo_log_[memo_logged_++] = {what, arg};
      return true;
    }
  }
  // The replay comes before the new event is logged, so it leaves that event out. If the log is
  // full, the recording is marked as spoilt.
  MemoReplay(memo_index_, true);
  memo_ = MemoState::kRecord;
  if (memo_logged_ < kMemoLog) {
    memo_log_[memo_logged_++] = {what, arg};
  } else {
    memo_spoilt_ = true;
  }
  return false;
}

// Gives up remembering this block without losing its timing: a fast run is replayed first, so that
// the unit, clock and holds are brought up to date, and the mark then makes MemoRecordEnd store
// nothing.
void Executor::MemoSpoil() {
  if (memo_ == MemoState::kFast) {
    MemoTakeLog();
    MemoReplay(memo_index_, true);
  }
  memo_ = MemoState::kRecord;
  memo_spoilt_ = true;
}

// Times the block again from its start out of the log. With complete 2 and partial set,
// instructions 0 and 1 run to their MicroFinish, while 2 gets its events so far and is left open.
void Executor::MemoReplay(unsigned complete, bool partial) {
  // Nothing was timed since the block began: the unit, the clock and the holds are as they
  // were then.
  MemoSettle();
  MemoSnapshot();
  const Instruction* const current = in_;
  const MemoState state = memo_;
  // Off meanwhile, so that the calls below are not taken for new events of the block. The state
  // and in_ are put back at the end.
  memo_ = MemoState::kOff;
  std::uint16_t start = memo_ip_;
  std::size_t e = 0;
  const unsigned through = complete + (partial ? 1u : 0u);
  for (unsigned i = 0; i < through; ++i) {
    in_ = &memo_block_->in[i];
    MicroBeginAt(memo_base_, start);
    start = std::uint16_t(start + in_->length);
    // The index e runs on from one instruction to the next, so the log must be in instruction
    // order.
    for (; e < memo_logged_ && EventIndex(memo_log_[e].what) == i; ++e) {
      const MemoEvent& event = memo_log_[e];
      const std::uint32_t value = EventValue(event.what);
      switch (EventKind(event.what)) {
        case MemoKind::kData:
          BusDataTimed((value & 1) != 0 ? BusCycleKind::kMemoryRead : BusCycleKind::kMemoryWrite,
                       event.arg, value >> 4 & 7);
          break;
        case MemoKind::kParam:
          MicroParam(value);
          break;
        case MemoKind::kSwitch:
          MicroSwitch(Micro(value));
          break;
        case MemoKind::kBranch:
          BranchTo(std::uint16_t(event.arg >> 16), std::uint16_t(event.arg));
          break;
        case MemoKind::kAfterRead:
          EuAfterRead(value);
          break;
        case MemoKind::kAfterWrite:
          EuAfterWrite(value);
          break;
        case MemoKind::kEuClocks:
          EuClocks(value);
          break;
        case MemoKind::kString:  // told before the string is timed, which it then does itself
          break;
      }
    }
    if (i < complete) MicroFinish();
  }
  in_ = current;
  memo_ = state;
}

// Notes both numbers even if the first already left the list, so that a recording holds the pair.
// True means the string's time comes from the entry, which requires these to be the last events of
// its list and the end to fit.
bool Executor::MemoString(std::uint32_t iterations, std::uint32_t pages) {
  const bool told = MemoNote(MemoKind::kString, iterations, 0);
  if (!MemoNote(MemoKind::kString, pages, 0) || !told) return false;
  // Moving the data leaves nothing to time it by: the end must be the remembered one.
  if (memo_next_ == memo_end_ && MemoEndFits() && FetchParity() == memo_entry_->end_ip_odd) {
    return true;
  }
  MemoSpoil();
  return false;
}

// Closes the block. A remembered end is taken only if the block ran whole, used up its list and
// the end fits. Otherwise the finished instructions are replayed and the block ends as a recorded
// one, which may be stored as a further alternative.
void Executor::MemoEnd(bool whole) {
  memo_stop_ = kNoStop;
  if (memo_ == MemoState::kFast) {
    if (whole && memo_next_ == memo_end_ && MemoEndFits()) [[likely]] {
      // The same events, the next instruction at the other parity: fetched otherwise.
      if (FetchParity() != memo_entry_->end_ip_odd) {
        MemoTakeLog();
        memo_entry_ = MemoSameEvents(FetchParity());
        if (memo_entry_ == nullptr || memo_start_ + memo_entry_->clocks >= c_.block_limit ||
            !MemoHoldsFit(*memo_entry_, memo_left_, memo_after_)) {
          MemoReplay(memo_index_, false);
          memo_ = MemoState::kRecord;
          return MemoRecordEnd(whole);
        }
      }
      MemoTakeEnd(*memo_entry_);
      return;
    }
    MemoTakeLog();
    MemoReplay(memo_index_, false);
    memo_ = MemoState::kRecord;
  }
  MemoRecordEnd(whole);
}

// The remembered outcome from this start with the events logged, going on at that parity.
TimingMemo::Entry* Executor::MemoSameEvents(std::uint32_t parity) {
  // The counts must be equal, so a list that merely begins alike is not taken. Args are not
  // compared.
  TimingMemo& memo = *c_.timing_memo;
  MemoOwnKey();
  for (TimingMemo::Entry* entry = memo.Find(memo_key_); entry != nullptr;
       entry = entry->next_alternative != 0 ? &memo.entries[entry->next_alternative - 1]
                                            : nullptr) {
    if (entry->event_count != memo_logged_ || entry->end_ip_odd != parity) continue;
    const std::uint32_t* events = memo.events.data() + entry->first_event;
    std::size_t i = 0;
    while (i < memo_logged_ && events[i] == memo_log_[i].what) ++i;
    if (i == memo_logged_) return entry;
  }
  return nullptr;
}

// Stores the outcome of a block that was timed for real, or gives up, in which case the block is
// timed again next time. Clocks are stored relative to the start, so the entry serves at a
// different clock with the same key.
void Executor::MemoRecordEnd(bool whole) {
  memo_ = MemoState::kOff;
  MemoOwnKey();
  TimingMemo& memo = *c_.timing_memo;
  ++memo.counts.misses;
  // An end shape holds the queue's segment as the code's (the next block's start).
  if (!whole || memo_spoilt_ || c_.hold_calls != memo_hold_calls_ || !MemoEndFits() ||
      c_.hidden.bus.fetch_base != SegBase(kCs)) {
    return;
  }
  const std::uint64_t start = memo_start_;
  const BusUnitState& bus = c_.hidden.bus;
  // The latest clock the block or the unit has reached, with 2 to spare. It must stay within kFar
  // because a key clamped there says only that no hold comes sooner.
  const std::uint64_t last =
      std::max({c_.cycles, bus.t1, bus.t4, bus.decided_to, bus.bus_free}) + 2;
  if (last - start >= std::uint64_t(TimingMemo::kFar)) return;
  std::uint32_t granted = 0;
  std::int64_t end_run_next = 0;
  std::uint64_t carried_by = 0;
  if (c_.bus_hold != nullptr) {
    const BusHold::Run& run = c_.bus_hold->run;
    const std::uint64_t taken = run.granted - memo_granted_;
    // TakeHolds must arrive at the same counts as the real run; an outcome whose holds it cannot
    // reproduce is not stored.
    std::uint32_t left = memo_left_, after = memo_after_;
    if (run.granted < memo_granted_ || taken > UINT32_MAX ||
        !TakeHolds(std::uint32_t(taken), run.every, left, after) || run.left != left ||
        run.after != after) {
      return;
    }
    // Into the next page: remembered by where its first hold falls.
    memo_key_.crossing = taken > memo_left_ ? memo_left_ + 1 : 0;
    if (memo_key_.crossing > TimingMemo::kCrossingReach) return;
    // A carried class stands for many values that act alike for a limited number of holds, while
    // an exact value has no such limit.
    const std::uint64_t alike = memo_key_.carried >= kNoCarry       ? TimingMemo::kRegularSteps
                                : memo_key_.carried >= kNoCarryLong ? TimingMemo::kLongRegularSteps
                                                                    : UINT64_MAX;
    if (taken >= alike) return;
    granted = std::uint32_t(taken);
    end_run_next = std::int64_t(run.next - start);
    carried_by = run.carried - memo_carried_;
  }
  const bool hold_moved = c_.hold_at != memo_hold_at_;
  // A hold that moved can be described only if the run granted holds and the key held its starting
  // place exactly.
  if (hold_moved && (granted == 0 || memo_key_.hold_at == TimingMemo::kFar)) return;
  BusShape shape;
  std::uint32_t end_shape = 0;
  if (!ShapeOf(bus, c_.cycles, SegBase(kCs), s_.ip, shape)) return;
  if (!memo.Intern(shape, end_shape)) {
    memo.Clear();
    return;
  }
  TimingMemo::Entry outcome;
  outcome.clocks = std::uint32_t(c_.cycles - start);
  outcome.end_shape = end_shape;
  outcome.granted = granted;
  outcome.end_ip_odd = FetchParity();
  outcome.hold_moved = hold_moved;
  outcome.end_hold_at = std::int64_t(c_.hold_at - start);
  outcome.end_run_next = granted != 0 ? end_run_next : 0;
  outcome.carried_by = granted != 0 ? carried_by : 0;
  // Set before the entry is stored: the shape number alone lets the next block start chained, even
  // when Add finds no room among the alternatives.
  memo_chained_ = true;
  memo_chain_clock_ = c_.cycles;
  memo_chain_shape_ = end_shape;

  TimingMemo::Entry* const same = MemoSameEvents(outcome.end_ip_odd);
  if (same != nullptr) {
    memo_previous_ = std::uint32_t(same - memo.entries.data()) + 1;
    // In the check mode the stored outcome is compared with the one just timed. A difference is
    // counted, and the stored entry stays as it is.
    if (c_.timing_memo_mode != TimingMemoMode::kCheck) return;
    ++memo.counts.checked;
    if (same->clocks != outcome.clocks || same->end_shape != outcome.end_shape ||
        same->granted != outcome.granted || same->end_ip_odd != outcome.end_ip_odd ||
        same->hold_moved != outcome.hold_moved ||
        (outcome.hold_moved && same->end_hold_at != outcome.end_hold_at) ||
        same->end_run_next != outcome.end_run_next || same->carried_by != outcome.carried_by) {
      ++memo.counts.mismatches;
    }
    return;
  }
  TimingMemo::Entry* entry = memo.Add(memo_key_, memo_log_.data(), memo_logged_);
  if (entry == nullptr) {
    // Full tables clear the memo, and the chain goes with it because its shape number no longer
    // exists. Too many alternatives for one key leave both as they are.
    if (memo.entries.size() == TimingMemo::kMaxEntries ||
        memo.events.size() + memo_logged_ > TimingMemo::kMaxEvents) {
      memo.Clear();
      memo_chained_ = false;
    }
    return;
  }
  // The assignment overwrites what Add filled in, so these three are saved first and put back
  // after it.
  const MemoKey key = entry->key;
  const std::uint32_t first = entry->first_event, count = entry->event_count;
  *entry = outcome;
  entry->key = key;
  entry->first_event = first;
  entry->event_count = count;
  memo_previous_ = std::uint32_t(entry - memo.entries.data()) + 1;
}

}  // namespace vx::pc
