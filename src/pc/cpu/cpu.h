// The virtual PC's processor: an 8086-family interpreter that runs against Memory and an IoBus,
// shows the documented differences of the chosen ProcessorModel and counts its own clock.
// Time advances only by the cycles instructions, bus accesses and native services cost.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "pc/clock/clock.h"
#include "pc/cpu/bus_interface.h"
#include "pc/cpu/coprocessor_catalogue.h"
#include "pc/cpu/decode.h"
#include "pc/cpu/processor_catalogue.h"
#include "pc/cpu/timing.h"
#include "pc/cpu/timing_memo.h"
#include "pc/memory/memory.h"

namespace vx::pc {

// I/O ports and the interrupt acknowledge cycle, as the machine wires them. Before a device
// is accessed the machine may read Cpu::Now() to bring it up to date.
class IoBus {
 public:
  virtual ~IoBus() = default;
  virtual std::uint8_t In8(std::uint16_t port) = 0;
  virtual std::uint16_t In16(std::uint16_t port) = 0;
  virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
  virtual void Out16(std::uint16_t port, std::uint16_t value) = 0;
  // INTA: the interrupt controller's vector for the request the CPU is taking.
  virtual std::uint8_t AcknowledgeInterrupt() = 0;
};

// Another bus master (the DMA controller refreshing DRAM) asking the processor for its bus.
// The processor grants a request at the first bus-cycle boundary at or after it: its own bus
// cycles that would start meanwhile wait until the hold ends, its internal work goes on.
class BusHold {
 public:
  virtual ~BusHold() = default;
  // When the next hold is requested (Cycles{UINT64_MAX}: none).
  virtual Cycles NextHoldRequest() = 0;
  // The processor grants that request at `at`; the answer is the clock at which the bus is
  // the processor's again. NextHoldRequest then gives a later request.
  virtual Cycles GrantHold(Cycles at) = 0;

  // Holds alike that the processor grants itself, without a call: `left` more, each `clocks`
  // long, requested from `next` on every whole + part/denominator clocks. Then `after` more
  // in pages of `every`: each page's first a clock longer (a DMA transfer that outputs its
  // upper address byte again), the others alike. The implementation takes count of the
  // `granted` ones before anything else it does.
  struct Run {
    std::uint32_t left = 0;
    std::uint32_t clocks = 0;
    std::uint32_t after = 0;
    std::uint32_t every = 1;
    std::uint64_t granted = 0;
    std::uint64_t next = 0;
    std::uint64_t whole = 0, part = 0, carried = 0, denominator = 1;
    // On to the next page, its first hold being granted.
    void NextPage() {
      const std::uint32_t page = std::min(every - 1, after - 1);
      after -= page + 1;
      left = page;
    }
  };
  Run run;
};

class Cpu;
class Executor;
struct StringHoldMemo;
class X87;

enum class TrapAction : std::uint8_t {
  kContinue,  // handled: go on at CS:IP as the handler left it
  kExecute,   // not a trap after all: execute the instruction at this address
};

// Native services: called instead of executing an instruction inside the trap range. On entry
// IP already points past the trap byte (normally at the stub's IRET or RETF).
class TrapHandler {
 public:
  virtual ~TrapHandler() = default;
  virtual TrapAction OnTrap(std::uint32_t linear, Cpu& cpu) = 0;
};

// Register numbers in the instruction encoding's order.
enum Reg : std::uint8_t { kEax, kEcx, kEdx, kEbx, kEsp, kEbp, kEsi, kEdi };
enum Seg : std::uint8_t { kEs, kCs, kSs, kDs, kFs, kGs };

// FLAGS bits.
inline constexpr std::uint32_t kCarryFlag = 0x0001;
inline constexpr std::uint32_t kParityFlag = 0x0004;
inline constexpr std::uint32_t kAuxFlag = 0x0010;
inline constexpr std::uint32_t kZeroFlag = 0x0040;
inline constexpr std::uint32_t kSignFlag = 0x0080;
inline constexpr std::uint32_t kTrapFlag = 0x0100;
inline constexpr std::uint32_t kInterruptFlag = 0x0200;
inline constexpr std::uint32_t kDirectionFlag = 0x0400;
inline constexpr std::uint32_t kOverflowFlag = 0x0800;

// The programmer-visible state. Registers are 32 bits wide; on 16-bit models only the low
// halves are used. `flags` holds the bits as stored; Cpu::Flags() gives them as the model
// shows them (fixed bits included). Direct changes (IF, TF) take effect from the next Run or
// Step, or at once through Cpu::SetFlags.
struct CpuState {
  std::array<std::uint32_t, 8> gpr{};
  std::array<std::uint16_t, 6> sreg{};
  std::uint16_t ip = 0;
  std::uint32_t flags = 0;
  std::uint32_t cr0 = 0;

