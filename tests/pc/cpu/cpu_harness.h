// A processor on 1 MB of RAM with scripted I/O, for the unit tests: code is placed at
// 1000:0000, the stack at 2000:FFFE, and interrupt handlers anywhere through SetVector.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/memory/memory.h"

namespace vx::pc::testing {

class ScriptedIo : public IoBus {
 public:
  std::function<void(std::uint16_t, std::uint8_t)> on_out;
  std::uint8_t vector = 0x08;
  Cpu* cpu = nullptr;  // the acknowledge lowers its INTR line
  int acknowledged = 0;

  std::uint8_t In8(std::uint16_t) override { return 0xFF; }
  std::uint16_t In16(std::uint16_t) override { return 0xFFFF; }
  void Out8(std::uint16_t port, std::uint8_t value) override {
    if (on_out) on_out(port, value);
  }
  void Out16(std::uint16_t port, std::uint16_t value) override { Out8(port, std::uint8_t(value)); }
  std::uint8_t AcknowledgeInterrupt() override {
    ++acknowledged;
    if (cpu != nullptr) cpu->SetIntrLine(false);
    return vector;
  }
};

// Another bus master that asks for the bus every `period` clocks, `length` clocks at a time.
class PeriodicHold : public BusHold {
 public:
  PeriodicHold(std::uint64_t first, std::uint64_t period, std::uint64_t length)
      : next_(first), period_(period), length_(length) {}
  Cycles NextHoldRequest() override { return Cycles{next_}; }
  Cycles GrantHold(Cycles at) override {
    ++granted;
    delay += at.count - next_;
    next_ += period_;
    return Cycles{at.count + length_};
  }
  void MoveTo(std::uint64_t next) { next_ = next; }
  int granted = 0;
  std::uint64_t delay = 0;  // clocks between the requests and their grants

 private:
  std::uint64_t next_, period_, length_;
};

inline constexpr std::uint16_t kCodeSegment = 0x1000;
inline constexpr std::uint16_t kStackSegment = 0x2000;

class Harness {
 public:
  explicit Harness(Processor processor) : memory_(std::make_unique<Memory>()) {
    memory_->MapRam(0, Memory::kSize);
    cpu_ = std::make_unique<Cpu>(*memory_, io_, ModelOf(processor));
    io_.cpu = cpu_.get();
    auto& s = cpu_->state();
    s.sreg[kCs] = kCodeSegment;
    s.sreg[kDs] = kCodeSegment;
    s.sreg[kEs] = kCodeSegment;
    s.sreg[kSs] = kStackSegment;
    s.ip = 0;
    s.set_sp(0xFFFE);
  }

  Cpu& cpu() { return *cpu_; }
  Memory& memory() { return *memory_; }
  ScriptedIo& io() { return io_; }
  CpuState& state() { return cpu_->state(); }

  // Places bytes at 1000:offset.
  void Code(std::initializer_list<std::uint8_t> bytes, std::uint16_t offset = 0) {
    Place(kCodeSegment, offset, std::vector<std::uint8_t>(bytes));
  }
  void Place(std::uint16_t segment, std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
    std::uint32_t at = (std::uint32_t{segment} << 4) + offset;
    for (std::uint8_t byte : bytes) memory_->Write8(at++, byte);
  }
  void SetVector(std::uint8_t vector, std::uint16_t segment, std::uint16_t offset) {
    memory_->Write16(vector * 4u, offset);
    memory_->Write16(vector * 4u + 2, segment);
  }
  std::uint16_t StackWord(unsigned index) {
    return memory_->Read16((std::uint32_t{state().ss()} << 4) +
                           std::uint16_t(state().sp() + 2 * index));
  }
  // The clocks of the instruction `code` starting with a full queue: two AAMs before it give
  // the bus interface unit the time to fill it (one is too short on a NEC part).
  std::uint64_t ClocksWithFullQueue(const std::vector<std::uint8_t>& code) {
    std::vector<std::uint8_t> bytes = {0xD4, 0x0A, 0xD4, 0x0A};
    bytes.insert(bytes.end(), code.begin(), code.end());
    Place(kCodeSegment, state().ip, bytes);
    cpu_->Step();
    cpu_->Step();
    const auto start = cpu_->Now();
    cpu_->Step();
    return (cpu_->Now() - start).count;
  }
  // Steps until IP reaches `ip` in the code segment (or a step budget runs out).
  void StepUntil(std::uint16_t ip, int budget = 10000) {
    while (budget-- > 0 && !(state().cs() == kCodeSegment && state().ip == ip)) cpu_->Step();
  }
  // Cycles taken by the instructions from the current IP up to `ip`.
  std::uint64_t CyclesUntil(std::uint16_t ip) {
    const auto start = cpu_->Now();
    StepUntil(ip);
    return (cpu_->Now() - start).count;
  }

 private:
  std::unique_ptr<Memory> memory_;
  ScriptedIo io_;
  std::unique_ptr<Cpu> cpu_;
};

inline constexpr Processor kAllModels[] = {
    Processor::k8088,    Processor::k8086,    Processor::k80C88,   Processor::k80C86,
    Processor::k80188,   Processor::k80186,   Processor::kV20,     Processor::kV30,
    Processor::k80286,   Processor::k80386SX, Processor::k80386DX, Processor::k80486SX,
    Processor::k80486DX, Processor::kPentium};

}  // namespace vx::pc::testing
