// The instruction loop: fetching through decoded lines and blocks, interrupts and traps between
// instructions, and the processor's entry points that run code.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "pc/cpu/executor.h"
#include "pc/cpu/remembered_hit.h"

namespace vx::pc {

namespace {

// Reads code through the CPU: bytes overwritten after they were fetched keep their old value.
struct Fetcher {
  const std::uint8_t* memory;
  std::uint32_t base;
  std::uint16_t ip;
  CpuCore* stale;  // set only while the queue holds overwritten bytes
  std::uint8_t (*stale_read)(CpuCore&, std::uint32_t);
  std::uint8_t Next() {
    const std::uint32_t linear = (base + ip) & Memory::kAddressMask;
    ++ip;
    if (stale != nullptr) [[unlikely]] {
      return stale_read(*stale, linear);
    }
    return memory[linear];
  }
};

}  // namespace

[[gnu::always_inline]] inline void Executor::ExecuteOne() {
  const std::uint32_t cs_base = SegBase(kCs);
  const std::uint32_t linear = (cs_base + s_.ip) & kMask;
  // The common case: no overwritten bytes waiting in the queue and a decoded line that still
  // matches the bytes in memory. Lines are only kept for instructions that lie contiguously
  // in memory and outside the trap range (memory has padding for the 8-byte look).
  std::uint64_t window = 0;
  std::memcpy(&window, raw_ + linear, sizeof window);
  CpuCore::DecodedLine& line = decoded_[linear & (CpuCore::kDecodedLines - 1)];
  if (c_.hidden.stale_count == 0 && s_.ip <= 0xFFF0 && line.linear == linear &&
      ((window ^ line.bytes) & line.mask) == 0) [[likely]] {
    in_ = &line.in;
    s_.ip = std::uint16_t(s_.ip + in_->length);
    c_.hidden.next_linear = linear + in_->length;
  } else if (linear - c_.trap_begin < c_.trap_size) {
    const std::uint16_t at_ip = s_.ip;
    s_.ip = std::uint16_t(at_ip + 1);
    c_.FlushQueue();
    // The service takes the trap byte from the queue like an opcode.
    if (bus_) c_.cycles = bus_->TakeByte(c_.cycles);
    const TrapAction action = c_.trap_handler->OnTrap(linear, c_.cpu);
    c_.UpdateAttention();  // the service may have changed IF or TF
    if (action == TrapAction::kContinue) return;
    s_.ip = at_ip;
    line.linear = 0xFFFFFFFF;
    scratch_.Clear();
    Fetcher fetch{raw_, cs_base, s_.ip, c_.hidden.stale_count != 0 ? &c_ : nullptr,
                  [](CpuCore& cpu, std::uint32_t at) { return cpu.FetchStale(at); }};
    DecodeInto(fetch, c_.map, scratch_);
    Prepare(scratch_);
    in_ = &scratch_;
    s_.ip = std::uint16_t(s_.ip + in_->length);
    c_.hidden.next_linear = (cs_base + s_.ip) & kMask;
  } else if (c_.hidden.stale_count == 0 && s_.ip <= 0xFFF0 && linear <= Memory::kSize - 8) {
    Fetcher fetch{raw_, cs_base, s_.ip, nullptr, nullptr};
    line.in.Clear();
    DecodeInto(fetch, c_.map, line.in);
    Prepare(line.in);
    if (line.in.length <= 8) {
      line.linear = linear;
      line.bytes = window;
      line.mask =
          line.in.length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * line.in.length)) - 1;
    } else {
      line.linear = 0xFFFFFFFF;
    }
    in_ = &line.in;
    s_.ip = std::uint16_t(s_.ip + in_->length);
    c_.hidden.next_linear = linear + in_->length;
  } else {
    if (c_.hidden.stale_count != 0 && linear != c_.hidden.next_linear) c_.FlushQueue();
    Fetcher fetch{raw_, cs_base, s_.ip, c_.hidden.stale_count != 0 ? &c_ : nullptr,
                  [](CpuCore& cpu, std::uint32_t at) { return cpu.FetchStale(at); }};
    scratch_.Clear();
    DecodeInto(fetch, c_.map, scratch_);
    Prepare(scratch_);
    in_ = &scratch_;
    s_.ip = std::uint16_t(s_.ip + in_->length);
    c_.hidden.next_linear = (cs_base + s_.ip) & kMask;
  }
  ++c_.instructions;
  if (in_->truncated) [[unlikely]] {
    // Fifteen prefixes and still no opcode: go on from there, as a fresh instruction.
    ChargePrefixes();
    if (bus_) {
      const unsigned clocks = microcoded_ ? 2 : 0;
      for (unsigned i = 0; i < in_->prefix_count; ++i) {
        c_.cycles = bus_->TakeByte(c_.cycles) + clocks;
      }
    }
    c_.hidden.next_linear = linear;
    return;
  }
  if (bus_) {
    MicroBegin();
    ExecuteDecoded();
    MicroFinish();
    return;
  }
  ExecuteDecoded();
}