  std::uint16_t r16(Reg r) const { return std::uint16_t(gpr[r]); }
  void set_r16(Reg r, std::uint16_t value) { gpr[r] = (gpr[r] & 0xFFFF0000u) | value; }
  std::uint16_t ax() const { return r16(kEax); }
  std::uint16_t bx() const { return r16(kEbx); }
  std::uint16_t cx() const { return r16(kEcx); }
  std::uint16_t dx() const { return r16(kEdx); }
  std::uint16_t sp() const { return r16(kEsp); }
  std::uint16_t bp() const { return r16(kEbp); }
  std::uint16_t si() const { return r16(kEsi); }
  std::uint16_t di() const { return r16(kEdi); }
  void set_ax(std::uint16_t v) { set_r16(kEax, v); }
  void set_bx(std::uint16_t v) { set_r16(kEbx, v); }
  void set_cx(std::uint16_t v) { set_r16(kEcx, v); }
  void set_dx(std::uint16_t v) { set_r16(kEdx, v); }
  void set_sp(std::uint16_t v) { set_r16(kEsp, v); }
  void set_bp(std::uint16_t v) { set_r16(kEbp, v); }
  void set_si(std::uint16_t v) { set_r16(kEsi, v); }
  void set_di(std::uint16_t v) { set_r16(kEdi, v); }
  std::uint16_t cs() const { return sreg[kCs]; }
  std::uint16_t ds() const { return sreg[kDs]; }
  std::uint16_t es() const { return sreg[kEs]; }
  std::uint16_t ss() const { return sreg[kSs]; }
  bool flag(std::uint32_t bit) const { return (flags & bit) != 0; }
  void set_flag(std::uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }
};

// Everything besides the registers that a run can leave behind in the processor: saved,
// restored or cleared as a whole, so that one routine's leftovers never reach the next.
struct HiddenState {
  bool halted = false;
  bool inhibit = false;     // interrupt shadow: one instruction after STI, MOV SS, POP SS
  bool step_armed = false;  // TF was set when the current instruction started
  // A repeated string instruction stopped between iterations, IP back at its first prefix.
  bool rep_paused = false;
  // Stopped by the run's limit rather than an interrupt: it goes on as the instruction it
  // was, so that where a run is split never shows (its bytes may have been overwritten).
  bool rep_resume = false;
  std::uint16_t rep_nmos_ip = 0;    // where an NMOS part resumes it: its last prefix
  std::uint32_t rep_paused_at = 0;  // its linear address
  Instruction rep_instruction{};
  // The prefetch queue's view: code bytes taken before they were overwritten.
  struct StaleByte {
    std::uint32_t linear = 0;
    std::uint8_t value = 0;
  };
  static constexpr std::size_t kMaxStale = 48;
  std::array<StaleByte, kMaxStale> stale{};
  std::size_t stale_count = 0;
  std::uint32_t next_linear = 0;  // the next instruction: the fetched window starts there
  // The bus interface unit: the queue's timing and the bus cycles.
  BusUnitState bus;
};

enum class RunResult : std::uint8_t {
  kLimit,    // the cycle count reached the limit
  kHalted,   // HLT: waiting for an interrupt (the machine advances time and raises INTR)
  kStopped,  // RequestStop was called
};

// What the instruction engine (Executor) and the bus interface unit work on: the registers,
// the clock, the hidden state and the machinery around them, with the few operations on them.
// Owned by Cpu; the engine reaches the processor through this alone.
struct CpuCore {
  CpuCore(Cpu& cpu, Memory& memory, IoBus& io, const ProcessorModel& model);
  ~CpuCore();
  CpuCore(const CpuCore&) = delete;
  CpuCore& operator=(const CpuCore&) = delete;

  Cpu& cpu;  // what native services are handed

