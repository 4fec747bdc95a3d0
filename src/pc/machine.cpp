/*
 * Builds an emulated PC from a profile and wires processor, memory, chips and adapters together.
 * Boot is the way in: it checks the profile, constructs the machine, runs PowerOn and hands back
 * either a machine or an error text. The constructor settles what follows from the processor, such
 * as bus type and port timing. PowerOn then maps memory, claims ports, connects signals, programs
 * the chips and installs the BIOS and DOS services, each step using what earlier ones set up. From
 * then on Wiring carries port accesses and ROM traps from the processor to the machine, and timer
 * and interrupt signals back.
 */
#include "pc/machine.h"

#include <algorithm>
#include <ctime>

#include "pc/bios/bios_data.h"
#include "pc/bios/rom_image.h"
#include "pc/devices/adapter_catalogue.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

// The host's local time in the form the BIOS and DOS start from; 13:30:05 gives 46800 + 1800 + 5 =
// 48605 seconds.
PowerOnTime HostTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  PowerOnTime time;
  time.seconds_since_midnight =
      std::uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  // The C library counts years from 1900 and months from 0, so 87 and 0 become 1987 and 1.
  time.year = std::uint16_t(local.tm_year + 1900);
  time.month = std::uint8_t(local.tm_mon + 1);
  time.day = std::uint8_t(local.tm_mday);
  return time;
}