void Executor::ExecuteOneOutOfLine() { ExecuteOne(); }

namespace {

// Whether an instruction may stand inside a block: it neither transfers control nor can
// fault, so the next instruction is the one after it in memory. Anything else ends a block.
bool Sequential(const Instruction& in) {
  if (in.two_byte || in.truncated) return false;
  const std::uint8_t op = in.opcode;
  if (op < 0x40) {
    const unsigned low = op & 7;
    if (low < 6) return true;        // the ALU rows
    if (low == 6) return op < 0x20;  // PUSH sreg (the others are prefixes)
    // DAA, DAS, AAA, AAS; POP ES and DS (not CS, nor SS with its shadow)
    return op >= 0x27 || op == 0x07 || op == 0x1F;
  }
  if (op < 0x60) return true;  // INC, DEC, PUSH, POP registers
  if (op >= 0x80 && op <= 0x8B) return true;
  if (op >= 0x90 && op <= 0x99) return true;
  if (op >= 0xA0 && op <= 0xA3) return true;
  if (op >= 0xB0 && op <= 0xBF) return true;
  if (op >= 0xD0 && op <= 0xD3) return true;
  switch (op) {
    case 0x8C:  // MOV r/m, sreg: ES, CS, SS, DS on every model
      return in.reg < 4;
    case 0x8E:  // MOV ES or DS, r/m
      return in.reg == 0 || in.reg == 3;
    case 0xFB:  // STI always makes the next instruction one on its own: the block ends whole
      return false;
    case 0x8D:
    case 0xC4:  // LES, LDS
    case 0xC5:
      return in.mod != 3;
    case 0x8F:
    case 0xC6:
    case 0xC7:
      return in.reg == 0;
    case 0x9C:
    case 0x9D:  // POPF, CLI: what they make due ends the block through the attention flag
    case 0xFA:
    case 0x9E:
    case 0x9F:
    case 0xA8:
    case 0xA9:
    case 0xD5:
    case 0xD6:
    case 0xD7:
    case 0xF5:
    case 0xF8:
    case 0xF9:
    case 0xFC:
    case 0xFD:
      return true;
    case 0xA4:  // MOVS, CMPS, STOS, LODS, SCAS once; repeated, one may stop part-way
    case 0xA5:
    case 0xA6:
    case 0xA7:
    case 0xAA:
    case 0xAB:
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xAF:
      return in.rep == 0;
    case 0xF6:
    case 0xF7:
      return in.reg < 6;
    case 0xFE:
      return in.reg < 2;
    case 0xFF:
      return in.reg < 2 || in.reg == 6;
    default:
      return false;
  }
}

}  // namespace

[[gnu::always_inline]] inline std::size_t Executor::BlockSlot(std::uint32_t linear) {
  return (linear * 0x9E3779B1u) >> 19 & (CpuCore::kBlockSlots - 1);
}

