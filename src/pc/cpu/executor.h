// Inside the processor: the bus interface (memory and stack accesses with their clocks, the
// prefetch queue's view of code), ModR/M operands and effective addresses, and interrupt
// entry. One Executor works on one Cpu for the length of a run.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "pc/cpu/alu.h"
#include "pc/cpu/bus_interface.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/microcode.h"
#include "pc/cpu/timing_memo.h"

namespace vx::pc {

static_assert(std::endian::native == std::endian::little, "byte registers alias the words");

// What the instruction boundary leaves to do: execute the next instruction, nothing (an
// interrupt was entered), wait (halted), or go on with a string instruction a run's limit stopped.
constexpr std::uint32_t SignExtend8(std::uint32_t value) {
  return std::uint32_t(std::int32_t(std::int8_t(value)));
}

enum class Boundary : std::uint8_t { kExecute, kEntered, kHalted, kResume };

enum class StringKind : std::uint8_t { kMovs, kCmps, kStos, kLods, kScas, kIns, kOuts };

class Executor {
 public:
  explicit Executor(CpuCore& cpu)
      : c_(cpu),
        s_(cpu.state),
        m_(cpu.memory),
        t_(cpu.RunsMicrocode() ? NoTiming() : cpu.timing),
        model_(cpu.model),
        bus8_(cpu.model.bus_bits == 8),
        split_clocks_(cpu.model.family <= CpuFamily::kNecV    ? 4
                      : cpu.model.family <= CpuFamily::k80386 ? 2
                                                              : 0),
        queue_bytes_(cpu.model.queue_bytes),
        microcoded_(cpu.RunsMicrocode()),
        raw_(cpu.memory.Raw().data()),
        decoded_(cpu.decoded->data()),
        blocks_(cpu.blocks.get()) {
    if (cpu.UsesBusUnit()) {
      bus_.emplace(cpu, cpu.memory, cpu.hidden.bus, cpu.model.queue_bytes, cpu.model.bus_bits / 8u,
                   cpu.model.fetch_free_bytes, cpu.hold_at, cpu.bus_observer);
    }
  }

  void ExecuteOne();
  void ExecuteOneOutOfLine();
  // Runs blocks from CS:IP until the run's limit or something needs attention; or one
  // instruction where no block can be made.
  void RunBlocks();
  Boundary ServiceBoundary();
  void Interrupt(std::uint8_t vector, std::uint16_t return_ip);

  // ---- bus interface
  static constexpr std::uint32_t kMask = Memory::kAddressMask;
  std::uint32_t SegBase(std::uint8_t seg) const { return std::uint32_t(s_.sreg[seg]) << 4; }
  [[gnu::always_inline]] void Clk(std::uint32_t clocks) { c_.cycles += clocks; }
  // A bus cycle starts: another bus master's hold requested by now goes first.
  [[gnu::always_inline]] void BusCycleStarts() {
    if (c_.cycles >= c_.hold_at) [[unlikely]]
      c_.ServeHolds();
  }
  // The table-timed path's clocks of an access beyond the table's: the page's wait states for
  // each bus cycle, looked at once; a word split in two, or on an 8-bit bus, takes more cycles.
  [[gnu::always_inline]] void Cost(std::uint32_t linear, unsigned bytes) {
    BusCycleStarts();
    const std::uint32_t waits = m_.WaitStatesAt(linear);
    if (bytes > 1 && (bus8_ || (linear & 1) != 0)) [[unlikely]] {
      const std::uint32_t bus_cycles = bus8_ ? bytes : 2;
      Clk((bus8_ ? 4 * (bytes - 1) : split_clocks_) + waits * bus_cycles);
    } else {
      Clk(waits);
    }
  }
  // A store into code: bytes already fetched keep their old value for the processor, and a
  // running block stops after this instruction, since its later instructions may change.
  [[gnu::always_inline]] void NoteStore(std::uint32_t linear) {
    if (linear - c_.hidden.next_linear < queue_bytes_) {
      c_.NoteCodeWrite(linear);
      c_.NeedAttention();
    } else if (linear - c_.block_linear < c_.block_span) {
      c_.NeedAttention();
    }
  }
  [[gnu::always_inline]] void Store8(std::uint32_t linear, std::uint8_t value) {
    linear &= kMask;
    NoteStore(linear);
    m_.Write8(linear, value);
  }

