// A processor port whose routines, interrupts and ports answer as the test scripts them, so
// the decision procedure can be driven through any combination of answers.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cpuid/processor_port.h"

namespace vx::cpuid::testing {

// Looks up each request in a table the test has filled and records routine runs and interrupt
// calls for later checks. Setting the same key again replaces the earlier answer, which lets a
// test adjust a common setup. The CPUID answer points back at this object, so a port should not be
// copied once SetCpuid has been called.
class ScriptedPort : public ProcessorPort {
 public:
  using Answer = std::function<RoutineOutcome(PortRegisters&)>;
  using Service = std::function<void(PortRegisters&)>;

  // A routine that sets EAX and returns; unscripted routines return with EAX = 0.
  void Set(Routine routine, std::uint32_t eax) {
    answers_[routine] = [eax](PortRegisters& r) {
      r.eax = eax;
      return RoutineOutcome::kReturned;
    };
  }
  void Set(Routine routine, Answer answer) { answers_[routine] = std::move(answer); }
  void SetInterrupt(std::uint8_t vector, Service service) {
    services_[vector] = std::move(service);
  }
  // CPUID answers by level; unscripted levels give zeros.
  void SetCpuid(std::uint32_t level, std::uint32_t eax, std::uint32_t ebx, std::uint32_t ecx,
                std::uint32_t edx) {
    // All levels share the one kCpuid answer installed below, so a further call only adds a level,
    // while a kCpuid answer given through Set is replaced.
    cpuid_[level] = {eax, ebx, ecx, edx};
    answers_[Routine::kCpuid] = [this](PortRegisters& r) {
      // EAX holds the requested level on entry and must be looked up before it is overwritten with
      // the result.
      auto found = cpuid_.find(r.eax);
      const std::array<std::uint32_t, 4> none{};
      const auto& v = found == cpuid_.end() ? none : found->second;
      r.eax = v[0], r.ebx = v[1], r.ecx = v[2], r.edx = v[3];
      return RoutineOutcome::kReturned;
    };
  }
  void SetEnvironment(std::string name, std::string value) { environment_[name] = value; }
  // Port reads by port; writes are recorded.
  std::function<std::uint8_t(std::uint16_t)> on_in = [](std::uint16_t) { return 0xFF; };
  // By default a write has no effect; a test that needs to see writes puts its own function here.
  std::function<void(std::uint16_t, std::uint8_t)> on_out = [](std::uint16_t, std::uint8_t) {};

  std::vector<Routine> runs;
  // Taken before the service runs, as it may change EAX. INT 1Ah with AX = B102h is kept as 1AB1h.
  std::vector<std::uint16_t> interrupts;  // vector << 8 | AH of each call

  RoutineOutcome Run(Routine routine, PortRegisters& registers) override {
    // Recorded before the answer is looked up, so unscripted and failing routines count as well.
    runs.push_back(routine);
    auto found = answers_.find(routine);
    if (found == answers_.end()) {
      // Only EAX is cleared; the other registers stay as the caller set them.
      registers.eax = 0;
      return RoutineOutcome::kReturned;
    }
    return found->second(registers);
  }
  std::uint8_t In8(std::uint16_t port) override { return on_in(port); }
  void Out8(std::uint16_t port, std::uint8_t value) override { on_out(port, value); }
  // Returns the earlier state for the caller to hand to RestoreInterrupts, so nested sections do
  // not enable interrupts too early.
  bool DisableInterrupts() override {
    const bool was = interrupts_enabled_;
    interrupts_enabled_ = false;
    return was;
  }
  void RestoreInterrupts(bool enabled) override { interrupts_enabled_ = enabled; }
  void Interrupt(std::uint8_t vector, PortRegisters& registers) override {
    interrupts.push_back(std::uint16_t(vector << 8 | std::uint8_t(registers.eax >> 8)));
    auto found = services_.find(vector);
    if (found == services_.end()) {
      // The carry flag is the only change, the usual sign of a refused BIOS call.
      registers.carry = true;  // nothing answers
      return;
    }
    found->second(registers);
  }
  std::optional<std::string> Environment(std::string_view name) override {
    auto found = environment_.find(std::string(name));
    if (found == environment_.end()) return std::nullopt;
    return found->second;
  }

  bool interrupts_enabled() const { return interrupts_enabled_; }
  // Counts runs whatever their outcome: the division loop that faults at once is counted twice in
  // its test.
  int Count(Routine routine) const {
    int n = 0;
    for (Routine r : runs) n += r == routine;
    return n;
  }

 private:
  std::map<Routine, Answer> answers_;
  std::map<std::uint8_t, Service> services_;
  std::map<std::uint32_t, std::array<std::uint32_t, 4>> cpuid_;
  std::map<std::string, std::string> environment_;
  // Starts enabled, so a test that finds it false at the end knows a section was left without
  // restoring it.
  bool interrupts_enabled_ = true;
};

}  // namespace vx::cpuid::testing
