/*
 * Counts SIGINT and SIGTERM in process-wide variables that every StopSignals object shares, and
 * lets each StopWatch detect new requests by comparing counts.
 */
#include "pc/terminal/stop_signals.h"

#include <csignal>

namespace vx::pc {

namespace {

volatile std::sig_atomic_t requests = 0;
volatile std::sig_atomic_t last_signal = 0;

extern "C" void OnStopSignal(int signal_number) {
  requests = requests + 1;
  last_signal = signal_number;
}

void Catch(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns, so the request is seen soon
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
  Catch(SIGINT, OnStopSignal);
  Catch(SIGTERM, OnStopSignal);
}

StopSignals::~StopSignals() {
  // Sets the default action, not a handler installed earlier; the count is kept.
  Catch(SIGINT, SIG_DFL);
  Catch(SIGTERM, SIG_DFL);
}

unsigned StopSignals::Count() { return static_cast<unsigned>(requests); }
int StopSignals::Last() { return static_cast<int>(last_signal); }

bool StopWatch::Take() {
  const unsigned now = StopSignals::Count();
  // Compares totals, so several signals between calls give one true: with seen_ 1 and a count of
  // 3, the next call returns false.
  if (now == seen_) return false;
  seen_ = now;
  return true;
}

}  // namespace vx::pc
