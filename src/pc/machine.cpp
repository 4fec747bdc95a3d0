#include "pc/machine.h"

#include <algorithm>
#include <ctime>

#include "pc/bios/bios_data.h"
#include "pc/bios/rom_image.h"
#include "pc/devices/adapter_catalogue.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

constexpr std::uint16_t kBiosSegment = 0xF000;
constexpr std::uint16_t kTimerStubOffset = 0xFEA5;
// Machine code run for the host (a hooked interrupt handler) gets this long before it is
// given up on, in seconds of emulated time.
constexpr std::uint64_t kHandlerSeconds = 10;

PowerOnTime HostTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  PowerOnTime time;
  time.seconds_since_midnight =
      std::uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  time.year = std::uint16_t(local.tm_year + 1900);
  time.month = std::uint8_t(local.tm_mon + 1);
  time.day = std::uint8_t(local.tm_mday);
  return time;
}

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

// 80286 and later boards: the 8254 timer with its read-back command, the AT's port 61h.
bool IsAtClass(Processor processor) {
  const CpuFamily family = ModelOf(processor).family;
  return family != CpuFamily::k8086 && family != CpuFamily::kNecV && family != CpuFamily::k80186;
}

SystemBus SystemBusOf(CpuFamily family) {
  switch (family) {
    case CpuFamily::k8086:
    case CpuFamily::k80186:
    case CpuFamily::kNecV:
      return SystemBus::kXt;
    case CpuFamily::k80286:
    case CpuFamily::k80386:
      return SystemBus::kIsa;
    case CpuFamily::k80486:
      return SystemBus::kVesaLocal;
    case CpuFamily::kPentium:
      return SystemBus::kPci;
  }
  return SystemBus::kIsa;
}

}  // namespace

// The machine's side of the CPU's buses and of the chips' outputs.
class Machine::Wiring final : public IoBus,
                              public TrapHandler,
                              public PitOutputObserver,
                              public InterruptOutputObserver {
 public:
  explicit Wiring(Machine& machine) : machine_(machine) {}

  // The processor's table counts the instruction; the expansion bus adds its cycle time.
  std::uint8_t In8(std::uint16_t port) override {
    machine_.cpu_->Charge(machine_.io_extra_byte_cycles_);
    return machine_.ports_.In8(port, machine_.cpu_->Now());
  }
  std::uint16_t In16(std::uint16_t port) override {
    machine_.cpu_->Charge(machine_.io_extra_word_cycles_);
    return machine_.ports_.In16(port, machine_.cpu_->Now());
  }
  void Out8(std::uint16_t port, std::uint8_t value) override {
    machine_.cpu_->Charge(machine_.io_extra_byte_cycles_);
    machine_.ports_.Out8(port, value, machine_.cpu_->Now());
  }
  void Out16(std::uint16_t port, std::uint16_t value) override {
    machine_.cpu_->Charge(machine_.io_extra_word_cycles_);
    machine_.ports_.Out16(port, value, machine_.cpu_->Now());
  }
  std::uint8_t AcknowledgeInterrupt() override { return machine_.pic_.Acknowledge(); }

  TrapAction OnTrap(std::uint32_t linear, Cpu& cpu) override {
    return machine_.OnTrap(linear, cpu);
  }

  // Timer channel 0 drives IRQ 0.
  void OnOutputChanged(int channel, bool level, Cycles) override {
    if (channel != 0) return;
    if (level) {
      machine_.pic_.Raise(0);
    } else {
      machine_.pic_.Lower(0);
    }
  }
  void OnIntrChanged(bool level) override {
    if (machine_.cpu_) machine_.cpu_->SetIntrLine(level);
  }

 private:
  Machine& machine_;
};