  template <typename T>
  [[gnu::always_inline]] std::uint32_t Load(std::uint32_t base, std::uint16_t offset) {
    const std::uint32_t linear = (base + offset) & kMask;
    if (bus_) [[unlikely]] {
      // A difference from the remembered outcome takes the read with it, so that nothing of
      // the handler need outlive the call in registers saved for it.
      if (memo_ == MemoState::kFast) [[likely]] {
        const std::uint32_t what = DataEvent(BusCycleKind::kMemoryRead, linear, sizeof(T));
        if (!MemoMatches(what, linear, true)) [[unlikely]]
          return LoadDiffers<T>(base, offset, what);
      } else {
        BusDataOutOfLine(BusCycleKind::kMemoryRead, linear, sizeof(T));
      }
    } else {
      Cost(linear, sizeof(T));
    }
    return ReadMemory<T>(base, offset);
  }
  template <typename T>
  [[gnu::noinline, gnu::cold]] std::uint32_t LoadDiffers(std::uint32_t base, std::uint16_t offset,
                                                         std::uint32_t what) {
    BusDataDiffers(BusCycleKind::kMemoryRead, (base + offset) & kMask, sizeof(T), what);
    return ReadMemory<T>(base, offset);
  }
  template <typename T>
  [[gnu::always_inline]] std::uint32_t ReadMemory(std::uint32_t base, std::uint16_t offset) const {
    const std::uint32_t linear = (base + offset) & kMask;
    if constexpr (sizeof(T) == 1) {
      return m_.Read8(linear);
    } else if constexpr (sizeof(T) == 2) {
      if (offset != 0xFFFF) return m_.Read16(linear);
      return m_.Read8(linear) | std::uint32_t(m_.Read8(base & kMask)) << 8;
    } else {
      std::uint32_t value = 0;
      for (unsigned i = 0; i < 4; ++i) {
        value |= std::uint32_t(m_.Read8((base + std::uint16_t(offset + i)) & kMask)) << (8 * i);
      }
      return value;
    }
  }
  template <typename T>
  [[gnu::always_inline]] void Store(std::uint32_t base, std::uint16_t offset, std::uint32_t value) {
    const std::uint32_t linear = (base + offset) & kMask;
    if (bus_) [[unlikely]] {
      if (memo_ == MemoState::kFast) [[likely]] {
        const std::uint32_t what = DataEvent(BusCycleKind::kMemoryWrite, linear, sizeof(T));
        if (!MemoMatches(what, linear, true)) [[unlikely]]
          return StoreDiffers<T>(base, offset, value, what);
      } else {
        BusDataOutOfLine(BusCycleKind::kMemoryWrite, linear, sizeof(T));
      }
    } else {
      Cost(linear, sizeof(T));
    }
    // The common stores, clear of the queue and the running block, inline; the others out of
    // line, so that the handlers need not keep registers for them.
    if constexpr (sizeof(T) == 1) {
      if (linear - c_.hidden.next_linear < queue_bytes_ || linear - c_.block_linear < c_.block_span)
          [[unlikely]] {
        return StoreNearCode<T>(base, offset, value);
      }
      m_.Write8(linear, std::uint8_t(value));
    } else if constexpr (sizeof(T) == 2) {
      // Both bytes in one page (so below FFFFFh) and clear of both, looked at once.
      if (offset == 0xFFFF || (linear & (Memory::kPageSize - 1)) == Memory::kPageSize - 1 ||
          linear + 1 - c_.hidden.next_linear <= queue_bytes_ ||
          linear + 1 - c_.block_linear <= c_.block_span) [[unlikely]] {
        return StoreNearCode<T>(base, offset, value);
      }
      m_.Write16(linear, std::uint16_t(value));
    } else {
      StoreNearCode<T>(base, offset, value);
    }
  }
  template <typename T>
  [[gnu::noinline, gnu::cold]] void StoreDiffers(std::uint32_t base, std::uint16_t offset,
                                                 std::uint32_t value, std::uint32_t what) {
    BusDataDiffers(BusCycleKind::kMemoryWrite, (base + offset) & kMask, sizeof(T), what);
    StoreNearCode<T>(base, offset, value);
  }
  // A store's bytes, each looked at against the queue and the running block, after its cycles.
  template <typename T>
  [[gnu::noinline]] void StoreNearCode(std::uint32_t base, std::uint16_t offset,
                                       std::uint32_t value) {
    if (sizeof(T) == 2 && offset != 0xFFFF) {
      const std::uint32_t linear = (base + offset) & kMask;
      NoteStore(linear);
      NoteStore((linear + 1) & kMask);
      m_.Write16(linear, std::uint16_t(value));
      return;
    }
    for (unsigned i = 0; i < sizeof(T); ++i) {
      Store8(base + std::uint16_t(offset + i), std::uint8_t(value >> (8 * i)));
    }
  }

