// The execution unit against the bus interface unit: on the 8086 family an instruction's
// microcode program (microcode.h), step by step as the handler reaches its bus accesses; on
// the 80186 and NEC V families the table's clocks, paced by the queue.
#include <algorithm>

#include "pc/cpu/executor.h"

namespace vx::pc {

void Executor::MicroBegin() { MicroBeginAt(SegBase(kCs), StartIp()); }

void Executor::MicroBeginAt(std::uint32_t base, std::uint16_t start) {
  BusUnitState& bus = c_.hidden.bus;
  // Code that moved CS:IP outside an instruction (a native service, a test): the queue
  // refills there.
  if (bus.fetch_base != base || std::uint16_t(bus.fetch_ip - bus.count) != start) {
    bus_->Flush(c_.cycles, base, start);
  }
  const MicroOp* program = in_->micro;
  if (program == nullptr) [[unlikely]] {
    // Table-paced parts have no programs.
    if (!microcoded_) return TableBegin();
    program = MicroProgram(*in_);
  }
  micro_start_ = micro_ = program;
  branch_known_ = false;
  for (unsigned i = 0; i < in_->prefix_count; ++i) c_.cycles = bus_->TakeByte(c_.cycles) + 2;
  c_.cycles = bus_->TakeByte(c_.cycles) + micro_->n;
  ++micro_;
}

void Executor::TableBegin() {
  micro_ = nullptr;
  // The table counts a clock a byte; the instruction waits for as long as its bytes are late.
  const std::uint64_t first = bus_->TakeByte(c_.cycles);
  std::uint64_t last = first;
  for (unsigned i = 1; i < in_->length; ++i) last = bus_->TakeByte(first + i);
  c_.cycles = std::max(first, last - (in_->length - 1u));
  TableStart();
}

void Executor::TableStart() {
  BusUnitState& bus = c_.hidden.bus;
  bus.table_begin = c_.cycles;
  bus.table_t4 = 0;
  bus.transferred = false;
}

void Executor::TableFinish() {
  BusUnitState& bus = c_.hidden.bus;
  // Stopped by the run's limit inside a repeated string instruction: it goes on next run.
  if (c_.hidden.rep_resume) return;
  const std::uint32_t base = SegBase(kCs);
  if (bus.transferred || bus.fetch_base != base ||
      std::uint16_t(bus.fetch_ip - bus.count) != s_.ip) {
    // A transfer's table clocks include the refill: the queue empties early enough for a fetch
    // on an idle bus to bring the next instruction's first byte by their end.
    constexpr std::uint64_t kRefill = 7;
    const std::uint64_t at =
        std::max({c_.cycles - std::min(c_.cycles, kRefill), bus.table_begin, bus.decided_to});
    bus_->Flush(at, base, s_.ip);
  }
  c_.cycles = bus_->NextByte(c_.cycles);
}

std::uint64_t Executor::TableCycles(BusCycleKind kind, std::uint32_t linear, unsigned cycles,
                                    std::uint32_t wait_states) {
  BusUnitState& bus = c_.hidden.bus;
  const std::uint64_t now = std::max(c_.cycles, bus.decided_to);
  const std::uint64_t t4 = bus_->Request(now, kind, linear, cycles, wait_states);
  // The table holds a cycle begun two clocks after the request, or right after the
  // instruction's previous one: the rest is the queue's fetches and other masters' holds.
  c_.cycles += t4 - std::max(now + 2, bus.table_t4 + 1) - 3;
  bus.table_t4 = t4;
  return t4;
}

void Executor::MicroStart(Micro variant) {
  if (!microcoded_) {
    micro_ = nullptr;
    TableStart();
    return;
  }
  micro_start_ = micro_ = MicroVariant(nullptr, variant);
  branch_known_ = false;
}

void Executor::MicroSwitchOutOfLine(Micro variant) {
  if (memo_ != MemoState::kOff) [[unlikely]] {
    if (MemoNote(MemoKind::kSwitch, unsigned(variant), 0)) return;
  }
  if (micro_ == nullptr) return;
  const auto done = micro_ - micro_start_;
  micro_start_ = MicroVariant(in_, variant);
  micro_ = micro_start_ + done;
}

void Executor::EffectiveAddressSteps() {
  // From the clock after the ModR/M byte: the base and index registers' clocks (BX+SI and
  // BP+DI 7, BX+DI and BP+SI 8, one register 5), the displacement's bytes, their addition.
  constexpr std::uint8_t kBase[8] = {7, 8, 8, 7, 5, 5, 5, 5};
  std::uint64_t& now = c_.cycles;
  if (in_->mod == 0 && in_->rm == 6) {
    now = bus_->TakeByte(now + 1) + 1;
    now = bus_->TakeByte(now) + 2;
    return;
  }
  now += kBase[in_->rm] - 2u;
  if (in_->mod == 1) {
    now = bus_->TakeByte(now) + 4;
  } else if (in_->mod == 2) {
    now = bus_->TakeByte(now) + 1;
    now = bus_->TakeByte(now) + 3;
  }
}

// False for a bus step (the handler's to take) and the end: they do nothing here.
[[gnu::always_inline]] inline bool Executor::RunMicroStep(const MicroOp& step) {
  std::uint64_t& now = c_.cycles;
  const BusUnitState& bus = c_.hidden.bus;
  switch (step.op) {
    case Mop::kQueue:
      now = bus_->TakeByte(now) + step.n;
      return true;
    case Mop::kClocks:
      now += step.n;
      return true;
    case Mop::kAddress:
      EffectiveAddressSteps();
      return true;
    case Mop::kData:
      now = std::max(now, bus.read_done + step.n);
      return true;
    case Mop::kWritten:
      now = std::max(now, bus.write_done + step.n);
      return true;
    case Mop::kSuspend:
      now = bus_->Suspend(now);
      return true;
    case Mop::kFlush:
      if (branch_known_) {
        bus_->Flush(now, std::uint32_t{branch_cs_} << 4, branch_ip_);
      } else {
        bus_->Flush(now, SegBase(kCs), s_.ip);
      }
      return true;
    case Mop::kParam:
      now += micro_param_;
      return true;
    case Mop::kFirst:  // taken by MicroBegin
      return true;
    case Mop::kRead:
    case Mop::kWrite:
    case Mop::kIoRead:
    case Mop::kIoWrite:
    case Mop::kAcknowledge:
    case Mop::kEnd:
      break;
  }
  return false;
}

bool Executor::MicroRunTo(Mop bus_step) {
  const MicroOp* step = micro_;
  if (step == nullptr) return false;
  while (RunMicroStep(*step)) ++step;
  // Another kind of access first, or none left: this one is not in the program.
  const bool found = step->op == bus_step;
  micro_ = found ? step + 1 : step;
  return found;
}

void Executor::MicroFinish() {
  if (micro_ == nullptr) {
    if (!microcoded_) TableFinish();
    return;
  }
  for (; micro_->op != Mop::kEnd; ++micro_) RunMicroStep(*micro_);
  c_.cycles = bus_->NextByte(c_.cycles);
  micro_ = nullptr;
}

[[gnu::always_inline]] inline void Executor::TimeBusData(BusCycleKind kind, std::uint32_t linear,
                                                         unsigned bytes) {
  const unsigned cycles = bytes == 1 ? 1 : bus8_ ? bytes : (linear & 1) ? 2 : 1;
  if (!microcoded_) {
    TableCycles(kind, linear, cycles, 0);
    return;
  }
  BusDataTimed(kind, linear, cycles);
}

void Executor::BusDataOutOfLine(BusCycleKind kind, std::uint32_t linear, unsigned bytes) {
  if (memo_ == MemoState::kRecord) MemoLog(DataEvent(kind, linear, bytes), linear);
  TimeBusData(kind, linear, bytes);
}

void Executor::BusDataDiffers(BusCycleKind kind, std::uint32_t linear, unsigned bytes,
                              std::uint32_t what) {
  if (MemoDiffers(what, linear)) return;
  TimeBusData(kind, linear, bytes);
}

void Executor::BusDataTimed(BusCycleKind kind, std::uint32_t linear, unsigned cycles) {
  const bool read = kind == BusCycleKind::kMemoryRead;
  MicroRunTo(read ? Mop::kRead : Mop::kWrite);
  const std::uint64_t t4 = bus_->Request(c_.cycles, kind, linear, cycles, 0);
  BusUnitState& bus = c_.hidden.bus;
  (read ? bus.read_done : bus.write_done) = t4;
}

std::uint64_t Executor::PortCycle(BusCycleKind kind, std::uint16_t port, unsigned bytes) {
  if (!bus_) {
    BusCycleStarts();
    // The expansion bus's I/O cycle; a word on an 8-bit bus is two.
    Clk((bytes == 2 ? c_.io_word_waits : c_.io_byte_waits) + (bytes == 2 && bus8_ ? 4 : 0));
    return c_.cycles;
  }
  const unsigned cycles = bytes == 1 ? 1 : bus8_ ? 2 : (port & 1) ? 2 : 1;
  const std::uint32_t waits = cycles == 1 && bytes == 2 ? c_.io_word_waits : c_.io_byte_waits;
  if (!microcoded_) {
    const std::uint64_t t4 = TableCycles(kind, port, cycles, waits);
    const std::uint64_t resume = c_.cycles;
    c_.cycles = t4 - 1;  // the device answers in T3
    return resume;
  }
  if (memo_ != MemoState::kOff) [[unlikely]]
    MemoSpoil();
  const bool read = kind == BusCycleKind::kIoRead;
  MicroRunTo(read ? Mop::kIoRead : Mop::kIoWrite);
  const std::uint64_t t4 = bus_->Request(c_.cycles, kind, port, cycles, waits);
  BusUnitState& bus = c_.hidden.bus;
  (read ? bus.read_done : bus.write_done) = t4;
  const std::uint64_t resume = c_.cycles;
  c_.cycles = t4 - 1;  // the device answers in T3
  return resume;
}

void Executor::EuAfterRead(unsigned clocks) {
  if (memo_ != MemoState::kOff) [[unlikely]] {
    if (MemoNote(MemoKind::kAfterRead, clocks, 0)) return;
  }
  c_.cycles = std::max(c_.cycles, c_.hidden.bus.read_done + clocks);
}

void Executor::EuAfterWrite(unsigned clocks) {
  if (memo_ != MemoState::kOff) [[unlikely]] {
    if (MemoNote(MemoKind::kAfterWrite, clocks, 0)) return;
  }
  c_.cycles = std::max(c_.cycles, c_.hidden.bus.write_done + clocks);
}

}  // namespace vx::pc