Machine::Machine(const MachineProfile& profile, const MachineOptions& options)
    : profile_(profile),
      rate_(profile.processor.clock_hz),
      memory_(std::make_unique<Memory>()),
      timer_(rate_, IsAtClass(profile.processor.model)),
      system_port_(timer_, IsAtClass(profile.processor.model)),
      wiring_(std::make_unique<Wiring>(*this)),
      cpu_(std::make_unique<Cpu>(*memory_, *wiring_, ModelOf(profile.processor.model))),
      files_(std::make_unique<HostFiles>(options.host_folder)) {
  timing_ = &TimingFor(cpu_->model());
  system_bus_ = SystemBusOf(cpu_->model().family);
  processor_bus_.cpu_hz = profile.processor.clock_hz;
  processor_bus_.bus_bits = cpu_->model().bus_bits;
  processor_bus_.own_clocks = system_bus_ == SystemBus::kXt ? 4 : 2;
  io_extra_byte_cycles_ = IoAccessExtraClocks(system_bus_, 1, processor_bus_);
  io_extra_word_cycles_ = IoAccessExtraClocks(system_bus_, 2, processor_bus_);
}

Machine::~Machine() {
  cpu_->SetTrapRange(0, 0, nullptr);
  timer_.SetObserver(0, nullptr);
  pic_.SetObserver(nullptr);
}

Machine::BootResult Machine::Boot(const MachineProfile& profile, MachineOptions options) {
  BootResult result;
  if (auto problem = ProfileProblem(profile)) {
    result.error = *problem;
    return result;
  }
  std::unique_ptr<Machine> machine(new Machine(profile, options));
  result.error = machine->PowerOn(options);
  if (result.error.empty()) result.machine = std::move(machine);
  return result;
}

std::string Machine::PowerOn(const MachineOptions& options) {
  // Adapters first: the profile's set must be one the catalogue can build.
  std::vector<AdapterConfig> configs;
  for (const VideoProfile& video : profile_.video) {
    AdapterConfig config;
    config.kind = video.adapter;
    config.memory_kb = video.memory_kb;
    config.monitor = video.display;
    if (video.adapter == AdapterKind::kEga) config.ega_switches = video.ega_switches;
    configs.push_back(config);
  }
  AdapterSet set = BuildAdapters(configs, rate_);
  if (!set.ok()) return set.error;
  adapters_ = std::move(set.adapters);

  // Memory map: conventional RAM, the adapters' windows, the video ROM, the system ROM.
  Memory& memory = *memory_;
  const std::uint32_t ram_bytes = profile_.memory.conventional_kb * 1024;
  memory.MapRam(0, ram_bytes);
  memory.SetWaitStates(0, ram_bytes, profile_.memory.ram_wait_states);
  for (std::size_t i = 0; i < adapters_.size(); ++i) {
    const VideoProfile& video = profile_.video[i];
    const bool ega_class = video.adapter == AdapterKind::kEga ||
                           video.adapter == AdapterKind::kVga ||
                           video.adapter == AdapterKind::kMcga;
    const VideoMemoryWindow window = adapters_[i]->window();
    const std::uint8_t extra = VideoExtraCycles(i);
    if (ega_class) {
      memory.MapVideo(0xA0000, 0x20000, extra);
    } else {
      memory.MapVideo(std::uint32_t(window.segment) << 4, window.decoded_bytes, extra);
    }
  }
  for (const VideoProfile& video : profile_.video) {
    const auto rom = BuildVideoRom(video);
    if (rom.empty()) continue;
    memory.MapRom(kVideoRomBase, rom);
    memory.SetWaitStates(kVideoRomBase, std::uint32_t(rom.size()), profile_.memory.rom_wait_states);
  }
  const auto bios_rom = BuildBiosRom(profile_);
  memory.MapRom(kBiosRomBase, bios_rom);
  memory.SetWaitStates(kBiosRomBase, kBiosRomSize, profile_.memory.rom_wait_states);
  memory.SetRefreshShare(profile_.memory.refresh_per_mille);

  // Chips on the bus, wired: timer channel 0 to IRQ 0, the controller's INTR to the CPU.
  if (!timer_.Attach(ports_)) return "the timer's ports are taken";
  if (!pic_.Attach(ports_)) return "the interrupt controller's ports are taken";
  if (!system_port_.Attach(ports_)) return "port 61h is taken";
  // Every adapter's needed ports first, then the ones used only in some modes (a VGA's
  // monochrome CRT controller in mode 7) where they are still free.
  if (std::string error = AttachAdapters(adapters_, ports_); !error.empty()) return error;
  extras_ = std::make_unique<BoardExtras>(profile_, adapters_);
  if (std::string error = extras_->Attach(ports_); !error.empty()) return error;
  timer_.SetObserver(0, wiring_.get());
  pic_.SetObserver(wiring_.get());
  cpu_->SetTrapRange(kBiosRomBase, kBiosRomSize, wiring_.get());
  cpu_->SetVirtual8086(profile_.processor.virtual_8086);

  // What POST leaves: the tick at 18.2 Hz in mode 3, refresh on channel 1, IRQ 0, 1 and 6
  // unmasked.
  timer_.Write(3, 0x36, Cycles{0});
  timer_.Write(0, 0x00, Cycles{0});
  timer_.Write(0, 0x00, Cycles{0});
  timer_.Write(3, 0x54, Cycles{0});
  timer_.Write(1, 0x12, Cycles{0});
  pic_.Write(1, 0xBC);

  std::vector<BiosAdapter> bios_adapters;
  for (std::size_t i = 0; i < adapters_.size(); ++i) {
    bios_adapters.push_back({adapters_[i].get(), profile_.video[i]});
  }
  bios_ = std::make_unique<BiosServices>(profile_, memory, keyboard_, std::move(bios_adapters),
                                         options.log);
  bios_->SetPortBus(&ports_);
  bios_->PowerOn(options.power_on_time.value_or(HostTime()));
  dos_ = std::make_unique<DosServices>(profile_, memory, *files_, options.log);
  dos_->Install();

  // The program's context: its stack at the top of its segment, interrupts enabled.
  CpuState& state = cpu_->state();
  state.sreg[kSs] = dos_->stack_segment();
  state.set_sp(DosServices::kStackTop);
  state.sreg[kDs] = state.sreg[kEs] = dos_->psp_segment();
  state.sreg[kCs] = kBiosSegment;
  state.ip = kReturnTrapOffset;
  cpu_->SetFlags(kInterruptFlag);
  ProcessEvents();
  return "";
}

