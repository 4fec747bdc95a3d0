// One recorded single-instruction test run on the virtual 8086: the state it ends in, its
// clocks, and its bus cycles against the recording's per-clock trace.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vx::tools {

struct RecordedOutcome {
  std::string diff;  // what the final state got wrong; empty when it is right
  std::uint64_t clocks = 0;
  std::uint64_t recorded_clocks = 0;
  bool bus_agrees = false;     // every bus cycle begins when, where and as the recording's does
  std::string trace;           // ours, as "kind@clock" items (c code, r/w memory, i/o port)
  std::string recorded_trace;  // the recording's, the same way
};

class RecordedTestRunner {
 public:
  RecordedTestRunner();
  ~RecordedTestRunner();
  // `flags_mask`: the flags the instruction defines. Throws nlohmann::json::exception on a
  // malformed test.
  RecordedOutcome Run(const nlohmann::json& test, std::uint16_t flags_mask);

 private:
  struct Machine;
  std::unique_ptr<Machine> machine_;
};

}  // namespace vx::tools
