// Ctrl-C and termination requests as a count the program polls. The handler does nothing but
// count, so the program itself offers to save and restores the terminal on its way out.
#pragma once

namespace vx::pc {

class StopSignals {
 public:
  // Catches SIGINT and SIGTERM while the object lives.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Requests so far.
  static unsigned Count();
  // The signal of the last request (SIGINT or SIGTERM), 0 before any.
  static int Last();
};

// True once for every request since the previous call that returned true.
class StopWatch {
 public:
  bool Take();

 private:
  unsigned seen_ = 0;
};

}  // namespace vx::pc
