/*
 * Supplies the default machine, fills in what a profile leaves open, checks profiles and writes
 * them out as text. The defaults are derived from the processor, adapter or display, so an
 * explicit setting such as the refresh kind takes precedence. ProfileProblem runs its checks in
 * order and returns the first complaint, with RefreshProblem covering the memory's refresh.
 * CanonicalText does no checking; its output seeds the ROM filler, so a change to its order,
 * separators or number formats changes the ROMs of existing machines.
 */
#include "pc/profile/profile.h"

#include "base/numbers.h"
#include "pc/profile/profile_names.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {

MachineProfile DefaultProfile() {
  // The remaining values come from the member initialisers in the header, so changing one of those
  // changes this machine too.
  MachineProfile profile;
  profile.bios.texts = {{0xE000, "62X0851 COPR. IBM 1986"}};
  profile.memory.refresh_per_mille = 55;  // refreshed by DMA: unused, kept for the ROM it seeds
  return profile;
}

bool IsAtClass(Processor processor) {
  const CpuFamily family = ModelOf(processor).family;
  // Works by exclusion: a family not named here counts as AT class, so an older kind of processor
  // added to the catalogue must be listed.
  return family != CpuFamily::k8086 && family != CpuFamily::kNecV && family != CpuFamily::k80186;
}

RefreshKind RefreshOf(const MachineProfile& profile) {
  if (profile.memory.refresh) return *profile.memory.refresh;
  // Reached only when the profile makes no choice of its own; an 8088 gets DMA refresh, an 80286
  // the board's.
  return IsAtClass(profile.processor.model) ? RefreshKind::kBoard : RefreshKind::kDma;
}

std::uint32_t DefaultVideoMemoryKb(AdapterKind adapter) { return StandardMemoryKb(adapter); }

Monitor DefaultDisplay(AdapterKind adapter) { return StandardMonitor(adapter); }

bool IsMonochromeDisplay(Monitor display) {
  return display == Monitor::kMonochrome || display == Monitor::kPs2Monochrome;
}

// The settings agree with EgaSwitchDisplay: 0Bh halves to 5 (monochrome), 07h to 3 (colour) and
// 09h to 4 (enhanced colour). The PS/2 displays share a setting with an EGA display, so they do
// not come back as themselves.
std::uint8_t DefaultEgaSwitches(Monitor display) {
  switch (display) {
    case Monitor::kMonochrome:
    case Monitor::kPs2Monochrome:
      return 0x0B;
    case Monitor::kColour:
      return 0x07;
    case Monitor::kEnhancedColour:
    case Monitor::kPs2Colour:
      return 0x09;
  }
  return 0x09;
}