  Memory& memory;
  IoBus& io;
  const ProcessorModel& model;
  const TimingTable& timing;
  OpcodeMap map;
  CpuState state;

  std::uint64_t cycles = 0;
  std::uint64_t limit = 0;
  std::uint32_t div_fraction = 0;  // 1/256 clocks of divisions not yet charged
  bool cpuid_enabled = false;
  std::uint32_t flags_writable = 0;  // the model's, less the ID flag while CPUID is off
  std::unique_ptr<X87> x87;
  std::uint64_t instructions = 0;

  HiddenState hidden;
  bool virtual8086 = false;
  // Something to do between instructions. `block_limit` is the run's limit, or 0 while
  // attention is needed: the one value a block tests per instruction.
  bool attention = false;
  std::uint64_t block_limit = 0;
  bool intr_line = false;
  void UpdateAttention();
  void NeedAttention() {
    attention = true;
    block_limit = 0;
  }

  BusHold* bus_hold = nullptr;
  std::uint64_t hold_at = UINT64_MAX;  // the next hold request's clock
  // Grants the holds requested up to the bus cycle that starts now.
  void ServeHolds();
  // The bus interface unit's cycle that would begin at t1: holds requested by then are granted
  // first (not before the bus is free at `bus_free`, which moves past them); when it begins.
  [[gnu::always_inline]] std::uint64_t HoldBus(std::uint64_t t1, std::uint64_t& bus_free) {
    while (hold_at <= t1) {
      const std::uint64_t requested = hold_at;
      const std::uint64_t granted = std::max(requested, bus_free);
      BusHold::Run& run = bus_hold->run;
      if (run.left != 0 || run.after != 0) {
        std::uint32_t clocks = run.clocks;
        if (run.left != 0) [[likely]] {
          --run.left;
        } else {
          run.NextPage();
          ++clocks;
          ++longer_holds;
        }
        ++run.granted;
        bus_free = granted + clocks;
        t1 = std::max(t1, bus_free);
        run.carried += run.part;
        run.next += run.whole;
        if (run.carried >= run.denominator) {
          run.carried -= run.denominator;
          ++run.next;
        }
        // The controller leaves the processor a bus cycle between transfers, however fast
        // the requests come: otherwise hold after hold would starve it for ever.
        hold_at = std::max({run.next, requested + 1, bus_free + 1});
        continue;
      }
      ++hold_calls;
      bus_free = std::max(granted, bus_hold->GrantHold(Cycles{granted}).count);
      t1 = std::max(t1, bus_free);
      hold_at = std::max({bus_hold->NextHoldRequest().count, requested + 1, bus_free + 1});
    }
    return t1;
  }
  std::uint32_t io_byte_waits = 0;
  std::uint32_t io_word_waits = 0;
  BusCycleObserver* bus_observer = nullptr;
  std::uint64_t hold_calls = 0;    // holds granted through the other bus master
  std::uint64_t longer_holds = 0;  // pages' first holds granted in a run

  // Remembered block timing on the 8086 family (made on the first Run that uses it).
  TimingMemoMode timing_memo_mode = TimingMemoMode::kOn;
  std::unique_ptr<TimingMemo> timing_memo;
  // Repeated strings meeting regular bus holds (made on first use; off only for tests that
  // compare it with the cycle-by-cycle way).
  bool string_hold_memo_on = true;
  std::unique_ptr<StringHoldMemo> string_hold_memo;

  TrapHandler* trap_handler = nullptr;
  std::uint32_t trap_begin = 0;
  std::uint32_t trap_size = 0;

  std::uint8_t FetchStale(std::uint32_t linear);
  // A write into the bytes already fetched ahead: keep the value the queue holds. Inline, so
  // that the stores that check for it need no call.
  void NoteCodeWrite(std::uint32_t linear) {
    for (std::size_t i = 0; i < hidden.stale_count; ++i) {
      if (hidden.stale[i].linear == linear) return;
    }
    if (hidden.stale_count < HiddenState::kMaxStale) {
      hidden.stale[hidden.stale_count++] = {linear, memory.Read8(linear)};
    }
  }
  void FlushQueue() {
    hidden.stale_count = 0;
    hidden.bus.transferred = true;
  }

