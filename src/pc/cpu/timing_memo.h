// Remembered timing of blocks on the 8086 family's bus interface unit. A block's clocks depend
// only on its instructions, the unit's state relative to the clock, the next bus holds and what
// the handlers tell the timing (their accesses' kinds and wait states, loop lengths, branches
// taken). The first run of a block from a given state is timed step by step and remembered
// with the list of those events; later runs from the same state run the handlers alone, check
// each event against the list as it comes and take the remembered end. On the first event that
// differs the events so far are timed for real and the block goes on timed step by step.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/cpu/bus_interface.h"
#include "pc/cpu/decode.h"

namespace vx::pc {

enum class TimingMemoMode : std::uint8_t {
  kOn,
  kOff,
  kCheck,  // time every block and compare with what is remembered
};

struct TimingMemoCounts {
  std::uint64_t hits = 0;        // blocks that took a remembered end
  std::uint64_t misses = 0;      // blocks timed step by step
  std::uint64_t checked = 0;     // checking mode: remembered ends compared
  std::uint64_t mismatches = 0;  // of those, ones that differed
};

// The unit's state relative to a clock, reduced to what its future behaviour can tell apart:
// values so far in the past that every later use is dominated by a later one are clamped.
struct BusShape {
  static constexpr std::size_t kWords = 18;
  std::array<std::int32_t, kWords> word{};
  bool operator==(const BusShape&) const = default;
};

// The shape of `bus` at clock `ref`, the instruction at cs_base:ip; false when it cannot be
// represented (values out of range, decisions not yet made up to `ref`).
bool ShapeOf(const BusUnitState& bus, std::uint64_t ref, std::uint32_t cs_base, std::uint16_t ip,
             BusShape& shape);
// Gives `bus` the state `shape` describes relative to `ref`.
void ApplyShape(const BusShape& shape, std::uint64_t ref, std::uint32_t cs_base, std::uint16_t ip,
                BusUnitState& bus);

// Whether a block that ends with this instruction may have its timing remembered: not one
// that reaches a port, waits or halts, or runs the coprocessor.
bool Rememberable(const Instruction& last);

// One event the handlers tell the timing: its kind, the block's instruction it came in and a
// value (packed), and what timing it for real needs besides (an address, a branch target).
struct MemoEvent {
  std::uint32_t what;
  std::uint32_t arg;
};
enum class MemoKind : std::uint32_t {
  kData,    // value: read, bytes, bus cycles, wait states of its first and last cycle
  kParam,   // value: the clocks
  kSwitch,  // value: the variant
  kBranch,  // arg: CS and IP
  kAfterRead,
  kAfterWrite,
  kEuClocks,
  kString,  // value: a repeated string's iterations, alignment or wait states
};
constexpr std::uint32_t PackEvent(MemoKind kind, unsigned index, std::uint32_t value) {
  return std::uint32_t(kind) | index << 3 | value << 7;
}
constexpr MemoKind EventKind(std::uint32_t what) { return MemoKind(what & 7); }
constexpr unsigned EventIndex(std::uint32_t what) { return what >> 3 & 15; }
constexpr std::uint32_t EventValue(std::uint32_t what) { return what >> 7; }

// Everything a block's start is looked up by: which block, the unit's shape and the next holds.
struct MemoKey {
  std::uint32_t block = 0;   // the block's serial number
  std::uint32_t shape = 0;   // an interned BusShape
  std::int32_t hold_at = 0;  // the next hold request, relative (kFar: none within reach)
  std::int32_t run_next = 0;
  std::uint32_t run_clocks = 0;
  std::uint32_t ip_odd = 0;
  // 0, or for a block whose holds run on into the run's next page: the alike ones left + 1.
  std::uint32_t crossing = 0;
  std::uint64_t whole = 0, part = 0, carried = 0, denominator = 0;
  bool operator==(const MemoKey&) const = default;
};

// The run's carried part as the key holds it: kAllCarry or kNoCarry where each of the next
// kRegularSteps requests' steps is the longer or each the shorter one, kAllCarryLong or
// kNoCarryLong where each of the next kLongRegularSteps is (for blocks as long as a string).
inline constexpr std::uint64_t kAllCarry = UINT64_MAX;
inline constexpr std::uint64_t kNoCarry = UINT64_MAX - 1;
inline constexpr std::uint64_t kAllCarryLong = UINT64_MAX - 2;
inline constexpr std::uint64_t kNoCarryLong = UINT64_MAX - 3;

// The run's `left` and `after` once `taken` more of its holds are granted; false where they
// reach past the page after its alike holds.
bool TakeHolds(std::uint32_t taken, std::uint32_t every, std::uint32_t& left, std::uint32_t& after);

struct TimingMemo {
  // A hold requested this far ahead or more is beyond any block's reach.
  static constexpr std::int64_t kFar = std::int64_t{1} << 16;
  static constexpr std::size_t kShapeSlots = 1 << 14;
  static constexpr std::size_t kMaxShapes = kShapeSlots / 2;
  static constexpr std::size_t kEntrySlots = 1 << 16;
  static constexpr std::size_t kMaxEntries = kEntrySlots / 2;
  static constexpr std::size_t kMaxEvents = std::size_t{1} << 21;
  static constexpr unsigned kAlternatives = 4;
  // Holds whose request steps are all alike this many times on are remembered alike.
  static constexpr std::uint64_t kRegularSteps = 64;
  static constexpr std::uint64_t kLongRegularSteps = 1024;
  // Blocks whose holds run on into the next page are remembered up to this far from it.
  static constexpr std::uint32_t kCrossingReach = 256;
  // An entry's successor_proof: set, holds were left, the carried class is to be tested.
  static constexpr std::uint8_t kProven = 1, kHoldsLeft = 2, kCarryTested = 4;