// Whether the block still holds what memory holds, so that it may run as it is (with no
// overwritten bytes waiting in the queue, which RunBlocks sees to).
[[gnu::always_inline]] inline bool Executor::Current(Block& block) {
  if (s_.ip + block.span > 0x10000) return false;
  const std::uint64_t first_generation = *block.first_counter;
  const std::uint64_t last_generation = *block.last_counter;
  if (first_generation == block.first_generation && last_generation == block.last_generation)
      [[likely]] {
    return true;
  }
  // Something on its pages was written: the block holds if its own bytes did not change.
  if (block.count == 0) return false;
  const std::uint8_t* const memory = raw_ + block.linear;
  const unsigned whole = block.span & ~7u;
  for (unsigned i = 0; i < whole; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, memory + i, sizeof word);
    if (word != block.bytes[i / 8]) return false;
  }
  if (whole != block.span) {
    std::uint64_t word = 0;
    std::memcpy(&word, memory + whole, sizeof word);
    const std::uint64_t mask = (std::uint64_t{1} << (8 * (block.span - whole))) - 1;
    if (((word ^ block.bytes[whole / 8]) & mask) != 0) return false;
  }
  block.first_generation = first_generation;
  block.last_generation = last_generation;
  return true;
}

namespace {
// Where a block that could not be made looks for its generations: never the one it holds,
// so that the empty block is turned away off the common path.
constexpr std::uint64_t kNoGeneration = 0;
}  // namespace

bool Executor::BuildBlock(Executor::Block& block, std::uint32_t linear, std::uint32_t cs_base) {
  block.linear = linear;
  block.count = 0;
  block.next = {};
  block.first_counter = &kNoGeneration;
  block.last_counter = &kNoGeneration;
  block.first_generation = kNoGeneration + 1;
  if (c_.hidden.stale_count != 0 || s_.ip > 0x10000 - Block::kBytes ||
      linear > Memory::kSize - Block::kBytes) {
    return false;
  }
  std::uint16_t ip = s_.ip;
  std::uint32_t span = 0;
  std::uint8_t count = 0;
  while (count < Block::kInstructions) {
    Instruction& in = block.in[count];
    in.Clear();
    Fetcher fetch{raw_, cs_base, ip, nullptr, nullptr};
    DecodeInto(fetch, c_.map, in);
    Prepare(in);
    if (in.truncated || span + in.length > Block::kBytes) break;
    const std::uint32_t at = linear + span;
    if (c_.trap_size != 0 && at < c_.trap_begin + c_.trap_size && c_.trap_begin < at + in.length) {
      break;
    }
    block.handler[count] = HandlerFor(in, bus_ ? HandlerUse::kLoop : HandlerUse::kChained);
    if (microcoded_) {
      in.handler = HandlerFor(in, bus8_ ? HandlerUse::kRememberedBus8 : HandlerUse::kRemembered);
    }
    span += in.length;
    ip = std::uint16_t(ip + in.length);
    ++count;
    if (!Sequential(in)) break;
  }
  if (count == 0) return false;
  if (!bus_) {
    // Chained: each handler calls the next one's, except the last's.
    for (unsigned i = 0; i < count; ++i) {
      block.in[i].handler = block.handler[i];
      block.in[i].place = std::uint8_t(i);
    }
    block.in[count - 1].handler = HandlerFor(block.in[count - 1], HandlerUse::kLoop);
  }
  block.count = count;
  // Serial numbers are never used again: timing remembered for one block never meets another.
  block.remembered = 0;
  if (microcoded_ && blocks_->serials != 0xFFFFFFFF) {
    block.remembered = std::uint8_t(Rememberable(block.in[count - 1]) ? count : count - 1);
  }
  block.serial = block.remembered != 0 ? ++blocks_->serials : 0;
  block.code_waits_free_at = 0;
  block.span = std::uint8_t(span);
  std::memcpy(block.bytes.data(), raw_ + linear, (span + 7) & ~7u);
  block.first_counter = m_.WriteGenerationOf(linear);
  block.last_counter = m_.WriteGenerationOf(linear + span - 1);
  block.first_generation = *block.first_counter;
  block.last_generation = *block.last_counter;
  return true;
}

