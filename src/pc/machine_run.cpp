// The machine's run loop: time passing, interrupts delivered from the host, machine code
// run in nested contexts, the native services' traps.
#include <algorithm>

#include "pc/bios/bios_data.h"
#include "pc/bios/rom_image.h"
#include "pc/machine.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

constexpr std::uint16_t kTimerStubOffset = 0xFEA5;
// Machine code run for the host (a hooked interrupt handler) gets this long before it is
// given up on, in seconds of emulated time.
constexpr std::uint64_t kHandlerSeconds = 10;

void LoadRegisters(const Registers& in, CpuState& state) {
  state.set_ax(in.ax);
  state.set_bx(in.bx);
  state.set_cx(in.cx);
  state.set_dx(in.dx);
  state.set_si(in.si);
  state.set_di(in.di);
  state.set_bp(in.bp);
  state.sreg[kDs] = in.ds;
  state.sreg[kEs] = in.es;
}

void StoreRegisters(const CpuState& state, Registers& out) {
  out.ax = state.ax();
  out.bx = state.bx();
  out.cx = state.cx();
  out.dx = state.dx();
  out.si = state.si();
  out.di = state.di();
  out.bp = state.bp();
  out.ds = state.ds();
  out.es = state.es();
}

}  // namespace

// ---- time and interrupts ----

void Machine::ProcessEvents() { timer_.CatchUp(cpu_->Now()); }

void Machine::Charge(std::uint64_t cycles) {
  cpu_->Charge(cycles);
  ProcessEvents();
  DeliverHostInterrupts();
}

void Machine::Wait(Cycles duration) {
  const Cycles end = cpu_->Now() + duration;
  while (cpu_->Now() < end) {
    // One timer event at a time, so that no tick is merged into the next.
    ProcessEvents();
    DeliverHostInterrupts();
    Cycles next = timer_.NextEvent();
    if (next > end) next = end;
    if (next <= cpu_->Now()) next = cpu_->Now() + Cycles{1};
    cpu_->AdvanceTo(next);
    ProcessEvents();
    DeliverHostInterrupts();
  }
}

bool Machine::CanWake() const {
  if ((cpu_->Flags() & kInterruptFlag) == 0) return false;
  if (pic_.Pending()) return true;
  // Only the timer raises requests here, and only while IRQ 0 is unmasked and not in service.
  return timer_.NextEvent() != kNever && (pic_.imr() & 1) == 0 && (pic_.isr() & 1) == 0;
}

void Machine::DeliverHostInterrupts() {
  if (host_depth_ > 0) return;  // machine code is running: the CPU takes interrupts itself
  while ((cpu_->Flags() & kInterruptFlag) != 0 && pic_.Pending()) {
    const std::uint8_t in_service = pic_.isr();
    const std::uint8_t vector = pic_.Acknowledge();
    const FarPointer target = dos_->GetVector(vector);
    const FarPointer bios_iret{kBiosSegment, kIretOffset};
    if (target == FarPointer{kBiosSegment, kTimerStubOffset} &&
        dos_->GetVector(0x1C) == bios_iret) {
      // The BIOS tick with nothing hooked to it: the same work, done natively.
      bios_->Tick();
      pic_.Write(0, 0x20);
      cpu_->Charge(timing_->intr + BiosServices::kTickCycles + timing_->iret);
      ProcessEvents();
      continue;
    }
    if (target == FarPointer{kBiosSegment, kSpareIrqOffset}) {
      pic_.Write(0, 0x20);
      cpu_->Charge(timing_->intr + timing_->iret);
      continue;
    }
    // Machine code: the handler runs until its IRET, which gives back the program's state.
    const CpuState saved = cpu_->state();
    const NestedRun nested = BeginNested(in_service);
    const std::uint64_t limit = cpu_->Now().count + profile_.processor.clock_hz * kHandlerSeconds;
    const RunOutcome outcome = RunFrame(target, limit);
    EndNested(nested, outcome);
    cpu_->state() = saved;
    cpu_->SetFlags(saved.flags);
    // A handler given up on is not run again for requests that came meanwhile.
    if (outcome != RunOutcome::kReturned) return;
  }
}

Machine::NestedRun Machine::BeginNested(std::uint8_t in_service) {
  NestedRun nested{cpu_->hidden(), in_service};
  cpu_->ClearHidden();
  ++host_depth_;
  return nested;
}

void Machine::EndNested(const NestedRun& nested, RunOutcome outcome) {
  --host_depth_;
  // Code given up on may leave inside an interrupt handler whose stack is now dropped: end
  // the interrupts it accepted, or the controller would hold them in service for ever.
  if (outcome != RunOutcome::kReturned) {
    const std::uint8_t abandoned = pic_.isr() & ~nested.in_service;
    for (int irq = 0; irq < 8; ++irq) {
      if (abandoned & (1 << irq)) pic_.Write(0, std::uint8_t(0x60 | irq));  // specific EOI
    }
  }
  cpu_->RestoreHidden(nested.hidden);
}

