// The processor's speed: emulated instructions per host second. The bar is 100 million on a
// mix of register and memory arithmetic, stack work, branches, a string move and a division.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "pc/cpu/cpu.h"
#include "pc/memory/memory.h"

namespace {

using vx::pc::Cpu;
using vx::pc::Cycles;
using vx::pc::Memory;
using vx::pc::Processor;

class QuietIo : public vx::pc::IoBus {
 public:
  std::uint8_t In8(std::uint16_t) override { return 0xFF; }
  std::uint16_t In16(std::uint16_t) override { return 0xFFFF; }
  void Out8(std::uint16_t, std::uint8_t) override {}
  void Out16(std::uint16_t, std::uint16_t) override {}
  std::uint8_t AcknowledgeInterrupt() override { return 8; }
};

// An endless loop at 1000:0000; data at 2000:0000, stack at 3000:FFFE.
constexpr std::array<std::uint8_t, 54> kMix = {
    0xB9, 0xE8, 0x03,        // MOV CX,1000
    0x8B, 0x04,              // loop: MOV AX,[SI]
    0x01, 0xD8,              // ADD AX,BX
    0x89, 0x05,              // MOV [DI],AX
    0x46, 0x46,              // INC SI; INC SI
    0x83, 0xC7, 0x02,        // ADD DI,2
    0x81, 0xE6, 0xFE, 0x0F,  // AND SI,0FFEh
    0x81, 0xE7, 0xFE, 0x0F,  // AND DI,0FFEh
    0x31, 0xC2,              // XOR DX,AX
    0xD1, 0xE2,              // SHL DX,1
    0x39, 0xD0,              // CMP AX,DX
    0x75, 0x01,              // JNE +1
    0x90,                    // NOP
    0x50, 0x5B,              // PUSH AX; POP BX
    0xE2, 0xE0,              // LOOP loop
    0xB9, 0x10, 0x00,        // MOV CX,16
    0x31, 0xF6,              // XOR SI,SI
    0xBF, 0x00, 0x08,        // MOV DI,0800h
    0xF3, 0xA5,              // REP MOVSW
    0x8B, 0xC6,              // MOV AX,SI
    0xB3, 0x07,              // MOV BL,7
    0xF6, 0xF3,              // DIV BL
    0xE9, 0xCA, 0xFF,        // JMP 0
};

// The PC/XT's refresh: the bus held for 5 clocks every 72.
class XtRefresh final : public vx::pc::BusHold {
 public:
  Cycles NextHoldRequest() override { return {next_}; }
  Cycles GrantHold(Cycles at) override {
    next_ += 72;
    return {at.count + 5};
  }

 private:
  std::uint64_t next_ = 72;
};

void RunMix(benchmark::State& state, Processor processor, bool costs) {
  auto memory = std::make_unique<Memory>();
  memory->MapRam(0, 640 * 1024);
  memory->MapVideo(0xB8000, 0x8000, 1);
  QuietIo io;
  Cpu cpu(*memory, io, vx::pc::ModelOf(processor));
  XtRefresh refresh;
  if (costs) cpu.SetBusHold(&refresh);
  memory->WriteBlock(0x10000, kMix);
  auto& s = cpu.state();
  s.sreg[vx::pc::kCs] = 0x1000;
  s.sreg[vx::pc::kDs] = 0x2000;
  s.sreg[vx::pc::kEs] = 0x2000;
  s.sreg[vx::pc::kSs] = 0x3000;
  s.ip = 0;
  s.set_sp(0xFFFE);
  const std::uint64_t first = cpu.instructions();
  for (auto _ : state) {
    cpu.Run(cpu.Now() + Cycles{1'000'000});
  }
  if (s.sreg[vx::pc::kCs] != 0x1000 || s.ip >= kMix.size()) state.SkipWithError("left the loop");
  state.counters["instructions_per_second"] =
      benchmark::Counter(double(cpu.instructions() - first), benchmark::Counter::kIsRate);
}

void BM_Mix8088(benchmark::State& state) { RunMix(state, Processor::k8088, false); }
void BM_Mix8088WithRefresh(benchmark::State& state) { RunMix(state, Processor::k8088, true); }
void BM_Mix80286(benchmark::State& state) { RunMix(state, Processor::k80286, false); }
void BM_Mix80486(benchmark::State& state) { RunMix(state, Processor::k80486DX, false); }

BENCHMARK(BM_Mix8088);
BENCHMARK(BM_Mix8088WithRefresh);
BENCHMARK(BM_Mix80286);
BENCHMARK(BM_Mix80486);

}  // namespace