  // ---- I/O cycles (the device sees the clock of its cycle's T3)
  std::uint8_t PortIn8(std::uint16_t port) {
    const std::uint64_t resume = PortCycle(BusCycleKind::kIoRead, port, 1);
    const std::uint8_t value = c_.io.In8(port);
    Resume(resume);
    return value;
  }
  std::uint16_t PortIn16(std::uint16_t port) {
    const std::uint64_t resume = PortCycle(BusCycleKind::kIoRead, port, 2);
    const std::uint16_t value = c_.io.In16(port);
    Resume(resume);
    return value;
  }
  void PortOut8(std::uint16_t port, std::uint8_t value) {
    const std::uint64_t resume = PortCycle(BusCycleKind::kIoWrite, port, 1);
    c_.io.Out8(port, value);
    Resume(resume);
  }
  void PortOut16(std::uint16_t port, std::uint16_t value) {
    const std::uint64_t resume = PortCycle(BusCycleKind::kIoWrite, port, 2);
    c_.io.Out16(port, value);
    Resume(resume);
  }
  // Before a port access: its bus cycles; the answer is the clock to go on from after it.
  std::uint64_t PortCycle(BusCycleKind kind, std::uint16_t port, unsigned bytes);
  void Resume(std::uint64_t at) {
    if (bus_) c_.cycles = at;
  }