std::uint8_t Machine::VideoExtraCycles(std::size_t adapter) const {
  const VideoProfile& video = profile_.video[adapter];
  const VideoBus bus = VideoBusOf(video.adapter, system_bus_);
  const std::uint8_t wait_states =
      video.wait_states.value_or(DefaultVideoWaitStates(video.adapter, bus, rate_.cpu_hz()));
  return VideoAccessExtraClocks(bus, wait_states, processor_bus_);
}

std::span<const std::uint8_t> Machine::VideoMemory() {
  VideoAdapter* adapter = ActiveAdapter();
  if (adapter == nullptr) return {};
  const VideoMemoryWindow window = adapter->window();
  const std::uint32_t base = std::uint32_t(window.segment) << 4;
  return memory_->Raw().subspan(
      base, std::min<std::uint32_t>(window.decoded_bytes, Memory::kSize - base));
}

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
  const ServiceResult result =
      vector == 0x21 ? dos_->Call(state, flags) : bios_->Call(vector, state, flags);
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

// ---- Platform: ports and memory ----

std::uint8_t Machine::In8(std::uint16_t port) {
  Charge(timing_->in_dx + io_extra_byte_cycles_);
  return ports_.In8(port, cpu_->Now());
}

std::uint16_t Machine::In16(std::uint16_t port) {
  Charge(timing_->in_dx + (cpu_->model().bus_bits == 8 ? 4 : 0) + io_extra_word_cycles_);
  return ports_.In16(port, cpu_->Now());
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
  Charge(timing_->out_dx + io_extra_byte_cycles_);
  ports_.Out8(port, value, cpu_->Now());
  ProcessEvents();
}

void Machine::Out16(std::uint16_t port, std::uint16_t value) {
  Charge(timing_->out_dx + (cpu_->model().bus_bits == 8 ? 4 : 0) + io_extra_word_cycles_);
  ports_.Out16(port, value, cpu_->Now());
  ProcessEvents();
}

std::uint64_t Machine::MemoryCost(std::uint32_t linear, bool word) {
  const bool two_cycles = word && cpu_->model().bus_bits == 8;
  return timing_->mov_acc_mem + (two_cycles ? 4 : 0) +
         memory_->AccessPenalty(linear, two_cycles ? 2 : 1);
}