  // Decoded instructions by linear address, each checked against the bytes it was decoded
  // from before it is reused, so code that changes (by any path) is decoded again.
  struct DecodedLine {
    std::uint32_t linear = 0xFFFFFFFF;
    std::uint64_t bytes = 0;
    std::uint64_t mask = 0;
    Instruction in;
  };
  static constexpr std::size_t kDecodedLines = 8192;
  std::unique_ptr<std::array<DecodedLine, kDecodedLines>> decoded;

  // Straight runs of decoded instructions, checked once on entry instead of once per
  // instruction: by their pages' write generations, or where a page was written since, by their
  // bytes. Only the last may transfer control; a store into the running block's bytes ends it
  // after that instruction. Each remembers the blocks that followed it, so that going on needs
  // no lookup. Made on the first Run.
  struct Block {
    static constexpr std::size_t kInstructions = 16;
    static constexpr std::size_t kBytes = 64;
    std::uint32_t linear = 0xFFFFFFFF;
    std::uint8_t count = 0;  // 0: none could be made here when last tried
    std::uint8_t span = 0;   // bytes the instructions cover
    std::uint8_t next_turn = 0;
    // How many of its first instructions may have their timing remembered: all, or all but
    // a last one that reaches a port, repeats a string instruction, ...
    std::uint8_t remembered = 0;
    std::uint32_t serial = 0;  // new whenever it is made: remembered timing goes by it
    // The memory's wait generation when its code pages were last found without wait states.
    mutable std::uint64_t code_waits_free_at = 0;
    // The write generations of the pages of its first and last byte when last checked, and
    // where memory counts them.
    std::uint64_t first_generation = 0, last_generation = 0;
    const std::uint64_t* first_counter = nullptr;
    const std::uint64_t* last_counter = nullptr;
    struct Next {
      std::uint32_t linear = 0xFFFFFFFF;
      Block* block = nullptr;  // starts at `linear`: forgetting blocks forgets the links too
    };
    std::array<Next, 2> next{};
    std::array<std::uint64_t, kBytes / 8> bytes{};
    std::array<Instruction, kInstructions> in{};
    std::array<void (*)(Executor&), kInstructions> handler{};
  };
  // Blocks are found by linear address through an open-addressed index; when all are in use,
  // all are forgotten at once.
  static constexpr std::size_t kBlocks = 2048;
  static constexpr std::size_t kBlockSlots = 2 * kBlocks;
  struct BlockCache {
    std::array<Block, kBlocks> blocks{};
    std::array<std::uint16_t, kBlockSlots> slots{};  // a block's number + 1; 0 free
    std::size_t used = 0;
    std::uint32_t serials = 0;
  };
  std::unique_ptr<BlockCache> blocks;
  std::uint32_t block_linear = 0;  // the running block: stores into it end it
  std::uint32_t block_span = 0;
  void ForgetBlocks();

  // FLAGS as the model shows them (PUSHF), and as POPF would load them.
  std::uint32_t Flags() const;
  void SetFlags(std::uint32_t value);
  bool UsesBusUnit() const { return model.family <= CpuFamily::kNecV; }
  bool RunsMicrocode() const { return model.family == CpuFamily::k8086; }
};

// Defined where the processor's hold path is known, so that the bus interface unit's callers
// take a hold without a call.
[[gnu::always_inline]] inline std::uint64_t BusInterface::HoldBefore(std::uint64_t t1,
                                                                     std::uint64_t previous_t4) {
  // Another bus master's hold is granted once the bus is free, and the cycle waits for its end.
  std::uint64_t free = std::max(s_.bus_free, previous_t4 + 1);
  t1 = cpu_.HoldBus(std::max(t1, s_.bus_free), free);
  s_.bus_free = free;
  return t1;
}

class Cpu {
 public:
  // Memory and I/O must outlive the CPU. Starts as after reset (CS:IP = FFFF:0000).
  Cpu(Memory& memory, IoBus& io, const ProcessorModel& model);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  const ProcessorModel& model() const { return core_.model; }
  CpuState& state() { return core_.state; }
  const CpuState& state() const { return core_.state; }
  void Reset();

  // FLAGS as the model shows them (PUSHF), and as POPF would load them.
  std::uint32_t Flags() const { return core_.Flags(); }
  void SetFlags(std::uint32_t value) { core_.SetFlags(value); }