  // ---- the execution unit against its bus interface unit (bus_ set). On the 8086 family each
  // instruction runs its microcode program (microcode.h): the handlers' bus accesses take the
  // program to its bus steps, and the handlers' table clocks are all zero. On the others the
  // handlers' table clocks run once the instruction's bytes are in (TableBegin), and a bus
  // cycle costs beyond the table only what the queue's fetches and other masters take.
  bool UsesBusUnit() const { return bus_.has_value(); }
  // What the chained handlers may take for granted: no bus interface unit, so no microcode and
  // a table without effective-address clocks (Prepare cleared them).
  bool TableOnly() const { return !bus_ && !microcoded_ && in_->ea_clocks == 0; }
  // The prefixes and the opcode byte from the queue; the program of in_.
  void MicroBegin();
  // A decoded instruction gets its program.
  void Prepare(Instruction& in) const {
    if (microcoded_) in.micro = MicroProgram(in);
    if (!t_.ea_clocks) in.ea_clocks = 0;  // so that the operand's path need not ask
  }
  // Steps up to the next bus step of this kind, which it takes; false if the program has none
  // before its end.
  bool MicroRunTo(Mop bus_step);
  // The rest of the program, to the next instruction's first byte.
  void MicroFinish();
  // Starts a program that is not an instruction's (an interrupt the processor takes).
  void MicroStart(Micro variant);
  // Under a remembered outcome only the check is inline.
  [[gnu::always_inline]] void MicroSwitch(Micro variant) {
    if (memo_ == MemoState::kFast &&
        MemoMatches(PackEvent(MemoKind::kSwitch, memo_index_, unsigned(variant)), 0, false))
        [[likely]] {
      return;
    }
    MicroSwitchOutOfLine(variant);
  }
  void MicroSwitchOutOfLine(Micro variant);
  void MicroParam(unsigned clocks) {
    if (memo_ != MemoState::kOff) [[unlikely]]
      MemoNote(MemoKind::kParam, clocks, 0);
    micro_param_ = clocks;
  }
  // Where a flush refills the queue, when the program flushes before CS:IP are set.
  void BranchTo(std::uint16_t cs, std::uint16_t ip) {
    if (memo_ != MemoState::kOff) [[unlikely]]
      MemoNote(MemoKind::kBranch, 0, std::uint32_t{cs} << 16 | ip);
    branch_known_ = true;
    branch_cs_ = cs;
    branch_ip_ = ip;
  }
  // A memory access's bus cycles: an odd word on a 16-bit bus and every word on an 8-bit one
  // take two. Under a remembered outcome only the check is inline; everything else is one
  // call, so that the handlers keep their values in registers across the common case.
  [[gnu::always_inline]] void BusData(BusCycleKind kind, std::uint32_t linear, unsigned bytes) {
    if (memo_ == MemoState::kFast) [[likely]] {
      const std::uint32_t what = DataEvent(kind, linear, bytes);
      if (MemoMatches(what, linear, true)) [[likely]]
        return;
      return BusDataDiffers(kind, linear, bytes, what);
    }
    BusDataOutOfLine(kind, linear, bytes);
  }
  // Not under a remembered outcome: the access noted if the block is being remembered, then
  // timed.
  void BusDataOutOfLine(BusCycleKind kind, std::uint32_t linear, unsigned bytes);
  [[gnu::noinline, gnu::cold]] void BusDataDiffers(BusCycleKind kind, std::uint32_t linear,
                                                   unsigned bytes, std::uint32_t what);
  // What decides a memory access's timing (its kind, size, cycles and their pages' wait
  // states) as an event.
  [[gnu::always_inline]] std::uint32_t DataEvent(BusCycleKind kind, std::uint32_t linear,
                                                 unsigned bytes) const {
    const unsigned cycles = bytes == 1 ? 1 : bus8_ ? bytes : (linear & 1) ? 2 : 1;
    // The last cycle's page is the first's unless the access crosses into the next.
    const std::uint32_t first = m_.WaitStatesAt(linear);
    std::uint32_t waits = first | first << 8;
    if ((linear & (Memory::kPageSize - 1)) + cycles > Memory::kPageSize) [[unlikely]] {
      waits = first | std::uint32_t{m_.WaitStatesAt((linear + cycles - 1) & kMask)} << 8;
    }
    const unsigned read = kind == BusCycleKind::kMemoryRead ? 1u : 0u;
    return PackEvent(MemoKind::kData, memo_index_, read | bytes << 1 | cycles << 4 | waits << 7);
  }
  // Steps the string instructions take around their bus cycles.
  void EuClocks(unsigned clocks) {
    if (memo_ != MemoState::kOff) [[unlikely]] {
      if (MemoNote(MemoKind::kEuClocks, clocks, 0)) return;
    }
    c_.cycles += clocks;
  }
  // Remembered block timing (timing_memo.cpp): whether the block now starting runs by a
  // remembered outcome, is timed and remembered, or neither; and its end.
  [[gnu::always_inline]] void MemoStart(const CpuCore::Block& block, std::uint32_t linear) {
    memo_index_ = 0;
    if (memo_successor_ != 0 && MemoTakeProven(block, linear)) return;
    if (memo_successor_ == 0 || !MemoTakeSuccessor(block, linear))
      MemoStartOutOfLine(block, linear);
  }
  void MemoStartOutOfLine(const CpuCore::Block& block, std::uint32_t linear);
  void MemoEnd(bool whole);
  // The block's end: the common remembered one inline (remembered_hit.h).
  [[gnu::always_inline]] void MemoFinishBlock() {
    if (memo_ == MemoState::kOff) return;
    const bool whole = memo_index_ >= memo_stop_;
    if (memo_ == MemoState::kFast && whole && MemoEndHit()) [[likely]]
      return;
    MemoEnd(whole);
  }
  // The unit's state after remembered ends is given it only when something else is to look
  // at it: blocks that run by remembered outcomes one after another never do.
  void MemoSettle() {
    if (memo_unsettled_) [[unlikely]]
      MemoSettleNow();
  }
  void MemoSettleNow();
  // Anything the remembered events cannot stand for (a port's cycle): timed for real from here.
  void MemoSpoil();
  // An event for the timing: true when a remembered list stands for it, so that it needs no
  // timing now.
  [[gnu::always_inline]] bool MemoNote(MemoKind kind, std::uint32_t value, std::uint32_t arg) {
    const std::uint32_t what = PackEvent(kind, memo_index_, value);
    if (memo_ == MemoState::kFast) {
      if (MemoMatches(what, arg, kind == MemoKind::kBranch)) [[likely]]
        return true;
      return MemoDiffers(what, arg);
    }
    MemoLog(what, arg);
    return false;
  }
  // Being remembered: the event logged, or the recording spoilt if it has too many.
  [[gnu::always_inline]] void MemoLog(std::uint32_t what, std::uint32_t arg) {
    if (memo_logged_ < kMemoLog) {
      memo_log_[memo_logged_++] = {what, arg};
    } else {
      memo_spoilt_ = true;
    }
  }
  // Under a remembered outcome: the event is the next remembered one. The log keeps only
  // what a replay needs besides the list (an address, a branch target) until MemoTakeLog; it
  // cannot be full then, as no remembered list is longer than it.
  [[gnu::always_inline]] bool MemoMatches(std::uint32_t what, std::uint32_t arg, bool keep_arg) {
    const std::uint32_t* const next = memo_next_;
    if (next == memo_end_ || *next != what) return false;
    if (keep_arg) memo_log_[std::size_t(next - memo_list_)].arg = arg;
    memo_next_ = next + 1;
    return true;
  }
  // The log made whole from the remembered list, for anything that looks at it.
  void MemoTakeLog();
  void EuAfterRead(unsigned clocks);
  void EuAfterWrite(unsigned clocks);

  // ---- registers
  // Byte registers through their words: a byte store would alias everything for the compiler.
  std::uint8_t R8(unsigned r) const { return std::uint8_t(s_.gpr[r & 3] >> (8 * (r >> 2))); }
  void SetR8(unsigned r, std::uint32_t value) {
    const unsigned shift = 8 * (r >> 2 & 1);
    std::uint32_t& word = s_.gpr[r & 3];
    word = (word & ~(0xFFu << shift)) | (value & 0xFF) << shift;
  }
  template <typename T>
  [[gnu::always_inline]] std::uint32_t GetReg(unsigned r) {
    if constexpr (sizeof(T) == 1) {
      return R8(r);
    } else if constexpr (sizeof(T) == 2) {
      return std::uint16_t(s_.gpr[r]);
    } else {
      return s_.gpr[r];
    }
  }
  template <typename T>
  [[gnu::always_inline]] void SetReg(unsigned r, std::uint32_t value) {
    if constexpr (sizeof(T) == 1) {
      SetR8(r, std::uint8_t(value));
    } else if constexpr (sizeof(T) == 2) {
      s_.gpr[r] = (s_.gpr[r] & 0xFFFF0000u) | (value & 0xFFFF);
    } else {
      s_.gpr[r] = value;
    }
  }
  [[gnu::always_inline]] void SetArith(std::uint32_t flags) {
    s_.flags = (s_.flags & ~alu::kArithmetic) | (flags & alu::kArithmetic);
  }

