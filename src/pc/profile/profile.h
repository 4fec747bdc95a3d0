// What a virtual machine is: the data a machine profile gives. The built-in default is an
// IBM PC/XT 5160; a profile file overrides any part of it (see profile_loader.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/cpu/coprocessor_catalogue.h"
#include "pc/cpu/processor_catalogue.h"
#include "pc/devices/adapter_catalogue.h"
#include "pc/devices/pci_host_bridge.h"
#include "pc/devices/svga_chipset.h"

namespace vx::pc {

// A text (CP437 bytes) placed at an offset of a ROM segment.
struct RomText {
  std::uint16_t offset = 0;
  std::string text;
  friend bool operator==(const RomText&, const RomText&) = default;
};

// What a vendor's BIOS function answers: INT `vector` called with AX = `ax` returns these
// registers (AX, BX, CX, DX; none keeps the caller's) and the carry flag.
struct VendorCall {
  std::uint8_t vector = 0;
  std::uint16_t ax = 0;
  std::array<std::optional<std::uint16_t>, 4> registers;
  bool carry = false;
  friend bool operator==(const VendorCall&, const VendorCall&) = default;
};

// The vendor functions a profile may answer, as (vector, AX): the ones fingerprinting calls.
struct VendorCallPlace {
  std::uint8_t vector = 0;
  std::uint16_t ax = 0;
};
inline constexpr VendorCallPlace kVendorCallPlaces[] = {
    {0x10, 0x10F1}, {0x10, 0x5F00}, {0x10, 0x5F02}, {0x10, 0x6F07}, {0x10, 0x7000},
    {0x10, 0xBF03}, {0x15, 0x4DD4}, {0x16, 0x6F00}, {0x1A, 0xFE00},
};

// A Micro Channel adapter: its ID in the POS registers and its POS bytes 2-5.
struct PosAdapter {
  std::uint8_t slot = 1;  // 1-8
  std::uint16_t id = 0xFFFF;
  std::array<std::uint8_t, 4> pos = {0, 0, 0, 0};
  friend bool operator==(const PosAdapter&, const PosAdapter&) = default;
};

// The fastest processor clock a machine may have.
inline constexpr std::uint64_t kMaxClockHz = 4'000'000'000;

struct ProcessorProfile {
  Processor model = Processor::k8088;
  std::uint64_t clock_hz = 4772727;
  Coprocessor coprocessor = Coprocessor::kNone;
  bool virtual_8086 = false;  // a memory manager holds the processor in virtual-8086 mode
};

// Who refreshes the DRAM, holding the processor's bus for each refresh cycle.
enum class RefreshKind : std::uint8_t {
  kDma,    // timer channel 1 requests DMA channel 0, as on the PC/XT
  kBoard,  // the board's own refresh logic, as on AT-class boards and the PCjr
};

struct MemoryProfile {
  std::uint32_t conventional_kb = 640;
  std::uint32_t extended_kb = 0;
  std::uint8_t ram_wait_states = 0;
  std::uint8_t rom_wait_states = 0;
  // The board's own refresh: the share of time its refresh cycles hold the bus, in tenths of
  // a percent, unless refresh_hold_ns says how long each one takes. DMA refresh ignores it:
  // the timer and the DMA controller make that load.
  std::uint16_t refresh_per_mille = 0;
  std::optional<RefreshKind> refresh;  // none: DMA up to the 80186, the board's from the 80286
  // The board's refresh: the time from one refresh cycle to the next (none: 18 ticks of the
  // timer's clock, 15.085 us) and how long each holds the bus.
  std::optional<std::uint32_t> refresh_interval_ns;
  std::optional<std::uint32_t> refresh_hold_ns;
};

struct BiosProfile {
  static constexpr std::size_t kDateLength = 8;
  static constexpr std::uint16_t kDefaultEntry = 0xE05B;

