#include "bench/timer.h"

#include <gtest/gtest.h>

namespace vx::bench {
namespace {

struct CountsCase {
  std::uint16_t timed;
  std::uint16_t reference;
  bool overflow;
  std::int32_t microseconds;
};

class CountsToMicrosecondsTest : public ::testing::TestWithParam<CountsCase> {};

TEST_P(CountsToMicrosecondsTest, Converts) {
  const CountsCase& c = GetParam();
  EXPECT_EQ(CountsToMicroseconds({c.timed, c.reference, c.overflow}), c.microseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountsToMicrosecondsTest,
    ::testing::Values(CountsCase{12, 12, false, 0},          // empty stretch
                      CountsCase{13, 12, false, 0},          // one count rounds down
                      CountsCase{10012, 12, false, 8381},    // exactly 10000 counts
                      CountsCase{11, 12, false, 54924},      // -1 wraps to 65535 counts
                      CountsCase{0, 0, true, -1},            // overflow
                      CountsCase{10012, 12, true, -1},       // overflow wins over the counts
                      CountsCase{65535, 0, false, 54924}));  // the largest result

}  // namespace
}  // namespace vx::bench