  // ---- stack
  template <typename T>
  [[gnu::always_inline]] void Push(std::uint32_t value) {
    const std::uint16_t sp = std::uint16_t(s_.gpr[kEsp] - sizeof(T));
    s_.set_sp(sp);
    Store<T>(SegBase(kSs), sp, value);
  }
  template <typename T>
  [[gnu::always_inline]] std::uint32_t Pop() {
    const std::uint16_t sp = s_.sp();
    const std::uint32_t value = Load<T>(SegBase(kSs), sp);
    s_.set_sp(std::uint16_t(sp + sizeof(T)));
    return value;
  }

  // ---- ModR/M operands
  struct Operand {
    bool is_reg = false;
    std::uint8_t reg = 0;
    std::uint32_t base = 0;
    std::uint16_t offset = 0;
  };
  std::uint8_t SegmentOr(std::uint8_t fallback) const {
    return in_->segment == kNoSegment ? fallback : in_->segment;
  }
  [[gnu::always_inline]] std::uint16_t EffectiveOffset(std::uint8_t& seg) {
    if (in_->address32) return EffectiveOffset32(seg);
    std::uint32_t offset = in_->displacement;
    if (in_->ea_base < 8) offset += s_.gpr[in_->ea_base];
    if (in_->ea_index < 8) offset += s_.gpr[in_->ea_index];
    seg = SegmentOr(in_->ea_segment);
    Clk(in_->ea_clocks);
    return std::uint16_t(offset);
  }
  std::uint16_t EffectiveOffset32(std::uint8_t& seg) {
    std::uint32_t offset = in_->displacement;
    seg = kDs;
    auto base_reg = [&](unsigned r) {
      offset += s_.gpr[r];
      if (r == kEsp || r == kEbp) seg = kSs;
    };
    if (in_->rm == 4) {
      const unsigned base = in_->sib & 7, index = in_->sib >> 3 & 7, scale = in_->sib >> 6;
      if (!(base == 5 && in_->mod == 0)) base_reg(base);
      if (index != 4) offset += s_.gpr[index] << scale;
    } else if (!(in_->rm == 5 && in_->mod == 0)) {
      base_reg(in_->rm);
    }
    seg = SegmentOr(seg);
    return std::uint16_t(offset);
  }
  [[gnu::always_inline]] Operand Rm() {
    Operand o;
    if (in_->mod == 3) {
      o.is_reg = true;
      o.reg = in_->rm;
      return o;
    }
    std::uint8_t seg = kDs;
    o.offset = EffectiveOffset(seg);
    o.base = SegBase(seg);
    return o;
  }
  template <typename T>
  [[gnu::always_inline]] std::uint32_t Get(const Operand& o) {
    return o.is_reg ? GetReg<T>(o.reg) : Load<T>(o.base, o.offset);
  }
  template <typename T>
  [[gnu::always_inline]] void Put(const Operand& o, std::uint32_t value) {
    if (o.is_reg) {
      SetReg<T>(o.reg, value);
    } else {
      Store<T>(o.base, o.offset, value);
    }
  }