// The block that starts at `linear`, made or made again where it is missing or out of date.
Executor::Block* Executor::BlockAt(std::uint32_t linear, std::uint32_t cs_base) {
  CpuCore::BlockCache& cache = *blocks_;
  std::size_t slot = BlockSlot(linear);
  while (cache.slots[slot] != 0) {
    Block& block = cache.blocks[cache.slots[slot] - 1];
    if (block.linear == linear) {
      if (Current(block)) return &block;
      return BuildBlock(block, linear, cs_base) ? &block : nullptr;
    }
    slot = (slot + 1) & (CpuCore::kBlockSlots - 1);
  }
  if (cache.used == CpuCore::kBlocks) {
    c_.ForgetBlocks();
    slot = BlockSlot(linear);
  }
  cache.slots[slot] = std::uint16_t(cache.used + 1);
  Block& block = cache.blocks[cache.used++];
  return BuildBlock(block, linear, cs_base) ? &block : nullptr;
}

void Executor::RunBlocks() {
  // Bytes overwritten in the queue end the run (the store asks for attention), so they can
  // only be waiting on the way in.
  if (c_.hidden.stale_count != 0) return ExecuteOneOutOfLine();
  // Apart, so that each loop keeps its own values in registers.
  if (bus_) return RunBlocksOf<true>();
  RunBlocksOf<false>();
}

template <bool kOnTheBus>
void Executor::RunBlocksOf() {
  Block* previous = nullptr;
  memo_chained_ = false;
  memo_successor_ = 0;
  do {
    const std::uint32_t cs_base = SegBase(kCs);
    std::uint32_t linear = (cs_base + s_.ip) & kMask;
    // Going on from the block before: the blocks that followed it before are the likely ones.
    Block* block = nullptr;
    if (previous != nullptr) {
      if (previous->next[0].linear == linear) {
        block = previous->next[0].block;
      } else if (previous->next[1].linear == linear) {
        block = previous->next[1].block;
      }
    }
    if (block == nullptr || !Current(*block)) {
      // No block is ever made over the trap range (a new range forgets them all).
      if (linear - c_.trap_begin < c_.trap_size) {
        MemoSettle();
        return ExecuteOneOutOfLine();
      }
      block = BlockAt(linear, cs_base);
      if (block == nullptr) {
        MemoSettle();
        return ExecuteOneOutOfLine();
      }
      if (previous != nullptr) {
        previous->next[previous->next_turn] = {linear, block};
        previous->next_turn ^= 1;
      }
    }
    c_.block_linear = linear;
    c_.block_span = block->span;
    const Instruction* const begin = block->in.data();
    if constexpr (!kOnTheBus) {
      // The handlers go on from one to the next themselves (Chain).
      in_ = begin;
      s_.ip = std::uint16_t(s_.ip + begin->length);
      c_.hidden.next_linear = linear + begin->length;
      begin->handler(*this);
      c_.instructions += in_->place + 1u;
    } else {
      const Instruction* in = begin;
      // The instructions run are counted by the handlers' pointer (its stride a shift).
      const Handler* handler = block->handler.data();
      const Handler* const handler_end = handler + block->count;
      // Held in locals across the handlers' calls. Only the last instruction may move IP.
      CpuCore& cpu = c_;
      std::uint16_t& ip = cpu.state.ip;
      std::uint16_t next_ip = ip;
      MemoStart(*block, linear);
      // Under a remembered outcome (kFast) the handlers run alone; a difference from it times
      // them for real from there on.
      bool more = true;
      if (memo_ == MemoState::kFast) [[likely]] {
        // Up to the end of the remembered part, which the loop below takes from there.
        const unsigned stop = memo_stop_;
        unsigned index = 0;
        bool differed = false;
        do {
          in_ = in;
          next_ip = std::uint16_t(next_ip + in->length);
          ip = next_ip;
          linear += in->length;
          cpu.hidden.next_linear = linear;
          in->handler(*this);
          differed = memo_ != MemoState::kFast;
          if (differed) [[unlikely]]
            MicroFinish();
          ++in;
          memo_index_ = ++index;
        } while (!differed && index != stop && cpu.cycles < cpu.block_limit);
        handler += index;
        more = handler != handler_end && cpu.cycles < cpu.block_limit;
      }
      if (more) {
        do {
          // The remembered part ends before a last instruction timed step by step.
          if (memo_index_ == memo_stop_) [[unlikely]] {
            MemoEnd(true);
            MemoSettle();
            // A successor is taken inline only right after the end it follows.
            memo_successor_ = 0;
          }
          in_ = in;
          next_ip = std::uint16_t(next_ip + in->length);
          ip = next_ip;
          linear += in->length;
          cpu.hidden.next_linear = linear;
          if (memo_ == MemoState::kFast) {
            in->handler(*this);
            // Timed for real from a difference on.
            if (memo_ != MemoState::kFast) MicroFinish();
          } else {
            MicroBegin();
            (*handler)(*this);
            MicroFinish();
          }
          ++in;
          ++handler;
          ++memo_index_;
        } while (handler != handler_end && cpu.cycles < cpu.block_limit);
      }
      MemoFinishBlock();
      c_.instructions += std::uint64_t(handler - block->handler.data());
    }
    c_.block_span = 0;
    previous = block;
  } while (c_.cycles < c_.block_limit);
  MemoSettle();
}

