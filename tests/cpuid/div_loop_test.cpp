// The division-loop timing: how LoopCount grows until the long run is long enough.
#include <gtest/gtest.h>

#include "cpuid/identification.h"
#include "scripted_port.h"

namespace vx::cpuid {
namespace {

using testing::ScriptedPort;

// A loop whose pairs take 1/256 of a PIT tick each: the first runs end within one tick.
RoutineOutcome FastLoop(PortRegisters& r) {
  const std::uint32_t pairs = (r.eax & 0xFF) == 0 ? r.ecx * 101 : r.ecx;
  r.eax = pairs / 256;
  return RoutineOutcome::kReturned;
}

TEST(DivLoopTest, RunsShorterThanATickGrowTheCount) {
  ScriptedPort port;
  port.Set(Routine::kDivLoop, FastLoop);
  Identification id(port, Build::kLibrary);
  EXPECT_EQ(id.TimeDivLoop(), 8192 * 101 / 256 - 8192 / 256);
  EXPECT_EQ(id.loop_count(), 8192);
}

TEST(DivLoopTest, ALoopThatCannotRunStopsAtOnce) {
  ScriptedPort port;
  port.Set(Routine::kDivLoop, [](PortRegisters&) { return RoutineOutcome::kFault; });
  Identification id(port, Build::kLibrary);
  EXPECT_EQ(id.TimeDivLoop(), 0);
  EXPECT_EQ(id.loop_count(), 2);
  EXPECT_EQ(port.Count(Routine::kDivLoop), 2);
}

}  // namespace
}  // namespace vx::cpuid