  // ---- execution (opcode_table.cpp and the ops_*.h handlers it includes, string_ops.cpp)
  // Prefix bytes cost their clocks; a REP is part of its string instruction's count.
  void ChargePrefixes() { Clk(t_.prefix * (in_->prefix_count - (in_->rep != 0 ? 1u : 0u))); }
  void ExecuteDecoded();
  using Handler = void (*)(Executor&);
  // How a block calls a handler: from its loop, chained (each going on to the next one's
  // itself), or from its loop under a remembered outcome, on a 16-bit or an 8-bit bus.
  enum class HandlerUse : std::uint8_t { kLoop, kChained, kRemembered, kRememberedBus8 };
  static constexpr bool Remembered(HandlerUse use) {
    return use == HandlerUse::kRemembered || use == HandlerUse::kRememberedBus8;
  }
  // A handler's table clocks: the remembered handlers run only microcoded, under a table of
  // zeros, so theirs are left out at compile time.
  template <HandlerUse kUse>
  [[gnu::always_inline]] void TableClk(std::uint32_t clocks) {
    if constexpr (!Remembered(kUse)) Clk(clocks);
  }
  // The handler a block calls for this instruction: for a plain one or one with only segment
  // prefixes its form's own.
  static Handler HandlerFor(const Instruction& in, HandlerUse use);
  // A handler as the tables hold it; for the blocks' plain instructions, told that it is one.
  template <void (Executor::*kOp)()>
  static void Call(Executor& executor);
  template <void (Executor::*kOp)(), HandlerUse kUse>
  static void CallPlain(Executor& executor);
  template <void (Executor::*kOp)(), bool kRegister, HandlerUse kUse>
  static void CallPlainModrm(Executor& executor);
  template <void (Executor::*kOp)(), HandlerUse kUse>
  static void CallOverridden(Executor& executor);
  template <void (Executor::*kOp)(), bool kRegister, HandlerUse kUse>
  static void CallOverriddenModrm(Executor& executor);
  template <HandlerUse kUse>
  static void CallAny(Executor& executor);
  template <HandlerUse kUse>
  bool Assumed() const;
  // A chained handler's end: the block's next instruction, unless time is up (or a store
  // ended the block). A call in tail position, so the handlers jump from one to the next; the
  // block's last instruction has a handler that does not chain, so no end is looked for.
  [[gnu::always_inline]] void Chain() {
    if (c_.cycles >= c_.block_limit) return;
    const Instruction* const next = in_ + 1;
    in_ = next;
    s_.ip = std::uint16_t(s_.ip + next->length);
    c_.hidden.next_linear += next->length;
    next->handler(*this);
  }
  void ExecuteTwoByte();
  // `resumed`: going on after a run's limit stopped it, set-up already paid.
  void StringOp(bool resumed = false);
  void ResumeString();
  template <StringKind kKind, typename T, HandlerUse kUse = HandlerUse::kLoop>
  void StringOnce();
  std::uint32_t RepeatInBulk(StringKind kind, unsigned size, std::uint32_t source_base,
                             std::uint32_t es_base, std::uint32_t per);
  std::uint32_t StringRoom(StringKind kind, unsigned size, std::uint32_t source_base,
                           std::uint32_t es_base, std::uint32_t count) const;
  bool StoresNearCode(unsigned size, std::uint32_t destination, std::uint32_t count) const;
  std::uint32_t CompareEnd(StringKind kind, unsigned size, std::uint32_t source,
                           std::uint32_t destination, std::uint32_t count,
                           bool& ends_by_flag) const;
  void MoveInBulk(StringKind kind, unsigned size, std::uint32_t source, std::uint32_t destination,
                  std::uint32_t count);
  // A repeated string in a block whose timing is remembered (string_ops.cpp).
  void RememberedRepeat();
  std::uint32_t TimeTablePacedInBulk(StringKind kind, unsigned size, std::uint32_t source,
                                     std::uint32_t destination, std::uint32_t count,
                                     std::uint32_t per);
  // `final_after`: the clocks after the count's last iteration, which ends the instruction
  // (kNoFinal: another follows).
  static constexpr unsigned kNoFinal = ~0u;
  std::uint32_t TimeOnTheBusInBulk(StringKind kind, unsigned size, std::uint32_t source,
                                   std::uint32_t destination, std::uint32_t count,
                                   unsigned final_after);
  // Where the current instruction began; valid until the instruction moves IP itself.
  std::uint16_t StartIp() const { return std::uint16_t(s_.ip - in_->length); }
  bool InterruptWaiting() const { return c_.intr_line && (s_.flags & kInterruptFlag) != 0; }
  void InvalidOpcode();
  void GeneralProtection();
  // Model behaviours of 386-and-later parts (model_behaviour.cpp).
  void PopadErratum();
  void ExecuteEscape();
  void ReadMsr();

