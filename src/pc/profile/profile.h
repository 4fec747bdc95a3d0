// What a virtual machine is: the data a machine profile gives. The built-in default is an
// IBM PC/XT 5160; a profile file overrides any part of it (see profile_loader.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/cpu/processor_catalogue.h"
#include "pc/devices/adapter_catalogue.h"

namespace vx::pc {

enum class Coprocessor : std::uint8_t { kNone, k8087, k80287, k80387, kIntegrated };

// A text (CP437 bytes) placed at an offset of a ROM segment.
struct RomText {
  std::uint16_t offset = 0;
  std::string text;
  friend bool operator==(const RomText&, const RomText&) = default;
};

struct ProcessorProfile {
  Processor model = Processor::k8088;
  std::uint64_t clock_hz = 4772727;
  Coprocessor coprocessor = Coprocessor::kNone;
  bool virtual_8086 = false;  // a memory manager holds the processor in virtual-8086 mode
};

struct MemoryProfile {
  std::uint32_t conventional_kb = 640;
  std::uint32_t extended_kb = 0;
  std::uint8_t ram_wait_states = 0;
  std::uint8_t rom_wait_states = 0;
  // Share of the bus that DRAM refresh takes, in tenths of a percent.
  std::uint16_t refresh_per_mille = 0;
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
};

struct VideoProfile {
  AdapterKind adapter = AdapterKind::kCga;
  Monitor display = Monitor::kColour;
  std::uint32_t memory_kb = 16;
  std::uint8_t ega_switches = 0;  // the EGA's configuration switches (0-15)
  // Wait states of a video memory transfer in clocks of the adapter's bus; none: the kind's own.
  std::optional<std::uint8_t> wait_states;
  std::vector<RomText> rom_texts;  // texts in the video ROM at C000h (EGA, VGA)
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