Boundary Executor::ServiceBoundary() {
  if (c_.hidden.rep_resume && !InterruptWaiting()) return Boundary::kResume;
  if (c_.hidden.step_armed) {
    c_.hidden.step_armed = false;
    if (bus_) MicroStart(Micro::kException);
    Interrupt(1, s_.ip);
    Clk(t_.exception);
    if (bus_) MicroFinish();
    c_.UpdateAttention();
    return Boundary::kEntered;
  }
  if (c_.hidden.inhibit) {
    c_.hidden.inhibit = false;
    c_.hidden.step_armed = (s_.flags & kTrapFlag) != 0;
    c_.UpdateAttention();
    return Boundary::kExecute;
  }
  if (InterruptWaiting()) {
    if (bus_) MicroStart(Micro::kInterrupt);
    if (microcoded_) {
      // Two acknowledge cycles; the controller gives the vector in the second.
      for (int i = 0; i < 2; ++i) {
        MicroRunTo(Mop::kAcknowledge);
        c_.hidden.bus.read_done = bus_->Request(c_.cycles, BusCycleKind::kAcknowledge, 0, 1, 0);
      }
    }
    const std::uint8_t vector = c_.io.AcknowledgeInterrupt();
    std::uint16_t return_ip = s_.ip;
    if (c_.hidden.rep_paused && !model_.resumes_all_prefixes) return_ip = c_.hidden.rep_nmos_ip;
    Interrupt(vector, return_ip);
    Clk(t_.intr);
    if (bus_) MicroFinish();
    c_.UpdateAttention();
    return Boundary::kEntered;
  }
  if (c_.hidden.halted) return Boundary::kHalted;
  c_.hidden.step_armed = (s_.flags & kTrapFlag) != 0;
  c_.UpdateAttention();
  return Boundary::kExecute;
}