 private:
  // One handler per instruction form (the opcode table says which form each opcode is).
  template <std::uint8_t kOp, HandlerUse kUse = HandlerUse::kLoop>
  void AluRow();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PushSegment();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PopSegment();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void DecimalAdjust();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void AsciiAdjust();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void IncRegister();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void DecRegister();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PushRegister();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PopRegister();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PushAll();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PopAll();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Bound();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PushImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ImulByImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PushImmediate8();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ImulByImmediate8();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void JumpIf();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Group1Byte();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Group1Word();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Test();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ExchangeByte();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ExchangeWord();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovRmReg8();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovRmReg();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovRegRm8();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovRegRm();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovRmSegment();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Lea();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovSegmentRm();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void PopRm();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Nop();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ExchangeAccumulator();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Cbw();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Cwd();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void CallFar();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Wait();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Pushf();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Popf();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Sahf();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Lahf();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovAlMemory();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovAxMemory();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovMemoryAl();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovMemoryAx();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void StringInstruction();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void TestAlImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void TestAxImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovReg8Immediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovRegImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ShiftByImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ReturnNear();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void LoadFarPointer();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovRmImmediate8();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void MovRmImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void EnterOrLeave();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ReturnFar();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Int3();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void IntN();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Into();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Iret();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ShiftByOne8();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ShiftByOne();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ShiftByCl8();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void ShiftByCl();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Aam();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Aad();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Salc();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Xlat();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Escape();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Loop();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Jcxz();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void InAlImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void InAxImmediate();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void OutImmediateAl();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void OutImmediateAx();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void CallNear();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void JumpNear();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void JumpFar();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void JumpShort();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void InAlDx();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void InAxDx();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void OutDxAl();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void OutDxAx();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Hlt();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Cmc();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Group3Byte();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Group3Word();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Clc();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Stc();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Cli();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Sti();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Cld();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Std();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Undefined();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Group4();
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Group5();
  // 60h-6Fh decode as the conditional jumps again on the 8086 and 8088.
  template <void (Executor::*kOp)(), HandlerUse kUse = HandlerUse::kLoop>
  void Aliased();
  friend struct OpcodeTable;

  template <typename T, unsigned op, HandlerUse kUse = HandlerUse::kLoop>
  void AluRmReg(bool to_reg);
  template <typename T, unsigned op, HandlerUse kUse = HandlerUse::kLoop>
  void AluAccImm();
  template <typename T, HandlerUse kUse = HandlerUse::kLoop>
  void Group1Imm();
  template <typename T, unsigned op, bool sign_extend, HandlerUse kUse = HandlerUse::kLoop>
  void Group1ImmOp();
  template <typename T, bool left, HandlerUse kUse = HandlerUse::kLoop>
  void ShiftOne();
  template <typename T, HandlerUse kUse = HandlerUse::kLoop>
  void ShiftGroup(unsigned count, bool by_one);
  template <typename T>
  void Group3();
  template <typename T, HandlerUse kUse = HandlerUse::kLoop>
  void IncDecReg(bool dec);
  template <HandlerUse kUse = HandlerUse::kLoop>
  [[gnu::always_inline]] void Jump(bool taken, std::uint32_t rel, bool near) {
    if (taken) {
      s_.ip = std::uint16_t(s_.ip + (near ? rel : std::uint32_t(std::int32_t(std::int8_t(rel)))));
      c_.FlushQueue();
      if (microcoded_) MicroSwitch(Micro::kTaken);
      TableClk<kUse>(t_.jcc_taken);
    } else {
      TableClk<kUse>(t_.jcc_not);
    }
  }
  void LoadFlags(std::uint32_t value);
  void DivideError();
  void LoadSegment(unsigned sreg, std::uint16_t value);
  template <HandlerUse kUse = HandlerUse::kLoop>
  void Enter();
  template <typename T>
  void ImulImmediate(std::uint32_t imm);
  using Block = CpuCore::Block;
  template <bool kOnTheBus>
  void RunBlocksOf();
  static std::size_t BlockSlot(std::uint32_t linear);
  bool Current(Block& block);
  Block* BlockAt(std::uint32_t linear, std::uint32_t cs_base);
  bool BuildBlock(Block& block, std::uint32_t linear, std::uint32_t cs_base);

  // The handlers' table under the microcode: the programs give the clocks.
  static constexpr TimingTable kNoTiming{};
  static const TimingTable& NoTiming() { return kNoTiming; }
  // The queue under the table's clocks: an instruction's bytes come from the queue, one a
  // clock at best; after a transfer the queue refills for the table's time.
  void TableBegin();
  void TableStart();  // the table's clocks begin now
  void TableFinish();
  // A table-paced bus access made now: its T4, and the clocks it costs.
  std::uint64_t TableCycles(BusCycleKind kind, std::uint32_t linear, unsigned cycles,
                            std::uint32_t wait_states);
  bool RunMicroStep(const MicroOp& step);
  void EffectiveAddressSteps();
  // MicroBegin for the instruction that starts at base:start.
  void MicroBeginAt(std::uint32_t base, std::uint16_t start);
  void BusDataTimed(BusCycleKind kind, std::uint32_t linear, unsigned cycles);
  void TimeBusData(BusCycleKind kind, std::uint32_t linear, unsigned bytes);