  // The clock.
  Cycles Now() const { return Cycles{core_.cycles}; }
  void Charge(std::uint64_t cycles) { core_.cycles += cycles; }
  // Time spent outside the processor (native services, halted until an event).
  void AdvanceTo(Cycles at) {
    if (at.count > core_.cycles) core_.cycles = at.count;
  }
  std::uint64_t instructions() const { return core_.instructions; }

  // The interrupt controller's INTR output (a level).
  void SetIntrLine(bool raised);
  bool halted() const { return core_.hidden.halted; }

  // The hidden state, for running nested code in a context of its own.
  const HiddenState& hidden() const { return core_.hidden; }
  void RestoreHidden(const HiddenState& hidden);
  void ClearHidden() { RestoreHidden(HiddenState{}); }

  // Runs until the clock reaches `limit`, HLT or a stop request. Callable again after any.
  RunResult Run(Cycles limit);
  // From inside I/O or trap callbacks: end the current run earlier.
  void ShortenRun(Cycles at) {
    if (at.count < core_.limit) core_.limit = at.count;
    if (at.count < core_.block_limit) core_.block_limit = at.count;
  }
  void RequestStop() {
    stop_requested_ = true;
    core_.limit = 0;
    core_.block_limit = 0;
  }

  // Exactly one instruction (with its prefixes), or the entry of a pending interrupt. For the
  // recorded-test runner and tests.
  void Step();

  // The other bus master, if any (non-owning; nullptr removes it). It calls BusHoldChanged
  // when its next request moves (a reprogrammed refresh timer).
  void SetBusHold(BusHold* hold);
  void BusHoldChanged();

  // Wait states of a port's bus cycle, for a byte and for a word (the expansion bus's I/O
  // cycle is slower than the processor's own).
  void SetIoWaitStates(std::uint32_t byte, std::uint32_t word) {
    core_.io_byte_waits = byte;
    core_.io_word_waits = word;
  }
  // The 8086, 80186 and NEC V families run a bus interface unit; later processors keep table
  // timing with free code fetch. The 8086 family's clocks come from its microcode's steps,
  // the others' from their tables, paced by the queue.
  bool UsesBusUnit() const { return core_.UsesBusUnit(); }
  bool RunsMicrocode() const { return core_.RunsMicrocode(); }
  // Remembered block timing (on by default; an observer turns it off).
  void SetTimingMemo(TimingMemoMode mode) { core_.timing_memo_mode = mode; }
  TimingMemoCounts timing_memo_counts() const;
  // Repeated strings meet regular bus holds by remembered steps (on by default).
  void SetStringHoldMemo(bool on) { core_.string_hold_memo_on = on; }
  // Told of every bus cycle of the bus interface unit (non-owning; nullptr removes it).
  void SetBusObserver(BusCycleObserver* observer) { core_.bus_observer = observer; }

  // Native services live in this linear range (non-owning handler; nullptr removes it).
  void SetTrapRange(std::uint32_t begin, std::uint32_t size, TrapHandler* handler);

  // Enters an interrupt through the vector table as INT n does (for native code that raises
  // one, and for the machine's software-interrupt service).
  void Interrupt(std::uint8_t vector);
  // Stack helpers for native services that build frames.
  void Push16(std::uint16_t value);
  std::uint16_t Pop16();

  // CR0.PE reads as 1 when a memory manager holds the processor in virtual-8086 mode.
  void SetVirtual8086(bool on);

  // CPUID and the ID flag, which a Cyrix part's configuration registers switch on and off.
  void SetCpuidEnabled(bool on);
  bool cpuid_enabled() const { return core_.cpuid_enabled; }

  // The floating-point unit beside or on the processor (none: the escapes find nothing).
  void AttachFpu(const std::optional<FpuModel>& unit);
  const X87* fpu() const { return core_.x87.get(); }

  // The bytes already fetched at CS:IP (the recorded tests give the queue's contents): they
  // are executed even if memory is changed under them.
  void LoadQueue(const std::uint8_t* bytes, std::size_t count);

  // Reading and writing memory by segment and offset as the program would (offsets wrap within
  // the segment), without charging time. For native services.
  std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) const;
  std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) const;
  void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

 private:
  CpuCore core_;
  bool stop_requested_ = false;
};

}  // namespace vx::pc
