/*
 * Sets up and resets the processor, and keeps the values the instruction engine tests between
 * instructions in step with the state they derive from. Flags, the interrupt line and the hidden
 * state feed UpdateAttention, which folds them into one block limit, so a change to any of them
 * has to be followed by that call. Bus holds are likewise reduced to one clock value, hold_at. The
 * remaining code loads and drains the prefetch queue's bytes and gives native services uncharged
 * access to memory.
 */
#include "pc/cpu/cpu.h"

#include <algorithm>

#include "pc/cpu/string_hold_memo.h"
#include "pc/cpu/x87.h"

namespace vx::pc {

// The opcode map is chosen from the most capable feature down, so a 32-bit model gets k80386
// whatever its other two flags say.
CpuCore::CpuCore(Cpu& owner, Memory& memory_in, IoBus& io_in, const ProcessorModel& model_in)
    : cpu(owner),
      memory(memory_in),
      io(io_in),
      model(model_in),
      timing(TimingFor(model_in)),
      map(model_in.has_32bit               ? OpcodeMap::k80386
          : model_in.faults_invalid_opcode ? OpcodeMap::k80286
          : model_in.has_186_instructions  ? OpcodeMap::k80186
                                           : OpcodeMap::k8086),
      decoded(std::make_unique<std::array<DecodedLine, kDecodedLines>>()) {}

CpuCore::~CpuCore() = default;

Cpu::Cpu(Memory& memory, IoBus& io, const ProcessorModel& model) : core_(*this, memory, io, model) {
  Reset();
}

Cpu::~Cpu() = default;

// The clock, the instruction count, the interrupt line and the attached floating-point unit keep
// their values.
void Cpu::Reset() {
  core_.state = CpuState{};
  core_.state.sreg[kCs] = 0xFFFF;
  core_.state.flags = 0;
  core_.state.cr0 = core_.model.cr0_fixed_ones;
  core_.div_fraction = 0;
  SetCpuidEnabled(core_.model.has_cpuid &&
                  (!core_.model.cyrix.present || core_.model.cyrix.cpuid_at_reset));
  ClearHidden();
}

void Cpu::AttachFpu(const std::optional<FpuModel>& unit) {
  core_.x87 = unit ? std::make_unique<X87>(*unit) : nullptr;
}

void Cpu::SetCpuidEnabled(bool on) {
  constexpr std::uint32_t kIdFlag = 1u << 21;
  core_.cpuid_enabled = on && core_.model.has_cpuid;
  core_.flags_writable = core_.model.flags_writable & (core_.cpuid_enabled ? ~0u : ~kIdFlag);
  // Drops a stored ID bit as well, so that it does not reappear when CPUID is switched on again.
  core_.state.flags &= core_.flags_writable;
}

void Cpu::RestoreHidden(const HiddenState& hidden) {
  core_.hidden = hidden;
  core_.UpdateAttention();
}

std::uint32_t CpuCore::Flags() const {
  return (state.flags & flags_writable) | model.flags_fixed_ones;
}

void CpuCore::SetFlags(std::uint32_t value) {
  state.flags = value & flags_writable;
  UpdateAttention();
}

void Cpu::SetIntrLine(bool raised) {
  core_.intr_line = raised;
  core_.UpdateAttention();
}

// A raised interrupt line counts only while IF is set: with IF clear, blocks run to the full limit
// until SetFlags sets it and comes back here.
void CpuCore::UpdateAttention() {
  attention = hidden.halted || hidden.inhibit || hidden.step_armed || hidden.rep_resume ||
              (state.flags & kTrapFlag) != 0 || (intr_line && (state.flags & kInterruptFlag) != 0);
  block_limit = attention ? 0 : limit;
}

void Cpu::SetTrapRange(std::uint32_t begin, std::uint32_t size, TrapHandler* handler) {
  core_.trap_begin = begin;
  // Without a handler the range becomes empty, whatever size was passed.
  core_.trap_size = handler ? size : 0;
  core_.trap_handler = handler;
  // Decoded lines and blocks never cover the trap range: forget them all.
  for (auto& line : *core_.decoded) line.linear = 0xFFFFFFFF;
  core_.ForgetBlocks();
}

void CpuCore::ForgetBlocks() {
  if (blocks) {
    for (auto& block : blocks->blocks) {
      block.linear = 0xFFFFFFFF;
      // The links point straight at other blocks, so they must go together with the addresses.
      block.next = {};
    }
    // The serial counter is not reset, so blocks made later do not take up the numbers that
    // remembered timing goes by.
    blocks->slots.fill(0);
    blocks->used = 0;
  }
}

void Cpu::SetBusHold(BusHold* hold) {
  core_.bus_hold = hold;
  BusHoldChanged();
}

void Cpu::BusHoldChanged() {
  // With no other bus master the request lies at the end of time, which keeps ServeHolds from
  // reaching the null pointer.
  core_.hold_at = core_.bus_hold != nullptr ? core_.bus_hold->NextHoldRequest().count : UINT64_MAX;
}

// At clock 100, a request from 90 that ends at 94 costs nothing; one that ends at 110 moves the
// clock to 110, and a next request at 108 is put off to 111, which ends the loop.
void CpuCore::ServeHolds() {
  while (hold_at <= cycles) {
    const std::uint64_t requested = hold_at;
    const std::uint64_t free = bus_hold->GrantHold(Cycles{requested}).count;
    if (free > cycles) cycles = free;
    // A request that does not move on, or one that comes before the last hold has ended, would
    // hold the bus for ever: the processor gets the bus between holds.
    hold_at = std::max({bus_hold->NextHoldRequest().count, requested + 1, free + 1});
  }
}

TimingMemoCounts Cpu::timing_memo_counts() const {
  return core_.timing_memo ? core_.timing_memo->counts : TimingMemoCounts{};
}

void Cpu::SetVirtual8086(bool on) { core_.virtual8086 = on; }
void Cpu::LoadQueue(const std::uint8_t* bytes, std::size_t count) {
  const std::uint32_t start =
      ((std::uint32_t{core_.state.sreg[kCs]} << 4) + core_.state.ip) & Memory::kAddressMask;
  // Must come before the loop, which appends at stale_count.
  core_.FlushQueue();
  for (std::size_t i = 0; i < count && i < HiddenState::kMaxStale; ++i) {
    core_.hidden.stale[core_.hidden.stale_count++] = {
        (start + std::uint32_t(i)) & Memory::kAddressMask, bytes[i]};
  }
  core_.hidden.next_linear = start;
  // The bus interface unit: those bytes taken in long ago, idle since.
  BusUnitState& bus = core_.hidden.bus;
  bus = BusUnitState{};
  bus.count = std::uint8_t(std::min<std::size_t>(count, BusUnitState::kRing));
  bus.fetch_base = std::uint32_t{core_.state.sreg[kCs]} << 4;
  // Fetching goes on behind the loaded bytes and wraps at 16 bits: IP FFFEh with a count of 4
  // gives 0002h.
  bus.fetch_ip = std::uint16_t(core_.state.ip + bus.count);
  bus.decided_to = core_.cycles;
}

std::uint8_t Cpu::PeekByte(std::uint16_t segment, std::uint16_t offset) const {
  return core_.memory.Read8((std::uint32_t{segment} << 4) + offset);
}
std::uint16_t Cpu::PeekWord(std::uint16_t segment, std::uint16_t offset) const {
  // The high byte's offset wraps within the segment: a word at FFFFh takes it from offset 0.
  return std::uint16_t(PeekByte(segment, offset) | PeekByte(segment, std::uint16_t(offset + 1))
                                                       << 8);
}
void Cpu::PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  core_.memory.Write8((std::uint32_t{segment} << 4) + offset, value);
}
void Cpu::PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  PokeByte(segment, offset, std::uint8_t(value));
  PokeByte(segment, std::uint16_t(offset + 1), std::uint8_t(value >> 8));
}

// A fetched byte leaves the queue when it is used.
std::uint8_t CpuCore::FetchStale(std::uint32_t linear) {
  for (std::size_t i = 0; i < hidden.stale_count; ++i) {
    if (hidden.stale[i].linear == linear) {
      const std::uint8_t value = hidden.stale[i].value;
      // The last entry fills the gap; order does not matter because bytes are found by address.
      hidden.stale[i] = hidden.stale[--hidden.stale_count];
      return value;
    }
  }
  return memory.Read8(linear);
}

}  // namespace vx::pc