  std::string date_text = "01/10/86";  // the 8 bytes at F000:FFF5
  std::uint8_t model = 0xFE;           // F000:FFFE and the configuration table
  std::uint8_t submodel = 0x00;        // F000:FFFF and the configuration table
  std::uint8_t revision = 0;
  bool configuration_table = false;  // INT 15h AH=C0h answered
  std::array<std::uint8_t, 5> features = {0, 0, 0, 0, 0};
  std::uint16_t entry_offset = kDefaultEntry;       // where FFFF:0000 jumps to in F000h
  std::vector<RomText> texts;                       // copyright and vendor texts in F000h
  std::optional<std::uint16_t> cpu_identification;  // CX of INT 15h AX=C910h, if answered
  std::optional<HostBridge> pci_host_bridge;        // a PCI BIOS with this host bridge
  std::vector<VendorCall> vendor_calls;             // answered before the standard functions
  bool pos_registers = false;  // Micro Channel: INT 15h AH=C4h, ports 94h, 96h, 100h-107h
  std::vector<PosAdapter> pos_adapters;
  bool xga_mode = false;  // an XGA among them starts in its own mode rather than as a VGA
};

struct VideoProfile {
  AdapterKind adapter = AdapterKind::kCga;
  Monitor display = Monitor::kColour;
  std::uint32_t memory_kb = 16;
  std::uint8_t ega_switches = 0;  // the EGA's configuration switches (0-15)
  // Wait states of a video memory transfer in clocks of the adapter's bus; none: the kind's own.
  std::optional<std::uint8_t> wait_states;
  std::vector<RomText> rom_texts;  // texts in the video ROM at C000h (EGA, VGA)
  // A VGA's SVGA chipset by its profile name (empty: a plain VGA), and register values that
  // replace the chip's reset values, as (file, index, value).
  std::string chipset;
  std::vector<ChipsetRegisterValue> chipset_registers;
  std::optional<std::uint16_t> vesa_version;  // INT 10h AX=4F00h answered, BCD like 0102h
  // CGA: the upper four bits of the status port 3DAh (the AT&T 6300 keeps its monitor type and
  // the display enhancement board there; an IBM CGA reads them as 0).
  std::uint8_t status_high_bits = 0;
  // Read-only ports of the card with the value they read (the Compaq Portable III's 1BC6h).
  std::vector<std::pair<std::uint16_t, std::uint8_t>> fixed_ports;
};

struct DosProfile {
  std::uint8_t version_major = 3;
  std::uint8_t version_minor = 30;
  // The environment block, in order; OS only when the machine sets it.
  std::vector<std::pair<std::string, std::string>> environment = {{"COMSPEC", "C:\\COMMAND.COM"}};
};

struct MachineProfile {
  std::string name = "IBM PC/XT 5160";
  ProcessorProfile processor;
  MemoryProfile memory;
  BiosProfile bios;
  std::vector<VideoProfile> video = {VideoProfile{}};  // one or two adapters, the first at boot
  std::uint8_t boot_video_mode = 3;
  DosProfile dos;
};

// "IBM PC/XT 5160, 8088 at 4.77 MHz, CGA, 640 KB".
MachineProfile DefaultProfile();

// 80286 and later processors sit on AT-class boards: the 8254 timer with its read-back
// command, the AT's port 61h, two DMA controllers, refresh logic of the board's own.
bool IsAtClass(Processor processor);
// Who refreshes the profile's DRAM: the profile's choice, else the processor's kind of board.
RefreshKind RefreshOf(const MachineProfile& profile);
inline constexpr std::uint32_t kDefaultRefreshIntervalNs = 15085;  // 18 timer ticks, rounded down
inline constexpr std::uint32_t kRefreshIntervalMinNs = 1000;
inline constexpr std::uint32_t kRefreshIntervalMaxNs = 1000000;
inline constexpr std::uint32_t kRefreshPerMilleMax = 500;
// What is wrong with the refresh settings (the interval's range, a hold that does not fit in
// it), or none.
std::optional<std::string> RefreshProblem(const MemoryProfile& memory);

// What suits an adapter when the profile does not say.
std::uint32_t DefaultVideoMemoryKb(AdapterKind adapter);
Monitor DefaultDisplay(AdapterKind adapter);
bool IsMonochromeDisplay(Monitor display);
// True when the adapter answers at the monochrome ports (3B4h) rather than the colour ones.
bool AtMonochromePorts(const VideoProfile& video);
// The EGA switch setting for a display, and the display a setting selects (none for 12-15).
std::uint8_t DefaultEgaSwitches(Monitor display);
std::optional<Monitor> EgaSwitchDisplay(std::uint8_t switches);

// What would keep a profile built in code from booting safely (files are checked as they are
// read, with line and key): none when it can boot.
std::optional<std::string> ProfileProblem(const MachineProfile& profile);

// A canonical description of every field; equal profiles give equal texts, used to seed the
// ROM filler so that every machine has its own ROM.
std::string CanonicalText(const MachineProfile& profile);

}  // namespace vx::pc
