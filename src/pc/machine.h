// The virtual PC: memory, port bus, timer, interrupt controller, system port, keyboard, video
// adapters, processor, BIOS and DOS, wired as a PC wires them, behind the Platform interface.
// Time is the processor's cycle count: the CPU runs until the next timer event, events are
// processed, HLT skips straight to the next interrupt. Host time only sets the BIOS clock at
// power-on.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/sinks.h"
#include "pc/bios/bios_services.h"
#include "pc/board_extras.h"
#include "pc/clock_dial.h"
#include "pc/cpu/cpu.h"
#include "pc/devices/bus_timing.h"
#include "pc/devices/dma_page_registers.h"
#include "pc/devices/i8237.h"
#include "pc/devices/i8253.h"
#include "pc/devices/i8259.h"
#include "pc/devices/keyboard.h"
#include "pc/devices/port_bus.h"
#include "pc/devices/system_port.h"
#include "pc/devices/video_adapter.h"
#include "pc/dos/dos_services.h"
#include "pc/dos/host_files.h"
#include "pc/dram_refresh.h"
#include "pc/memory/memory.h"
#include "pc/processor_registers.h"
#include "pc/profile/profile.h"
#include "platform/platform.h"

namespace vx::pc {

struct MachineOptions {
  std::filesystem::path host_folder = ".";   // where the DOS file services work
  std::optional<PowerOnTime> power_on_time;  // none: the host's clock
  LogSink* log = nullptr;                    // unknown BIOS and DOS functions; may be null
};

class Machine final : public Platform {
 public:
  struct BootResult {
    std::unique_ptr<Machine> machine;
    std::string error;  // when there is no machine
  };
  // A machine that has run its power-on: vectors, data area, boot video mode, DOS.
  static BootResult Boot(const MachineProfile& profile, MachineOptions options = {});

  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Platform.
  std::uint8_t In8(std::uint16_t port) override;
  std::uint16_t In16(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  void Out16(std::uint16_t port, std::uint16_t value) override;
  std::uint8_t Read8(FarPointer at) override;
  std::uint16_t Read16(FarPointer at) override;
  void Write8(FarPointer at, std::uint8_t value) override;
  void Write16(FarPointer at, std::uint16_t value) override;
  void ReadBlock(FarPointer at, std::span<std::uint8_t> bytes) override;
  void WriteBlock(FarPointer at, std::span<const std::uint8_t> bytes) override;
  void Interrupt(std::uint8_t vector, Registers& registers) override;
  bool InterruptsEnabled() const override;
  bool DisableInterrupts() override;
  void RestoreInterrupts(bool enabled) override;
  std::optional<std::uint16_t> LoadProgram(std::span<const std::uint8_t> image) override;
  RunOutcome RunRoutine(FarPointer entry, Registers& registers,
                        std::uint64_t cycle_limit = 0) override;
  FarPointer GetVector(std::uint8_t vector) override;
  void SetVector(std::uint8_t vector, FarPointer handler) override;
  std::optional<std::string> GetEnvironment(std::string_view name) override;
  std::uint32_t HeapTotalFree() override;
  std::uint32_t HeapLargestFree() override;
  bool HeapAllocate(std::uint32_t bytes) override;
  void HeapRelease(std::uint32_t bytes) override;
  std::optional<FileHandle> OpenFile(std::string_view name, OpenMode mode) override;
  std::optional<std::size_t> ReadFile(FileHandle file, std::span<std::uint8_t> bytes) override;
  bool WriteFile(FileHandle file, std::span<const std::uint8_t> bytes) override;
  bool CloseFile(FileHandle file) override;
  bool DeleteFile(std::string_view name) override;
  bool ReplaceFile(std::string_view source, std::string_view target) override;
  std::optional<std::uint8_t> FileAttributes(std::string_view name) override;
  std::optional<FoundFile> FindFirst(std::string_view pattern, std::uint8_t attributes) override;
  std::optional<FoundFile> FindNext() override;

  // The parts, for the terminal, the tests and the tools.
  const MachineProfile& profile() const { return profile_; }
  Memory& memory() { return *memory_; }
  Cpu& cpu() { return *cpu_; }
  PortBus& ports() { return ports_; }
  I8253& timer() { return timer_; }
  I8259& interrupt_controller() { return pic_; }
  SystemControlPort& system_port() { return system_port_; }
  // The DMA controller at 00h; null on boards without one (the PCjr).
  I8237* dma() { return dma_.get(); }
  DramRefresh& refresh() { return *refresh_; }
  // The host terminal pushes the keys it reads here; INT 16h takes them.
  Keyboard& keyboard() { return keyboard_; }
  std::span<const std::unique_ptr<VideoAdapter>> adapters() const { return adapters_; }
  // The adapter that shows the current video mode (the screen the terminal renders).
  VideoAdapter* ActiveAdapter() { return bios_->ActiveAdapter(); }
  // The bytes of the active adapter's memory window as the processor reads and writes them
  // (the adapter's own memory() is cleared by mode sets but does not see processor writes).
  std::span<const std::uint8_t> VideoMemory();
  // Extra processor clocks per bus cycle into an adapter's memory (profile order): its bus
  // time at this processor's clock, with the profile's wait states or the kind's own.
  std::uint8_t VideoExtraCycles(std::size_t adapter) const;
  BiosServices& bios() { return *bios_; }
  DosServices& dos() { return *dos_; }
  Cycles Now() const { return cpu_->Now(); }

  // The processor's clock now: the profile's until it is dialled.
  std::uint64_t processor_clock_hz() const { return clock_epoch_.cpu_hz; }
  // Runs the processor at `hz` from now on. Time goes on where it was: the timer, the video
  // rasters and the bus costs follow, so the program measures the new speed. 0 is ignored.
  void SetProcessorClock(std::uint64_t hz);
  // Turns the dial by `steps` steps of 10 % (negative: slower); returns the clock now.
  std::uint64_t DialClock(int steps);

  // Lets emulated time pass outside machine code, servicing interrupts as they fall due.
  void Wait(Cycles duration);

 private:
  class Wiring;
  static constexpr std::uint16_t kBiosSegment = 0xF000;
  Machine(const MachineProfile& profile, const MachineOptions& options);
  std::string PowerOn(const MachineOptions& options);

  void Charge(std::uint64_t cycles);
  // The DMA controllers as POST leaves them, and the refresh that holds the bus.
  std::string AttachDma();
  // A processor I/O cycle (its wait states are the processor's, SetIoWaitStates): the refresh
  // catches up for the device it reaches. After a write the refresh looks at the timer and the
  // controller again.
  void BeginIoCycle();
  void HostIoCycle(std::uint64_t clocks);  // the same for the Platform's port calls
  void EndIoWrite();
  void ProcessEvents();
  void DeliverHostInterrupts();
  bool CanWake() const;
  RunOutcome RunCpu(std::uint64_t limit_at);
  RunOutcome RunFrame(FarPointer target, std::uint64_t limit_at);
  std::uint64_t MemoryCost(std::uint32_t linear, bool word);
  struct VideoRange {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
  };
  // The memory an adapter's bus costs apply to.
  VideoRange VideoRangeOf(std::size_t adapter) const;
  bool IsPureStub(FarPointer handler, std::uint8_t& vector) const;
  void WaitForService();
  // Machine code run from the host (a routine, an interrupt handler) starts with the
  // processor's hidden state clear, and the caller's comes back afterwards whole.
  struct NestedRun {
    HiddenState hidden;
    std::uint8_t in_service = 0;  // the interrupt controller's in-service bits before it
  };
  NestedRun BeginNested(std::uint8_t in_service);
  void EndNested(const NestedRun& nested, RunOutcome outcome);

  // Called by the wiring.
  friend class Wiring;
  TrapAction OnTrap(std::uint32_t linear, Cpu& cpu);

  MachineProfile profile_;
  ClockEpoch clock_epoch_;
  ClockRate rate_;  // follows clock_epoch_
  ClockDial dial_;
  std::unique_ptr<Memory> memory_;
  PortBus ports_;
  I8253 timer_;
  I8259 pic_;
  SystemControlPort system_port_;
  std::unique_ptr<I8237> dma_;
  std::unique_ptr<I8237> dma_high_;  // AT-class boards: channels 4-7, cascaded
  std::unique_ptr<DmaPageRegisters> dma_pages_;
  std::unique_ptr<DramRefresh> refresh_;
  Keyboard keyboard_;
  std::vector<std::unique_ptr<VideoAdapter>> adapters_;
  std::unique_ptr<BoardExtras> extras_;  // after the adapters: it hooks into them
  std::unique_ptr<Wiring> wiring_;
  std::unique_ptr<Cpu> cpu_;
  std::unique_ptr<ProcessorRegisters> processor_registers_;  // after the processor
  std::unique_ptr<HostFiles> files_;
  std::unique_ptr<BiosServices> bios_;
  std::unique_ptr<DosServices> dos_;
  const TimingTable* timing_ = nullptr;
  SystemBus system_bus_ = SystemBus::kXt;
  ProcessorBus processor_bus_;
  // Bus time of a port access beyond the processor's table clocks.
  std::uint32_t io_extra_byte_cycles_ = 0;
  std::uint32_t io_extra_word_cycles_ = 0;
  bool returned_ = false;
  bool fault_ = false;
  int host_depth_ = 0;  // >0 while a host-context call runs machine code
};

}  // namespace vx::pc
