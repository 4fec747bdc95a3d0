#include "pc/cpu/cpu.h"

#include <algorithm>

#include "pc/cpu/x87.h"

namespace vx::pc {

Cpu::Cpu(Memory& memory, IoBus& io, const ProcessorModel& model)
    : memory_(memory),
      io_(io),
      model_(model),
      timing_(TimingFor(model)),
      map_(model.has_32bit               ? OpcodeMap::k80386
           : model.faults_invalid_opcode ? OpcodeMap::k80286
           : model.has_186_instructions  ? OpcodeMap::k80186
                                         : OpcodeMap::k8086),
      decoded_(std::make_unique<std::array<DecodedLine, kDecodedLines>>()) {
  Reset();
}

Cpu::~Cpu() = default;

void Cpu::Reset() {
  state_ = CpuState{};
  state_.sreg[kCs] = 0xFFFF;
  state_.flags = 0;
  state_.cr0 = model_.cr0_fixed_ones;
  div_fraction_ = 0;
  SetCpuidEnabled(model_.has_cpuid && (!model_.cyrix.present || model_.cyrix.cpuid_at_reset));
  ClearHidden();
}

void Cpu::AttachFpu(const std::optional<FpuModel>& unit) {
  x87_ = unit ? std::make_unique<X87>(*unit) : nullptr;
}

void Cpu::SetCpuidEnabled(bool on) {
  constexpr std::uint32_t kIdFlag = 1u << 21;
  cpuid_enabled_ = on && model_.has_cpuid;
  flags_writable_ = model_.flags_writable & (cpuid_enabled_ ? ~0u : ~kIdFlag);
  state_.flags &= flags_writable_;
}

void Cpu::RestoreHidden(const HiddenState& hidden) {
  hidden_ = hidden;
  UpdateAttention();
}

std::uint32_t Cpu::Flags() const {
  return (state_.flags & flags_writable_) | model_.flags_fixed_ones;
}

void Cpu::SetFlags(std::uint32_t value) {
  state_.flags = value & flags_writable_;
  UpdateAttention();
}

void Cpu::SetIntrLine(bool raised) {
  intr_line_ = raised;
  UpdateAttention();
}

void Cpu::UpdateAttention() {
  attention_ = hidden_.halted || hidden_.inhibit || hidden_.step_armed || hidden_.rep_resume ||
               (state_.flags & kTrapFlag) != 0 ||
               (intr_line_ && (state_.flags & kInterruptFlag) != 0);
  block_limit_ = attention_ ? 0 : limit_;
}

void Cpu::SetTrapRange(std::uint32_t begin, std::uint32_t size, TrapHandler* handler) {
  trap_begin_ = begin;
  trap_size_ = handler ? size : 0;
  trap_handler_ = handler;
  // Decoded lines and blocks never cover the trap range: forget them all.
  for (auto& line : *decoded_) line.linear = 0xFFFFFFFF;
  ForgetBlocks();
}

void Cpu::ForgetBlocks() {
  if (blocks_) {
    for (auto& block : blocks_->blocks) block.linear = 0xFFFFFFFF;
    blocks_->slots.fill(0);
    blocks_->used = 0;
  }
}

void Cpu::SetBusHold(BusHold* hold) {
  bus_hold_ = hold;
  BusHoldChanged();
}

void Cpu::BusHoldChanged() {
  hold_at_ = bus_hold_ != nullptr ? bus_hold_->NextHoldRequest().count : UINT64_MAX;
}

void Cpu::ServeHolds() {
  while (hold_at_ <= cycles_) {
    const std::uint64_t requested = hold_at_;
    const std::uint64_t free = bus_hold_->GrantHold(Cycles{requested}).count;
    if (free > cycles_) cycles_ = free;
    // A request that does not move on would hold the bus for ever.
    hold_at_ = std::max(bus_hold_->NextHoldRequest().count, requested + 1);
  }
}

std::uint64_t Cpu::HoldBus(std::uint64_t t1, std::uint64_t& bus_free) {
  while (hold_at_ <= t1) {
    const std::uint64_t requested = hold_at_;
    const std::uint64_t granted = std::max(requested, bus_free);
    bus_free = std::max(granted, bus_hold_->GrantHold(Cycles{granted}).count);
    t1 = std::max(t1, bus_free);
    hold_at_ = std::max(bus_hold_->NextHoldRequest().count, requested + 1);
  }
  return t1;
}

void Cpu::SetVirtual8086(bool on) { virtual8086_ = on; }
void Cpu::LoadQueue(const std::uint8_t* bytes, std::size_t count) {
  const std::uint32_t start =
      ((std::uint32_t{state_.sreg[kCs]} << 4) + state_.ip) & Memory::kAddressMask;
  FlushQueue();
  for (std::size_t i = 0; i < count && i < HiddenState::kMaxStale; ++i) {
    hidden_.stale[hidden_.stale_count++] = {(start + std::uint32_t(i)) & Memory::kAddressMask,
                                            bytes[i]};
  }
  hidden_.next_linear = start;
  // The bus interface unit: those bytes taken in long ago, idle since.
  BusUnitState& bus = hidden_.bus;
  bus = BusUnitState{};
  bus.count = std::uint8_t(std::min<std::size_t>(count, BusUnitState::kRing));
  bus.fetch_base = std::uint32_t{state_.sreg[kCs]} << 4;
  bus.fetch_ip = std::uint16_t(state_.ip + bus.count);
  bus.decided_to = cycles_;
}

std::uint8_t Cpu::PeekByte(std::uint16_t segment, std::uint16_t offset) const {
  return memory_.Read8((std::uint32_t{segment} << 4) + offset);
}
std::uint16_t Cpu::PeekWord(std::uint16_t segment, std::uint16_t offset) const {
  return std::uint16_t(PeekByte(segment, offset) | PeekByte(segment, std::uint16_t(offset + 1))
                                                       << 8);
}
void Cpu::PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  memory_.Write8((std::uint32_t{segment} << 4) + offset, value);
}
void Cpu::PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  PokeByte(segment, offset, std::uint8_t(value));
  PokeByte(segment, std::uint16_t(offset + 1), std::uint8_t(value >> 8));
}

// A fetched byte leaves the queue when it is used.
std::uint8_t Cpu::FetchStale(std::uint32_t linear) {
  for (std::size_t i = 0; i < hidden_.stale_count; ++i) {
    if (hidden_.stale[i].linear == linear) {
      const std::uint8_t value = hidden_.stale[i].value;
      hidden_.stale[i] = hidden_.stale[--hidden_.stale_count];
      return value;
    }
  }
  return memory_.Read8(linear);
}

}  // namespace vx::pc