RunOutcome Machine::RunFrame(FarPointer target, std::uint64_t limit_at) {
  CpuState& state = cpu_->state();
  auto push = [&](std::uint16_t value) {
    state.set_sp(std::uint16_t(state.sp() - 2));
    cpu_->PokeWord(state.ss(), state.sp(), value);
  };
  push(std::uint16_t(cpu_->Flags()));
  push(kBiosSegment);
  push(kReturnTrapOffset);
  cpu_->SetFlags(cpu_->Flags() & ~(kInterruptFlag | kTrapFlag));
  state.sreg[kCs] = target.segment;
  state.ip = target.offset;
  return RunCpu(limit_at);
}

RunOutcome Machine::RunCpu(std::uint64_t limit_at) {
  returned_ = false;
  fault_ = false;
  for (;;) {
    ProcessEvents();
    Cycles stop = limit_at != 0 ? Cycles{limit_at} : kNever;
    const Cycles next = timer_.NextEvent();
    if (next < stop) stop = next;
    if (stop <= cpu_->Now()) stop = cpu_->Now() + Cycles{1};
    const RunResult result = cpu_->Run(stop);
    ProcessEvents();
    if (returned_) return RunOutcome::kReturned;
    if (fault_) return RunOutcome::kFault;
    if (limit_at != 0 && cpu_->Now().count >= limit_at) return RunOutcome::kCycleLimit;
    if (result != RunResult::kHalted) continue;
    // HLT: straight on to the next interrupt, if one can ever come.
    if (!CanWake()) return RunOutcome::kHaltedForever;
    if (pic_.Pending()) continue;
    const Cycles wake = timer_.NextEvent();
    if (limit_at != 0 && wake.count > limit_at) {
      cpu_->AdvanceTo(Cycles{limit_at});
      return RunOutcome::kCycleLimit;
    }
    cpu_->AdvanceTo(wake);
  }
}

TrapAction Machine::OnTrap(std::uint32_t linear, Cpu& cpu) {
  const std::uint16_t offset = std::uint16_t(linear - kBiosRomBase);
  if (offset == kReturnTrapOffset) {
    returned_ = true;
    cpu.RequestStop();
    return TrapAction::kContinue;
  }
  if (offset == kFaultTrapOffset) {
    fault_ = true;
    cpu.RequestStop();
    return TrapAction::kContinue;
  }
  if (offset == profile_.bios.entry_offset) return TrapAction::kContinue;  // then CLI, HLT
  std::uint8_t vector = 0;
  if (offset == kDosTrapOffset) {
    vector = 0x21;
  } else if (!IsPureStub({kBiosSegment, offset}, vector) && offset != kTimerStubOffset &&
             offset != *BiosStubOffset(0x09)) {
    return TrapAction::kExecute;
  } else if (offset == kTimerStubOffset) {
    vector = 0x08;
  } else if (offset == *BiosStubOffset(0x09)) {
    vector = 0x09;
  }
  CpuState& state = cpu.state();
  // The caller's FLAGS image: the stub is entered by INT or an IRQ, nothing pushed since.
  const std::uint16_t flags_at = std::uint16_t(state.sp() + 4);
  std::uint16_t image = cpu.PeekWord(state.ss(), flags_at);
  ServiceFlags flags{(image & kCarryFlag) != 0, (image & kZeroFlag) != 0};
  const std::uint8_t ah = std::uint8_t(state.ax() >> 8);
  const ServiceResult result = vector == 0x21 ? dos_->Call(state, flags, DosCaller::kMachineCode)
                                              : bios_->Call(vector, state, flags);
  if (result == ServiceResult::kWait) {
    // Come back to the trap with interrupts enabled, as a BIOS's waiting loop runs.
    state.ip = std::uint16_t(state.ip - 1);
    cpu.SetFlags(cpu.Flags() | kInterruptFlag);
    cpu.Charge(BiosServices::kWaitCycles);
    return TrapAction::kContinue;
  }
  image = std::uint16_t((image & ~(kCarryFlag | kZeroFlag)) | (flags.carry ? kCarryFlag : 0) |
                        (flags.zero ? kZeroFlag : 0));
  cpu.PokeWord(state.ss(), flags_at, image);
  cpu.Charge(vector == 0x21 ? dos_->CostOf(ah) : bios_->CostOf(vector, ah));
  return TrapAction::kContinue;
}

bool Machine::IsPureStub(FarPointer handler, std::uint8_t& vector) const {
  if (dos_ && handler == dos_->Entry()) {
    vector = 0x21;
    return true;
  }
  if (handler.segment != kBiosSegment) return false;
  for (const StubPlace& place : BiosStubPlaces()) {
    if (place.offset == handler.offset && place.vector != 0x08 && place.vector != 0x09) {
      vector = place.vector;
      return true;
    }
  }
  return false;
}

void Machine::WaitForService() {
  // Time passes as in a BIOS's waiting loop, with interrupts enabled.
  Cycles next = timer_.NextEvent();
  const Cycles now = cpu_->Now();
  if (next == kNever || next <= now) next = now + Cycles{BiosServices::kWaitCycles};
  cpu_->AdvanceTo(next);
  ProcessEvents();
  const std::uint32_t flags = cpu_->Flags();
  cpu_->SetFlags(flags | kInterruptFlag);
  DeliverHostInterrupts();
  cpu_->SetFlags((cpu_->Flags() & ~kInterruptFlag) | (flags & kInterruptFlag));
}