std::uint8_t Machine::Read8(FarPointer at) {
  Charge(MemoryCost(at.Linear(), false));
  return memory_->Read8(at.Linear());
}

std::uint16_t Machine::Read16(FarPointer at) {
  Charge(MemoryCost(at.Linear(), true));
  return std::uint16_t(memory_->Read8(at.Linear()) | memory_->Read8(at.Plus(1).Linear()) << 8);
}

void Machine::Write8(FarPointer at, std::uint8_t value) {
  Charge(MemoryCost(at.Linear(), false));
  memory_->Write8(at.Linear(), value);
}

void Machine::Write16(FarPointer at, std::uint16_t value) {
  Charge(MemoryCost(at.Linear(), true));
  memory_->Write8(at.Linear(), std::uint8_t(value));
  memory_->Write8(at.Plus(1).Linear(), std::uint8_t(value >> 8));
}

void Machine::ReadBlock(FarPointer at, std::span<std::uint8_t> bytes) {
  // As REP MOVSB would copy it.
  std::uint64_t cost = timing_->rep_setup;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t linear = at.Plus(std::uint16_t(i)).Linear();
    bytes[i] = memory_->Read8(linear);
    cost += timing_->rep_movs + memory_->AccessPenalty(linear, 1);
  }
  Charge(cost);
}

void Machine::WriteBlock(FarPointer at, std::span<const std::uint8_t> bytes) {
  std::uint64_t cost = timing_->rep_setup;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t linear = at.Plus(std::uint16_t(i)).Linear();
    memory_->Write8(linear, bytes[i]);
    cost += timing_->rep_movs + memory_->AccessPenalty(linear, 1);
  }
  Charge(cost);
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

// ---- Platform: DOS ----

FarPointer Machine::GetVector(std::uint8_t vector) {
  Charge(DosServices::kServiceCycles);
  return dos_->GetVector(vector);
}

void Machine::SetVector(std::uint8_t vector, FarPointer handler) {
  Charge(DosServices::kServiceCycles);
  dos_->SetVector(vector, handler);
}

std::optional<std::string> Machine::GetEnvironment(std::string_view name) {
  Charge(DosServices::kServiceCycles);
  return dos_->GetEnvironment(name);
}

std::uint32_t Machine::HeapTotalFree() { return dos_->HeapTotalFree(); }
std::uint32_t Machine::HeapLargestFree() { return dos_->HeapLargestFree(); }
bool Machine::HeapAllocate(std::uint32_t bytes) { return dos_->HeapAllocate(bytes); }
void Machine::HeapRelease(std::uint32_t bytes) { dos_->HeapRelease(bytes); }

std::optional<FileHandle> Machine::OpenFile(std::string_view name, OpenMode mode) {
  Charge(DosServices::kFileCycles);
  return files_->OpenFile(name, mode);
}

std::optional<std::size_t> Machine::ReadFile(FileHandle file, std::span<std::uint8_t> bytes) {
  Charge(DosServices::kFileCycles);
  return files_->ReadFile(file, bytes);
}

bool Machine::WriteFile(FileHandle file, std::span<const std::uint8_t> bytes) {
  Charge(DosServices::kFileCycles);
  return files_->WriteFile(file, bytes);
}

bool Machine::CloseFile(FileHandle file) {
  Charge(DosServices::kFileCycles);
  return files_->CloseFile(file);
}

bool Machine::DeleteFile(std::string_view name) {
  Charge(DosServices::kFileCycles);
  return files_->DeleteFile(name);
}

bool Machine::ReplaceFile(std::string_view source, std::string_view target) {
  Charge(DosServices::kFileCycles);
  return files_->ReplaceFile(source, target);
}

std::optional<std::uint8_t> Machine::FileAttributes(std::string_view name) {
  Charge(DosServices::kFileCycles);
  return files_->FileAttributes(name);
}

std::optional<FoundFile> Machine::FindFirst(std::string_view pattern, std::uint8_t attributes) {
  Charge(DosServices::kFileCycles);
  return files_->FindFirst(pattern, attributes);
}

std::optional<FoundFile> Machine::FindNext() {
  Charge(DosServices::kFileCycles);
  return files_->FindNext();
}

}  // namespace vx::pc