SystemBus SystemBusOf(const ProcessorModel& model) {
  // Tested before the family, so a model flagged for 386 boards gets the ISA bus even if its
  // family would select a local bus below.
  if (model.for_386_boards) return SystemBus::kIsa;
  switch (model.family) {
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
  // Stores the reference and touches nothing behind it: the processor is constructed with this
  // object, so cpu_ does not exist yet.
  explicit Wiring(Machine& machine) : machine_(machine) {}

  // The processor waits for the expansion bus's I/O cycle (SetIoWaitStates).
  std::uint8_t In8(std::uint16_t port) override {
    // Comes before the clock is read, so the device sees the time as it stands after this call.
    machine_.BeginIoCycle();
    return machine_.ports_.In8(port, machine_.cpu_->Now());
  }
  std::uint16_t In16(std::uint16_t port) override {
    machine_.BeginIoCycle();
    return machine_.ports_.In16(port, machine_.cpu_->Now());
  }
  void Out8(std::uint16_t port, std::uint8_t value) override {
    machine_.BeginIoCycle();
    machine_.ports_.Out8(port, value, machine_.cpu_->Now());
    // Runs once the device has taken the value, so it works on the state the write left; reads
    // have no such step.
    machine_.EndIoWrite();
  }
  void Out16(std::uint16_t port, std::uint16_t value) override {
    machine_.BeginIoCycle();
    machine_.ports_.Out16(port, value, machine_.cpu_->Now());
    machine_.EndIoWrite();
  }
  std::uint8_t AcknowledgeInterrupt() override { return machine_.pic_.Acknowledge(); }

  TrapAction OnTrap(std::uint32_t linear, Cpu& cpu) override {
    return machine_.OnTrap(linear, cpu);
  }

  // Timer channel 0 drives IRQ 0.
  void OnOutputChanged(int channel, bool level, Cycles) override {
    if (channel != 0) return;
    // The request line follows the output's level: a rise raises IRQ 0 and a fall withdraws it.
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
      clock_epoch_{profile.processor.clock_hz, 0, 0},
      rate_(clock_epoch_),
      dial_(profile.processor.model, profile.processor.clock_hz),
      memory_(std::make_unique<Memory>()),
      timer_(rate_, IsAtClass(profile.processor.model)),
      system_port_(timer_),
      wiring_(std::make_unique<Wiring>(*this)),
      cpu_(std::make_unique<Cpu>(*memory_, *wiring_, ModelOf(profile.processor.model))),
      files_(std::make_unique<HostFiles>(options.host_folder)) {
  // From here on the model is read back from cpu_, so the processor must exist before its
  // coprocessor, timing and bus are chosen.
  cpu_->AttachFpu(FpuOf(profile.processor.coprocessor, cpu_->model()));
  timing_ = &TimingFor(cpu_->model());
  system_bus_ = SystemBusOf(cpu_->model());
  processor_bus_.cpu_hz = profile.processor.clock_hz;
  processor_bus_.bus_bits = cpu_->model().bus_bits;
  processor_bus_.own_clocks = system_bus_ == SystemBus::kXt ? 4 : 2;
  // Both results depend on system_bus_ and the processor_bus_ fields filled in above; the second
  // argument is the access width in bytes.
  io_extra_byte_cycles_ = IoAccessExtraClocks(system_bus_, 1, processor_bus_);
  io_extra_word_cycles_ = IoAccessExtraClocks(system_bus_, 2, processor_bus_);
  cpu_->SetIoWaitStates(io_extra_byte_cycles_, io_extra_word_cycles_);
}

// Unhooks the callbacks while the members still exist, so that no chip or processor calls into the
// wiring or the refresh once these are being destroyed. It also runs for a machine whose PowerOn
// stopped halfway.
Machine::~Machine() {
  cpu_->SetTrapRange(0, 0, nullptr);
  cpu_->SetBusHold(nullptr);
  system_port_.SetRefreshCounter(nullptr);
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
  // On an error the machine stays in the local pointer and is destroyed on return, so
  // result.machine is set just when the error text is empty.
  if (result.error.empty()) result.machine = std::move(machine);
  return result;
}

// Returns an empty string on success, otherwise the reason the machine cannot start. Steps already
// taken are not undone here; Boot discards the machine.
std::string Machine::PowerOn(const MachineOptions& options) {
  // Adapters first: the profile's set must be one the catalogue can build.
  std::vector<AdapterConfig> configs;
  // The configurations keep the order of profile_.video. Later code pairs adapters_[i] with
  // profile_.video[i], so the two lists must stay in step.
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
  // With 640 KB this is 655360 bytes, so RAM ends right at A0000h, where the EGA-class window
  // begins.
  const std::uint32_t ram_bytes = profile_.memory.conventional_kb * 1024;
  memory.MapRam(0, ram_bytes);
  memory.SetWaitStates(0, ram_bytes, profile_.memory.ram_wait_states);
  for (std::size_t i = 0; i < adapters_.size(); ++i) {
    const VideoRange range = VideoRangeOf(i);
    memory.MapVideo(range.begin, range.size, VideoExtraCycles(i));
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

  // Chips on the bus, wired: timer channel 0 to IRQ 0, the controller's INTR to the CPU.
  if (!timer_.Attach(ports_)) return "the timer's ports are taken";
  if (!pic_.Attach(ports_)) return "the interrupt controller's ports are taken";
  if (!system_port_.Attach(ports_)) return "port 61h is taken";
  if (std::string error = AttachDma(); !error.empty()) return error;
  // Every adapter's needed ports first, then the ones used only in some modes (a VGA's
  // monochrome CRT controller in mode 7) where they are still free.
  if (std::string error = AttachAdapters(adapters_, ports_); !error.empty()) return error;
  extras_ = std::make_unique<BoardExtras>(profile_, adapters_);
  if (std::string error = extras_->Attach(ports_); !error.empty()) return error;
  processor_registers_ = std::make_unique<ProcessorRegisters>(*cpu_);
  if (std::string error = processor_registers_->Attach(ports_); !error.empty()) return error;
  // Connected before the chips are programmed below, so output changes caused by those writes
  // already reach the interrupt controller and the processor.
  timer_.SetObserver(0, wiring_.get());
  pic_.SetObserver(wiring_.get());
  cpu_->SetTrapRange(kBiosRomBase, kBiosRomSize, wiring_.get());
  cpu_->SetVirtual8086(profile_.processor.virtual_8086);

  // What POST leaves: the tick at 18.2 Hz in mode 3, refresh on channel 1, IRQ 0, 1 and 6
  // unmasked.
  timer_.Write(3, 0x36, Cycles{0});
  timer_.Write(0, 0x00, Cycles{0});
  timer_.Write(0, 0x00, Cycles{0});
  // Channel 1 takes a low byte alone, in mode 2; 12h is 18 ticks, a refresh request about every 15
  // microseconds.
  timer_.Write(3, 0x54, Cycles{0});
  timer_.Write(1, 0x12, Cycles{0});
  // A set bit masks its line: BCh is 10111100 in binary, with bits 0, 1 and 6 clear.
  pic_.Write(1, 0xBC);
  // Must follow the writes to channel 1, since it looks up the coming edges from the timer's
  // present programming. The processor is given the refresh after that, with its first request
  // already known.
  refresh_->Reprogrammed(Cycles{0});
  cpu_->SetBusHold(refresh_.get());
  if (IsAtClass(profile_.processor.model)) system_port_.SetRefreshCounter(refresh_.get());

  std::vector<BiosAdapter> bios_adapters;
  for (std::size_t i = 0; i < adapters_.size(); ++i) {
    // The BIOS gets plain pointers, while adapters_ keeps ownership; the adapters must stay in
    // place as long as bios_ uses them.
    bios_adapters.push_back({adapters_[i].get(), profile_.video[i]});
  }
  bios_ = std::make_unique<BiosServices>(profile_, memory, keyboard_, std::move(bios_adapters),
                                         options.log);
  bios_->SetPortBus(&ports_);
  // Read once and handed to both BIOS and DOS, so their clocks start from the same moment.
  const PowerOnTime power_on_time = options.power_on_time.value_or(HostTime());
  bios_->PowerOn(power_on_time);
  dos_ = std::make_unique<DosServices>(profile_, memory, *files_, options.log);
  dos_->Install(power_on_time);

  // The program's context: its stack at the top of its segment, interrupts enabled.
  CpuState& state = cpu_->state();
  state.sreg[kSs] = dos_->stack_segment();
  state.set_sp(DosServices::kStackTop);
  state.sreg[kDs] = state.sreg[kEs] = dos_->psp_segment();
  // Execution starts at the return trap in the BIOS segment, not in program code; the stack and
  // data segments already belong to the program.
  state.sreg[kCs] = kBiosSegment;
  state.ip = kReturnTrapOffset;
  // An emulator program takes the coprocessor's instructions behind CR0.EM.
  if (profile_.processor.coprocessor == Coprocessor::kEmulated) state.cr0 |= 0x4;
  cpu_->SetFlags(kInterruptFlag);
  ProcessEvents();
  return "";
}

Machine::VideoRange Machine::VideoRangeOf(std::size_t adapter) const {
  const AdapterKind kind = profile_.video[adapter].adapter;
  // EGA-class adapters take the whole window from A0000h to BFFFFh.
  if (kind == AdapterKind::kEga || kind == AdapterKind::kVga || kind == AdapterKind::kMcga) {
    return {0xA0000, 0x20000};
  }
  const VideoMemoryWindow window = adapters_[adapter]->window();
  // A segment counts 16-byte paragraphs, so B800h becomes address B8000h.
  return {std::uint32_t(window.segment) << 4, window.decoded_bytes};
}

std::uint8_t Machine::VideoExtraCycles(std::size_t adapter) const {
  const VideoProfile& video = profile_.video[adapter];
  const VideoBus bus = VideoBusOf(video.adapter, system_bus_);
  const std::uint8_t wait_states =
      video.wait_states.value_or(DefaultVideoWaitStates(video.adapter, bus, rate_.cpu_hz()));
  return VideoAccessExtraClocks(bus, wait_states, processor_bus_);
}

// A view into the machine's memory at the active adapter's current window, not a copy; empty when
// no adapter is active.
std::span<const std::uint8_t> Machine::VideoMemory() {
  VideoAdapter* adapter = ActiveAdapter();
  if (adapter == nullptr) return {};
  const VideoMemoryWindow window = adapter->window();
  const std::uint32_t base = std::uint32_t(window.segment) << 4;
  return memory_->Raw().subspan(
      base, std::min<std::uint32_t>(window.decoded_bytes, Memory::kSize - base));
}

}  // namespace vx::pc
