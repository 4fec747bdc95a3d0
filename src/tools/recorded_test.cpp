/*
 * Runs one recorded instruction on a model 8086 and reports where the result departs from the
 * recording. Run loads the initial state and steps the CPU twice, first unwatched for the clock
 * count, then with a recorder that collects bus cycles. Those are moved to the recording's time
 * base and compared as a list, and the registers, flags and memory left by the second run are
 * checked into a text of differences.
 */
#include "recorded_test.h"

#include <cstdio>
#include <utility>

#include "pc/cpu/bus_interface.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/processor_catalogue.h"
#include "pc/memory/memory.h"

namespace vx::tools {

namespace {

using nlohmann::json;
using pc::BusCycleKind;

// No devices answer: reads give all ones and writes are dropped.
class NoIo : public pc::IoBus {
 public:
  std::uint8_t In8(std::uint16_t) override { return 0xFF; }
  std::uint16_t In16(std::uint16_t) override { return 0xFFFF; }
  void Out8(std::uint16_t, std::uint8_t) override {}
  void Out16(std::uint16_t, std::uint16_t) override {}
  std::uint8_t AcknowledgeInterrupt() override { return 0xFF; }
};

// The defaulted comparison covers kind, start and address, which is what the vector comparison in
// Run rests on.
struct Cycle {
  char kind = '?';
  std::uint64_t t1 = 0;
  std::uint32_t address = 0;
  bool operator==(const Cycle&) const = default;
};

char KindLetter(BusCycleKind kind) {
  switch (kind) {
    case BusCycleKind::kCode:
      return 'c';
    case BusCycleKind::kMemoryRead:
      return 'r';
    case BusCycleKind::kMemoryWrite:
      return 'w';
    case BusCycleKind::kIoRead:
      return 'i';
    case BusCycleKind::kIoWrite:
      return 'o';
    case BusCycleKind::kAcknowledge:
      return 'a';
  }
  return '?';
}

// The recording's bus status names, as our letters.
char StatusLetter(const std::string& status) {
  // The letters have to be those of KindLetter, since Run compares the two; an unknown status
  // becomes '?' and matches none of the kinds handled there.
  if (status == "CODE") return 'c';
  if (status == "MEMR") return 'r';
  if (status == "MEMW") return 'w';
  if (status == "IOR") return 'i';
  if (status == "IOW") return 'o';
  if (status == "INTA") return 'a';
  return '?';
}

class BusRecorder final : public pc::BusCycleObserver {
 public:
  void OnBusCycle(BusCycleKind kind, std::uint64_t t1, std::uint32_t linear) override {
    cycles.push_back({KindLetter(kind), t1, linear});
  }
  void OnCycleWithdrawn() override {
    if (!cycles.empty()) cycles.pop_back();
  }
  std::vector<Cycle> cycles;
};

// Gives items such as "c@0 r@5". Addresses are left out, so two lists can differ though their
// texts look alike.
std::string Describe(const std::vector<Cycle>& cycles) {
  std::string text;
  for (const Cycle& cycle : cycles) {
    char item[40];
    std::snprintf(item, sizeof item, "%s%c@%llu", text.empty() ? "" : " ", cycle.kind,
                  static_cast<unsigned long long>(cycle.t1));
    text += item;
  }
  return text;
}

// Both orders are the 8086's register encodings, because the index is cast to pc::Reg or used in
// sreg; the names double as JSON keys.
constexpr const char* kRegNames[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
constexpr const char* kSegNames[] = {"es", "cs", "ss", "ds"};

}  // namespace

// The CPU is built from memory and io, so both must stay declared before it.
struct RecordedTestRunner::Machine {
  Machine() : cpu(memory, io, pc::ModelOf(pc::Processor::k8086)) {
    memory.MapRam(0, pc::Memory::kSize);
  }
  pc::Memory memory;
  NoIo io;
  pc::Cpu cpu;
  BusRecorder recorder;
};

RecordedTestRunner::RecordedTestRunner() : machine_(std::make_unique<Machine>()) {}
// Defaulted here, where Machine is complete, as unique_ptr needs that to delete it.
RecordedTestRunner::~RecordedTestRunner() = default;

RecordedOutcome RecordedTestRunner::Run(const json& test, std::uint16_t flags_mask) {
  pc::Cpu& cpu = machine_->cpu;
  pc::Memory& memory = machine_->memory;
  const json& initial = test.at("initial");
  const json& regs = initial.at("regs");
  auto& state = cpu.state();
  // Runs the instruction from the initial state; its clocks.
  auto step = [&](pc::BusCycleObserver* observer) {
    cpu.SetBusObserver(observer);
    cpu.Reset();
    // The bus has been idle for a while before the test's instruction.
    cpu.Charge(16);
    for (unsigned r = 0; r < 8; ++r) state.set_r16(pc::Reg(r), regs.at(kRegNames[r]));
    for (unsigned s = 0; s < 4; ++s) state.sreg[s] = regs.at(kSegNames[s]);
    state.ip = regs.at("ip");
    cpu.SetFlags(regs.at("flags").get<std::uint16_t>());
    // The first run may have changed these bytes, so they are written again for the second.
    for (const auto& pair : initial.at("ram")) {
      memory.Write8(pair[0].get<std::uint32_t>(), pair[1].get<std::uint8_t>());
    }
    std::vector<std::uint8_t> queue;
    for (const auto& byte : initial.at("queue")) queue.push_back(byte.get<std::uint8_t>());
    cpu.LoadQueue(queue.data(), queue.size());
    // Drops what was recorded for the previous test on this machine or during the loading above.
    machine_->recorder.cycles.clear();
    const auto before = cpu.Now();
    cpu.Step();
    return std::pair{before.count, (cpu.Now() - before).count};
  };

  RecordedOutcome outcome;
  // The clocks are those of a run nobody watches (the unit takes shortcuts then); the bus
  // cycles are watched in a second run, which must take as long.
  outcome.clocks = step(nullptr).second;
  const auto [before_count, observed_clocks] = step(&machine_->recorder);
  const pc::Cycles before{before_count};
  if (observed_clocks != outcome.clocks) {
    char text[64];
    std::snprintf(text, sizeof text, " clocks=%llu when watched",
                  static_cast<unsigned long long>(observed_clocks));
    outcome.diff += text;
  }

  // The recording's cycles begin in its clocks with T1; ours up to where it ends.
  std::vector<Cycle> recorded;
  const json& clocks = test.at("cycles");
  outcome.recorded_clocks = clocks.size();
  for (std::size_t i = 0; i < clocks.size(); ++i) {
    const json& clock = clocks[i];
    if (clock.at(8).get<std::string>() != "T1") continue;
    const char kind = StatusLetter(clock.at(7).get<std::string>());
    std::uint32_t address = clock.at(1).get<std::uint32_t>();
    // Port addresses have 16 bits; anything the recording shows above them is masked off so that
    // it cannot cause a mismatch.
    if (kind == 'i' || kind == 'o') address &= 0xFFFF;
    recorded.push_back({kind, i, address});
  }
  std::vector<Cycle> ours;
  for (Cycle cycle : machine_->recorder.cycles) {
    // Cycles begun before the step are skipped, which also keeps the unsigned subtraction from
    // wrapping. With before at 116, a T1 at 120 becomes clock 4; against a recording of 4 clocks
    // (0 to 3) it is past the end and dropped.
    if (cycle.t1 < before.count) continue;
    cycle.t1 -= before.count;
    if (cycle.t1 >= outcome.recorded_clocks) continue;
    ours.push_back(cycle);
  }
  outcome.bus_agrees = ours == recorded;
  outcome.trace = Describe(ours);
  outcome.recorded_trace = Describe(recorded);

  const json& final_state = test.at("final");
  const json& final_regs = final_state.at("regs");
  // A register absent from the final state is taken as unchanged, so its initial value is the one
  // wanted. The mask hides undefined flags: under FFEFh, 0012h and 0002h both read 0002h and
  // agree.
  auto expect = [&](const char* name, std::uint32_t actual, std::uint32_t mask) {
    const std::uint32_t wanted = final_regs.contains(name) ? final_regs[name].get<std::uint32_t>()
                                                           : regs.at(name).get<std::uint32_t>();
    if ((actual & mask) != (wanted & mask)) {
      char text[96];
      std::snprintf(text, sizeof text, " %s=%04X (want %04X)", name, actual & mask, wanted & mask);
      outcome.diff += text;
    }
  };
  for (unsigned r = 0; r < 8; ++r) expect(kRegNames[r], state.r16(pc::Reg(r)), 0xFFFF);
  for (unsigned s = 0; s < 4; ++s) expect(kSegNames[s], state.sreg[s], 0xFFFF);
  expect("ip", state.ip, 0xFFFF);
  expect("flags", cpu.Flags(), flags_mask);
  // Only the bytes the final state lists are compared; each difference starts with a space, so
  // several read as one line.
  for (const auto& pair : final_state.at("ram")) {
    const std::uint32_t at = pair[0].get<std::uint32_t>();
    const std::uint8_t wanted = pair[1].get<std::uint8_t>();
    const std::uint8_t actual = memory.Read8(at);
    if (actual != wanted) {
      char text[96];
      std::snprintf(text, sizeof text, " [%05X]=%02X (want %02X)", at, actual, wanted);
      outcome.diff += text;
    }
  }
  return outcome;
}

}  // namespace vx::tools