std::optional<Monitor> EgaSwitchDisplay(std::uint8_t switches) {
  // Pairs of settings select the same display; 12 to 15 are not used.
  switch ((switches & 0x0F) >> 1) {
    case 0:
    case 3:
      return Monitor::kColour;
    case 1:
    case 4:
      return Monitor::kEnhancedColour;
    case 2:
    case 5:
      return Monitor::kMonochrome;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> RefreshProblem(const MemoryProfile& memory) {
  // The default stands in so that a hold time given without an interval still has something to be
  // measured against.
  const std::uint32_t interval = memory.refresh_interval_ns.value_or(kDefaultRefreshIntervalNs);
  if (memory.refresh_interval_ns &&
      (interval < kRefreshIntervalMinNs || interval > kRefreshIntervalMaxNs)) {
    return "the refresh interval must lie from " + FormatDecimal(kRefreshIntervalMinNs) + " to " +
           FormatDecimal(kRefreshIntervalMaxNs) + " ns";
  }
  // Checked even when a hold time is set and would take its place.
  if (memory.refresh_per_mille > kRefreshPerMilleMax) {
    return "refresh cannot take more than " + FormatDecimal(kRefreshPerMilleMax) +
           " per mille of the time";
  }
  // As refresh_per_mille's limit: holds that fill nearly all the time leave the processor no
  // room for a bus cycle, and the machine would all but stop.
  if (memory.refresh_hold_ns && *memory.refresh_hold_ns > interval / 2) {
    // With the default interval of 15085 ns the integer half is 7542, so a hold of 7542 ns passes
    // and 7543 ns does not.
    return "a refresh cycle can hold the bus for at most half the refresh interval";
  }
  return std::nullopt;
}

// Later checks may rely on earlier ones: a BIOS text is known to fit in the segment before its
// overlap is looked up.
std::optional<std::string> ProfileProblem(const MachineProfile& profile) {
  const std::uint64_t hz = profile.processor.clock_hz;
  // Slow clocks are allowed here: tests use them to make every pass longer than a tick.
  if (hz == 0 || hz > kMaxClockHz) return "the clock must lie above 0 Hz, up to 4000 MHz";
  const std::uint32_t kb = profile.memory.conventional_kb;
  if (kb < 128 || kb > 640) return "conventional memory must lie from 128 KB to 640 KB";
  if (profile.video.empty() || profile.video.size() > 2) return "one or two video adapters";
  if (auto problem = RefreshProblem(profile.memory)) return *problem;
  // The length must be exact because the date fills a fixed field in the ROM.
  if (profile.bios.date_text.size() != BiosProfile::kDateLength) {
    return "the BIOS date text must have 8 bytes";
  }
  for (const RomText& text : profile.bios.texts) {
    // The sum is formed in size_t, so it cannot wrap at 16 bits, and a text may end exactly at the
    // ROM's end.
    if (text.text.empty() || text.offset + text.text.size() > kBiosRomSize) {
      return "a BIOS text runs past the end of segment F000h";
    }
    if (auto what = RomOverlap(profile.bios, text.offset, std::uint32_t(text.text.size()))) {
      return "a BIOS text would cover " + *what;
    }
  }
  for (const VideoProfile& video : profile.video) {
    if (!video.chipset.empty() &&
        (video.adapter != AdapterKind::kVga || FindChipsetFamily(video.chipset) == nullptr)) {
      return "the chipset \"" + video.chipset + "\" is unknown or not on a VGA";
    }
    // The size depends on the adapter, so the same text can fit one card and be refused on
    // another.
    const std::uint32_t size = VideoRomSize(video.adapter);
    for (const RomText& text : video.rom_texts) {
      // The header at the start of the ROM is kept clear; a text may begin right after it.
      if (text.offset < kVideoRomHeaderSize || text.offset + text.text.size() > size) {
        return "a video ROM text lies outside the adapter's video ROM";
      }
    }
  }
  return std::nullopt;
}

namespace {

// The length goes before the text because a text may itself contain the separators: "A|B" is
// written as 3:A|B and still has a clear end.
void AppendTexts(std::string& out, const std::vector<RomText>& texts) {
  for (const RomText& text : texts) {
    out += " @" + FormatHex(text.offset, 4) + "=" + FormatDecimal(std::int64_t(text.text.size())) +
           ":" + text.text;
  }
}

}  // namespace

std::string CanonicalText(const MachineProfile& profile) {
  // Length first, as in AppendTexts: the default name gives name=14:IBM PC/XT 5160.
  std::string out = "name=" + FormatDecimal(std::int64_t(profile.name.size())) + ":" + profile.name;
  const auto& cpu = profile.processor;
  out += "|cpu=" + std::string(NameOf(cpu.model)) + "," +
         FormatDecimal(std::int64_t(cpu.clock_hz)) + "," + std::string(NameOf(cpu.coprocessor)) +
         "," + (cpu.virtual_8086 ? "v86" : "real");
  const auto& memory = profile.memory;
  // refresh_per_mille is written even when DMA does the refreshing and the value has no other
  // effect, so altering it still alters the text.
  out += "|memory=" + FormatDecimal(memory.conventional_kb) + "," +
         FormatDecimal(memory.extended_kb) + "," + FormatDecimal(memory.ram_wait_states) + "," +
         FormatDecimal(memory.rom_wait_states) + "," + FormatDecimal(memory.refresh_per_mille);
  // Later fields only when set, so that the machines without them keep their ROMs.
  if (memory.refresh || memory.refresh_interval_ns || memory.refresh_hold_ns) {
    // Once one of the three is set all three places are written, with "-" for the unset ones. A
    // hold of 500 ns alone gives refresh=-,-,500, which cannot be taken for an interval.
    out += " refresh=" + std::string(memory.refresh ? NameOf(*memory.refresh) : "-") + "," +
           (memory.refresh_interval_ns ? FormatDecimal(*memory.refresh_interval_ns) : "-") + "," +
           (memory.refresh_hold_ns ? FormatDecimal(*memory.refresh_hold_ns) : "-");
  }
  const auto& bios = profile.bios;
  out += "|bios=" + bios.date_text + "," + FormatHex(bios.model, 2) + "," +
         FormatHex(bios.submodel, 2) + "," + FormatHex(bios.revision, 2) + "," +
         (bios.configuration_table ? "table" : "none") + ",";
  for (std::uint8_t feature : bios.features) out += FormatHex(feature, 2);
  out += "," + FormatHex(bios.entry_offset, 4) + "," +
         (bios.cpu_identification ? FormatHex(*bios.cpu_identification, 4) : "-");
  AppendTexts(out, bios.texts);
  // Later fields only when set, so that the machines without them keep their ROMs.
  for (const VendorCall& call : bios.vendor_calls) {
    out += " int" + FormatHex(call.vector, 2) + "/" + FormatHex(call.ax, 4) + "=";
    // A dash marks a register that keeps the caller's value, so it differs from one that returns
    // 0.
    for (const auto& value : call.registers) out += value ? FormatHex(*value, 4) + "," : "-,";
    out += call.carry ? "CF" : "NC";
  }
  // Flags that are off add nothing; writing them as "no" would change the text of every machine
  // without them.
  if (bios.pos_registers) out += " pos";
  for (const PosAdapter& adapter : bios.pos_adapters) {
    out += " slot" + FormatDecimal(adapter.slot) + "=" + FormatHex(adapter.id, 4);
    for (std::uint8_t byte : adapter.pos) out += "," + FormatHex(byte, 2);
  }
  if (bios.xga_mode) out += " xga";
  if (bios.pci_host_bridge) out += " pci=" + std::string(NameOf(*bios.pci_host_bridge));
  // Written in the profile's order, so swapping two adapters, and with them the one used at boot,
  // gives another text.
  for (const VideoProfile& video : profile.video) {
    out += "|video=" + std::string(NameOf(video.adapter)) + "," +
           std::string(NameOf(video.display)) + "," + FormatDecimal(video.memory_kb) + "," +
           FormatHex(video.ega_switches, 1) + "," +
           (video.wait_states ? FormatDecimal(*video.wait_states) : std::string("-"));
    AppendTexts(out, video.rom_texts);
    if (!video.chipset.empty()) out += " chipset=" + video.chipset;
    // Also in the order given and not sorted: the same register values listed differently make a
    // different text.
    for (const ChipsetRegisterValue& value : video.chipset_registers) {
      out += " r" + FormatDecimal(int(value.address.space)) + "/" +
             FormatHex(value.address.port, 4) + "/" + FormatHex(value.address.index, 2) + "=" +
             FormatHex(value.value, 2);
    }
    if (video.vesa_version) out += " vesa=" + FormatHex(*video.vesa_version, 4);
    // Zero is the default and leaves no trace, as with the other optional fields.
    if (video.status_high_bits != 0) out += " status=" + FormatHex(video.status_high_bits, 1);
    for (const auto& [port, value] : video.fixed_ports) {
      out += " port" + FormatHex(port, 4) + "=" + FormatHex(value, 2);
    }
  }
  out += "|mode=" + FormatHex(profile.boot_video_mode, 2);
  out += "|dos=" + FormatDecimal(profile.dos.version_major) + "." +
         FormatDecimal(profile.dos.version_minor);
  // The order of the variables counts, since it is also their order in the environment block.
  for (const auto& [name, value] : profile.dos.environment) out += "," + name + "=" + value;
  return out;
}

}  // namespace vx::pc