  // A power of two in size (128 bytes), so that an entry's number from its place is a shift.
  struct alignas(64) Entry {
    MemoKey key;
    std::uint32_t next_alternative = 0;  // an entry's number + 1 with the same key; 0 none
    std::uint32_t successor = 0;         // the latest entry found after this one's end, number + 1
    std::uint32_t other_successor = 0;   // the one found before it (an end that branches)
    // Set once the successor's key was found to hold after this end where everything it tests
    // but the block, its code's wait states, whether holds are left and at most the carried
    // class follows from this key and outcome; 0: tested field by field.
    std::uint8_t successor_proof = 0;
    std::uint8_t other_proof = 0;
    std::uint32_t first_event = 0;
    std::uint32_t event_count = 0;
    // The outcome: the clocks, the unit's shape at the end, the holds granted from the run and
    // where the run and the next request stand, relative to the start.
    std::uint32_t clocks = 0;
    std::uint32_t end_shape = 0;
    std::uint32_t granted = 0;
    std::uint32_t end_ip_odd = 0;
    bool hold_moved = false;
    std::int64_t end_hold_at = 0;
    std::int64_t end_run_next = 0;
    std::uint64_t carried_by = 0;
  };

  // The start a block was last found by (at its serial's low bits), so that a block starting
  // as it did before is found without hashing its shape and key.
  struct Recent {
    BusShape shape;  // the key's shape
    MemoKey key;
    std::uint32_t entry = 0;  // Find's answer, number + 1; 0 none
  };
  static constexpr std::size_t kRecentSlots = 256;

  TimingMemo();
  void Clear();
  // The shape's number, interned; false when no more can be held (Clear first).
  bool Intern(const BusShape& shape, std::uint32_t& id);
  // The first entry with this key, or null.
  Entry* Find(const MemoKey& key);
  // A new entry for the key (after the ones there are); null when full or when the key has
  // as many as it may hold.
  Entry* Add(const MemoKey& key, const MemoEvent* events, std::size_t count);

  std::vector<BusShape> shapes;
  std::vector<std::uint32_t> shape_slots;  // a shape's number + 1; 0 free
  std::vector<Entry> entries;
  std::vector<std::uint32_t> entry_slots;  // an entry's number + 1; 0 free
  std::vector<std::uint32_t> events;       // the entries' event kinds and values, in order
  std::array<Recent, kRecentSlots> recent;
  TimingMemoCounts counts;
};

}  // namespace vx::pc
