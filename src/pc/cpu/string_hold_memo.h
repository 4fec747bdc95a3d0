#pragma once
// What a repeated string instruction on the bus interface unit does from one regular bus hold
// to the next, remembered per shape of iteration and phase of the hold, so that a long string
// meets each hold with a look-up instead of cycle by cycle.

#include <array>
#include <cstdint>

namespace vx::pc {

struct StringHoldMemo {
  static constexpr unsigned kPhases = 64;
  static constexpr unsigned kShapes = 8;
  // From the point where a run of whole iterations stops short of a hold (the next hold's
  // request `phase` clocks before that run's last cycle would begin) to the same point before
  // the next one.
  struct Step {
    std::uint32_t iterations = 0;  // 0: not known yet
    std::uint32_t clocks = 0;
    std::uint32_t holds = 0;       // granted, all from the hold device's run
    std::int32_t hold_at = 0;      // the next request, from the step's end
    std::int32_t bus_free = 0;     // likewise
    std::uint32_t next_phase = 0;  // the phase it leaves (kPhases: beyond the table)
    bool regular = false;          // that next request is the run's next one
    // Where regular steps of the same carry lead back here: the whole cycle's sums (0: none
    // known).
    std::uint32_t cycle_clocks = 0;
    std::uint32_t cycle_iterations = 0;
    std::uint32_t cycle_holds = 0;
  };
  struct Shape {
    std::uint64_t key = 0;                  // 0: unused
    std::array<Step, kPhases * 2> steps{};  // by phase, then whether the first hold carries
  };
  std::array<Shape, kShapes> shapes{};
  unsigned next_reused = 0;
  // The steps met so far on the current walk (a stretch with one carry), by when and where,
  // for finding cycles.
  std::uint64_t walk = 0;
  std::array<std::uint64_t, kPhases * 2> seen_on{};
  std::array<std::uint8_t, kPhases * 2> seen_at{};

  // The steps of iterations of that shape (zeroed when the slot is taken anew).
  Shape& ShapeFor(std::uint64_t key) {
    for (Shape& shape : shapes) {
      if (shape.key == key) return shape;
    }
    Shape& shape = shapes[next_reused];
    next_reused = (next_reused + 1) % kShapes;
    shape = Shape{};
    shape.key = key;
    return shape;
  }
};

}  // namespace vx::pc