// Any interrupt ends a halt and abandons a paused string instruction (it starts again when
// the handler returns to it).
// The vector is read first, then FLAGS, CS and IP are pushed, as the 8086's microcode does.
void Executor::Interrupt(std::uint8_t vector, std::uint16_t return_ip) {
  c_.hidden.halted = false;
  c_.hidden.rep_paused = false;
  c_.hidden.rep_resume = false;
  const std::uint16_t offset = std::uint16_t(vector * 4u);
  const std::uint16_t ip = std::uint16_t(Load<std::uint16_t>(0, offset));
  const std::uint16_t cs = std::uint16_t(Load<std::uint16_t>(0, std::uint16_t(offset + 2)));
  BranchTo(cs, ip);
  Push<std::uint16_t>(c_.Flags());
  s_.flags &= ~(kInterruptFlag | kTrapFlag);
  Push<std::uint16_t>(s_.sreg[kCs]);
  Push<std::uint16_t>(return_ip);
  s_.ip = ip;
  s_.sreg[kCs] = cs;
  c_.FlushQueue();
  c_.UpdateAttention();
}

// The repeated string instruction a run's limit stopped, as it was decoded.
void Executor::ResumeString() {
  HiddenState& hidden = c_.hidden;
  hidden.rep_resume = false;
  c_.UpdateAttention();
  // Native code moved IP elsewhere: the instruction runs afresh if it is ever reached again.
  if (((SegBase(kCs) + s_.ip) & kMask) != hidden.rep_paused_at) return;
  scratch_ = hidden.rep_instruction;
  in_ = &scratch_;
  s_.ip = std::uint16_t(s_.ip + in_->length);
  ++c_.instructions;
  StringOp(true);
  if (bus_ && !microcoded_) TableFinish();
}

void Executor::InvalidOpcode() {
  Interrupt(6, StartIp());
  Clk(t_.exception);
}

void Executor::DivideError() {
  // 8086-class parts return after the division; from the 80286 on the fault repeats it.
  Interrupt(0, model_.faults_invalid_opcode ? StartIp() : s_.ip);
  Clk(t_.exception);
}

void Executor::LoadFlags(std::uint32_t value) {
  const std::uint32_t keep = s_.flags & ~c_.flags_writable & 0xFFFF0000u;
  c_.SetFlags(value);
  s_.flags |= keep;
}

void Executor::LoadSegment(unsigned sreg, std::uint16_t value) {
  s_.sreg[sreg] = value;
  if (sreg == kSs) {
    c_.hidden.inhibit = true;
    c_.UpdateAttention();
  } else if (sreg == kCs) {
    c_.FlushQueue();
  }
}

// ---- Cpu entry points that run instructions

RunResult Cpu::Run(Cycles limit) {
  core_.limit = limit.count;
  stop_requested_ = false;
  core_.UpdateAttention();
  if (!core_.blocks) core_.blocks = std::make_unique<CpuCore::BlockCache>();
  Executor executor(core_);
  while (core_.cycles < core_.limit) {
    if (core_.attention) {
      const Boundary boundary = executor.ServiceBoundary();
      if (boundary == Boundary::kHalted) return RunResult::kHalted;
      if (boundary == Boundary::kEntered) continue;
      if (boundary == Boundary::kResume) {
        executor.ResumeString();
        continue;
      }
      if (core_.attention) {
        // Something is due after the next instruction (a single step, a held-off interrupt).
        executor.ExecuteOneOutOfLine();
        continue;
      }
    }
    executor.RunBlocks();
  }
  return stop_requested_ ? RunResult::kStopped : RunResult::kLimit;
}

void Cpu::Step() {
  core_.limit = UINT64_MAX;
  stop_requested_ = false;
  core_.UpdateAttention();
  Executor executor(core_);
  if (core_.attention) {
    const Boundary boundary = executor.ServiceBoundary();
    if (boundary == Boundary::kResume) return executor.ResumeString();
    if (boundary != Boundary::kExecute) return;
  }
  executor.ExecuteOne();
}

void Cpu::Interrupt(std::uint8_t vector) {
  Executor executor(core_);
  executor.Interrupt(vector, core_.state.ip);
}

void Cpu::Push16(std::uint16_t value) {
  Executor executor(core_);
  executor.Push<std::uint16_t>(value);
}

std::uint16_t Cpu::Pop16() {
  Executor executor(core_);
  return std::uint16_t(executor.Pop<std::uint16_t>());
}

}  // namespace vx::pc