// ---- Platform: interrupts and machine code ----

void Machine::Interrupt(std::uint8_t vector, Registers& registers) {
  const FarPointer target = dos_->GetVector(vector);
  const CpuState saved = cpu_->state();
  CpuState& state = cpu_->state();
  LoadRegisters(registers, state);
  std::uint8_t service = 0;
  if (IsPureStub(target, service)) {
    // The vector still holds its native stub (a trap and an IRET): run the service itself.
    ServiceFlags flags{registers.carry, state.flag(kZeroFlag)};
    const std::uint8_t ah = std::uint8_t(registers.ax >> 8);
    while ((service == 0x21 ? dos_->Call(state, flags) : bios_->Call(service, state, flags)) ==
           ServiceResult::kWait) {
      WaitForService();
    }
    StoreRegisters(state, registers);
    registers.carry = flags.carry;
    registers.zero = flags.zero;
    const std::uint32_t now_flags = cpu_->Flags();
    state = saved;
    cpu_->SetFlags((saved.flags & ~kInterruptFlag) | (now_flags & kInterruptFlag));
    Charge(timing_->int_n + timing_->iret +
           (service == 0x21 ? dos_->CostOf(ah) : bios_->CostOf(service, ah)));
    return;
  }
  // Anything else is machine code: INT through the vector table, back at the return trap.
  cpu_->SetFlags(registers.carry ? cpu_->Flags() | kCarryFlag : cpu_->Flags() & ~kCarryFlag);
  cpu_->Charge(timing_->int_n);
  const NestedRun nested = BeginNested(pic_.isr());
  const RunOutcome outcome =
      RunFrame(target, cpu_->Now().count + profile_.processor.clock_hz * kHandlerSeconds);
  EndNested(nested, outcome);
  StoreRegisters(state, registers);
  const std::uint32_t flags = cpu_->Flags();
  registers.carry = (flags & kCarryFlag) != 0;
  registers.zero = (flags & kZeroFlag) != 0;
  state = saved;
  // After the handler's IRET the interrupt flag is the caller's again; a handler that never
  // returned must not leave the program with interrupts disabled either.
  cpu_->SetFlags(outcome == RunOutcome::kReturned
                     ? (saved.flags & ~kInterruptFlag) | (flags & kInterruptFlag)
                     : saved.flags);
  ProcessEvents();
  DeliverHostInterrupts();
}

bool Machine::InterruptsEnabled() const { return (cpu_->Flags() & kInterruptFlag) != 0; }

bool Machine::DisableInterrupts() {
  const bool was = InterruptsEnabled();
  cpu_->SetFlags(cpu_->Flags() & ~kInterruptFlag);
  cpu_->Charge(timing_->flag_op);
  ProcessEvents();
  return was;
}

void Machine::RestoreInterrupts(bool enabled) {
  cpu_->SetFlags(enabled ? cpu_->Flags() | kInterruptFlag : cpu_->Flags() & ~kInterruptFlag);
  Charge(timing_->flag_op);
}

std::optional<std::uint16_t> Machine::LoadProgram(std::span<const std::uint8_t> image) {
  auto segment = dos_->LoadImage(image);
  Charge(DosServices::kFileCycles);
  return segment;
}

RunOutcome Machine::RunRoutine(FarPointer entry, Registers& registers, std::uint64_t cycle_limit) {
  const CpuState saved = cpu_->state();
  CpuState& state = cpu_->state();
  LoadRegisters(registers, state);
  cpu_->SetFlags(registers.carry ? cpu_->Flags() | kCarryFlag : cpu_->Flags() & ~kCarryFlag);
  // A far call from the program: its return address is the return trap.
  auto push = [&](std::uint16_t value) {
    state.set_sp(std::uint16_t(state.sp() - 2));
    cpu_->PokeWord(state.ss(), state.sp(), value);
  };
  push(kBiosSegment);
  push(kReturnTrapOffset);
  state.sreg[kCs] = entry.segment;
  state.ip = entry.offset;
  cpu_->Charge(timing_->call_far);
  const NestedRun nested = BeginNested(pic_.isr());
  const RunOutcome outcome = RunCpu(cycle_limit == 0 ? 0 : cpu_->Now().count + cycle_limit);
  EndNested(nested, outcome);
  StoreRegisters(state, registers);
  const std::uint32_t flags = cpu_->Flags();
  registers.carry = (flags & kCarryFlag) != 0;
  registers.zero = (flags & kZeroFlag) != 0;
  // Back in the program's context; the interrupt flag stays as the routine left it.
  state = saved;
  cpu_->SetFlags((saved.flags & ~kInterruptFlag) | (flags & kInterruptFlag));
  ProcessEvents();
  DeliverHostInterrupts();
  return outcome;
}

}  // namespace vx::pc
