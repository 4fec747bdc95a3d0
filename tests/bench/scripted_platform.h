// The fake platform with machine-code routines answered by a script, and a console that keeps
// what it was given, for the engine's tests before a real processor runs the code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/sinks.h"
#include "support/fake_platform.h"

namespace vx::bench::testing {

class ScriptedPlatform : public vx::testing::FakePlatform {
 public:
  using Routine = std::function<RunOutcome(FarPointer entry, Registers& registers)>;

  void OnRun(Routine routine) { routine_ = std::move(routine); }
  const std::vector<FarPointer>& runs() const { return runs_; }

  RunOutcome RunRoutine(FarPointer entry, Registers& registers, std::uint64_t) override {
    runs_.push_back(entry);
    return routine_ ? routine_(entry, registers) : RunOutcome::kReturned;
  }

 private:
  Routine routine_;
  std::vector<FarPointer> runs_;
};

class RecordingSink : public TextSink {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void Flush() override { ++flushes_; }
  const std::string& text() const { return text_; }
  int flushes() const { return flushes_; }

 private:
  std::string text_;
  int flushes_ = 0;
};

}  // namespace vx::bench::testing