  // ---- remembered block timing
  enum class MemoState : std::uint8_t {
    kOff,     // timed step by step
    kFast,    // the handlers' events checked against a remembered list, nothing timed
    kRecord,  // timed step by step, the events kept to be remembered
  };
  static constexpr std::size_t kMemoLog = 256;
  void MemoChoose(const CpuCore::Block& block, std::uint32_t linear);
  bool MemoTakeSuccessor(const CpuCore::Block& block, std::uint32_t linear);
  bool MemoTakeProven(const CpuCore::Block& block, std::uint32_t linear);
  void MemoTake(TimingMemo::Entry& entry, const CpuCore::Block& block, std::uint32_t left,
                std::uint32_t after);
  bool MemoEndHit();
  void MemoTakeEnd(const TimingMemo::Entry& entry);
  // Where the holds stood at the block's start, for remembering its end.
  void MemoSnapshot();
  bool MemoDiffers(std::uint32_t what, std::uint32_t arg);
  // Times the logged events for real: the first `complete` instructions whole, and the one
  // after them up to now if `partial`.
  void MemoReplay(unsigned complete, bool partial);
  void MemoRecordEnd(bool whole);
  bool MemoEndFits() const;
  // A repeated string's events, told before it runs: true when the remembered outcome stands
  // for them and ends the block, so that only its data is to be moved.
  bool MemoString(std::uint32_t iterations, std::uint32_t pages);
  TimingMemo::Entry* MemoSameEvents(std::uint32_t parity);
  // Whether the entry's holds come as the run has them from `left` and `after`.
  bool MemoHoldsFit(const TimingMemo::Entry& entry, std::uint32_t left, std::uint32_t after) const {
    if (entry.key.crossing == 0) return entry.granted <= left;
    return entry.key.crossing == left + 1 && c_.bus_hold != nullptr &&
           TakeHolds(entry.granted, c_.bus_hold->run.every, left, after);
  }
  void MemoOwnKey() {
    if (memo_key_from_ != nullptr) {
      memo_key_ = *memo_key_from_;
      memo_key_from_ = nullptr;
    }
  }
  // Where the next instruction's parity changes what a fetch brings (a 16-bit bus).
  std::uint32_t FetchParity() const { return bus8_ ? 0u : s_.ip & 1u; }

  CpuCore& c_;
  CpuState& s_;
  Memory& m_;
  const TimingTable& t_;
  const ProcessorModel& model_;
  const bool bus8_;
  const std::uint32_t split_clocks_;
  const std::uint32_t queue_bytes_;
  const bool microcoded_;
  const std::uint8_t* const raw_;
  CpuCore::DecodedLine* const decoded_;
  CpuCore::BlockCache* const blocks_;  // null outside Run
  const Instruction* in_ = nullptr;
  Instruction scratch_{};  // decoded here when the line cache cannot hold it
  std::optional<BusInterface> bus_;
  const MicroOp* micro_ = nullptr;        // the next step of the running program
  const MicroOp* micro_start_ = nullptr;  // its first step
  unsigned micro_param_ = 0;
  bool branch_known_ = false;
  std::uint16_t branch_cs_ = 0;
  std::uint16_t branch_ip_ = 0;

  MemoState memo_ = MemoState::kOff;
  unsigned memo_index_ = 0;       // the block's instruction running
  unsigned memo_stop_ = kNoStop;  // where the remembered part ends
  static constexpr unsigned kNoStop = 0xFF;
  const std::uint32_t* memo_list_ = nullptr;  // the remembered list followed
  const std::uint32_t* memo_next_ = nullptr;
  const std::uint32_t* memo_end_ = nullptr;
  std::size_t memo_logged_ = 0;  // under a remembered outcome, up to date after MemoTakeLog
  bool memo_spoilt_ = false;     // the recording cannot be remembered
  const CpuCore::Block* memo_block_ = nullptr;
  TimingMemo::Entry* memo_entry_ = nullptr;  // the outcome taken or checked against
  MemoKey memo_key_;
  // The taken successor's key, copied into memo_key_ only where it is read (MemoOwnKey).
  const MemoKey* memo_key_from_ = nullptr;
  std::uint64_t memo_start_ = 0;
  std::uint32_t memo_base_ = 0;
  std::uint16_t memo_ip_ = 0;
  std::uint64_t memo_hold_at_ = 0, memo_granted_ = 0, memo_hold_calls_ = 0;
  std::uint32_t memo_left_ = 0, memo_after_ = 0;
  std::uint64_t memo_carried_ = 0;
  // The unit's shape at the clock where the last remembered or remembering block ended.
  bool memo_chained_ = false;
  std::uint64_t memo_chain_clock_ = 0;
  std::uint32_t memo_chain_shape_ = 0;
  std::uint32_t memo_previous_ = 0;  // the entry that block ended by, number + 1
  // Its successor, number + 1, when its remembered end was taken (only then are remembered
  // ends taken at all: the processor observed by no one, the mode kOn).
  std::uint32_t memo_successor_ = 0;
  // The unit's state is the chained shape's at the clock and code address it ended at, not
  // yet given it.
  bool memo_unsettled_ = false;
  std::uint32_t memo_settle_base_ = 0;
  std::uint16_t memo_settle_ip_ = 0;
  std::array<MemoEvent, kMemoLog> memo_log_;
};

}  // namespace vx::pc
