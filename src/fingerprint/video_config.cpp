/*
 * Finds the display adapters by asking the BIOS first and testing registers only for what is still
 * open. A Detection passes through the probes, collecting adapters in two slots while its flags
 * tell which later probes may still run. The probe order therefore decides both what is tested and
 * which adapter lands in the primary slot. A last BIOS query for the current mode can swap the
 * slots.
 */
#include "fingerprint/video_config.h"

#include <array>
#include <utility>

namespace vx {

namespace {

using enum VideoAdapter;

// The position is the combination code, so entries must not move; codes 0, 3, 6 and 9 hold an
// empty slot. Code 8, for example, is a VGA with a PS/2 colour display.
constexpr std::array<AdapterSlot, 13> kDisplayCombinations = {{
    {kNone, VideoDisplay::kNone},
    {kMda, VideoDisplay::kMdaMonochrome},
    {kCga, VideoDisplay::kCgaColour},
    {kNone, VideoDisplay::kNone},
    {kEga, VideoDisplay::kEgaColour},
    {kEga, VideoDisplay::kMdaMonochrome},
    {kNone, VideoDisplay::kNone},
    {kVga, VideoDisplay::kPs2Monochrome},
    {kVga, VideoDisplay::kPs2Colour},
    {kNone, VideoDisplay::kNone},
    {kMcga, VideoDisplay::kEgaColour},
    {kMcga, VideoDisplay::kPs2Monochrome},
    {kMcga, VideoDisplay::kPs2Colour},
}};

// Indexed by the switch setting shifted right by one; settings 12 to 15 mean no display.
constexpr std::array<VideoDisplay, 8> kEgaDisplays = {
    VideoDisplay::kCgaColour, VideoDisplay::kEgaColour, VideoDisplay::kMdaMonochrome,
    VideoDisplay::kCgaColour, VideoDisplay::kEgaColour, VideoDisplay::kMdaMonochrome,
    VideoDisplay::kNone,      VideoDisplay::kNone,
};

constexpr std::uint16_t kColourCrtc = 0x3D4;
constexpr std::uint16_t kMonoCrtc = 0x3B4;
constexpr std::uint16_t kMonoStatus = 0x3BA;
// Bounds the wait in ProbeMono, which would otherwise never end on a card whose status bit 7 stays
// constant.
constexpr int kRetraceReads = 32768;

struct Detection {
  VideoConfig config;
  // The flags start set, so a BIOS without the combination call leaves every other probe enabled.
  bool probe_ega = true;
  bool probe_cga = true;
  bool probe_mono = true;

  void RecordAdapter(VideoAdapter adapter, VideoDisplay display) {
    // The first adapter found becomes primary and the next secondary. A primary slot emptied by
    // ProbePs2Bios is likewise filled first.
    AdapterSlot& slot = config.primary.adapter == kNone ? config.primary : config.secondary;
    slot = {adapter, display};
  }
};

void ProbePs2Bios(Platform& platform, Detection& detection) {
  Registers registers;
  registers.ax = 0x1A00;
  platform.Interrupt(0x10, registers);
  // A BIOS that knows the call returns its function number in AL. Otherwise nothing has been
  // changed and the older probes do the work.
  if (registers.al() != 0x1A) return;
  VideoConfig& config = detection.config;
  if (registers.bh() != 0) config.secondary = DisplayCombination(registers.bh());
  config.primary = DisplayCombination(registers.bl());
  detection.probe_ega = false;
  detection.probe_cga = false;
  detection.probe_mono = false;
  // The combination code cannot tell an MDA from a Hercules card; the monochrome probe can.
  if (config.primary.adapter == kMda) {
    // Emptying the slot lets the monochrome probe's result land where the MDA was. If that probe
    // finds no controller, the slot stays empty.
    config.primary = {};
    detection.probe_mono = true;
  } else if (config.secondary.adapter == kMda) {
    config.secondary = {};
    detection.probe_mono = true;
  }
}

void ProbeEga(Platform& platform, Detection& detection) {
  Registers registers;
  registers.ax = 0x1200;
  registers.bx = 0x0010;
  platform.Interrupt(0x10, registers);
  // BL went in as 10h; finding it unchanged means that no EGA BIOS handled the call.
  if (registers.bl() == 0x10) return;
  const VideoDisplay display = EgaSwitchDisplay(registers.cl());
  detection.RecordAdapter(kEga, display);
  // An EGA on a monochrome display takes the monochrome side, leaving only a CGA to look for; on a
  // colour display it is the other way round.
  if (display == VideoDisplay::kMdaMonochrome) {
    detection.probe_mono = false;
  } else {
    detection.probe_cga = false;
  }
}

// A CRT controller is there when its cursor-location register keeps a value written to it.
bool ProbeCrtc(Platform& platform, std::uint16_t port) {
  const auto data_port = static_cast<std::uint16_t>(port + 1);
  platform.Out8(port, 0x0F);
  const std::uint8_t saved = platform.In8(data_port);
  platform.Out8(data_port, 0x66);
  // The settling delay of a real card is an empty loop of 256 turns; the virtual one needs none.
  const std::uint8_t read_back = platform.In8(data_port);
  platform.Out8(data_port, saved);
  return read_back == 0x66;
}

void ProbeCga(Platform& platform, Detection& detection) {
  if (ProbeCrtc(platform, kColourCrtc)) detection.RecordAdapter(kCga, VideoDisplay::kCgaColour);
}

void ProbeMono(Platform& platform, Detection& detection) {
  if (!ProbeCrtc(platform, kMonoCrtc)) return;
  // An MDA has no vertical retrace bit; the Hercules cards do.
  const std::uint8_t first = platform.In8(kMonoStatus) & 0x80;
  bool changed = false;
  // Stops at the first change of bit 7. Only a full run without one makes the card an MDA.
  for (int i = 0; i < kRetraceReads && !changed; ++i) {
    changed = (platform.In8(kMonoStatus) & 0x80) != first;
  }
  if (!changed) {
    detection.RecordAdapter(kMda, VideoDisplay::kMdaMonochrome);
    return;
  }
  // Bits 4 to 6 identify the card: a status of 90h leaves 10h, the Plus, and any value other than
  // 00h and 10h counts as InColor.
  switch (platform.In8(kMonoStatus) & 0x70) {
    case 0x00:
      detection.RecordAdapter(kHercules, VideoDisplay::kMdaMonochrome);
      break;
    case 0x10:
      detection.RecordAdapter(kHerculesPlus, VideoDisplay::kMdaMonochrome);
      break;
    default:
      detection.RecordAdapter(kHerculesInColor, VideoDisplay::kEgaColour);
      break;
  }
}

}  // namespace

std::uint8_t VideoSystemIndex(std::string_view class_text) {
  static constexpr std::string_view kNames[] = {"MDA", "CGA", "EGA", "MCGA", "VGA"};
  std::string text(class_text.substr(0, 8));
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    // The position in kNames plus one is the result, so the order of the names is fixed: "vga"
    // becomes "VGA" and gives 5.
    if (text == kNames[i]) return std::uint8_t(i + 1);
  }
  return 0;
}

std::string_view VideoClassName(VideoAdapter adapter) {
  switch (adapter) {
    case kMda:
    case kHercules:
    case kHerculesPlus:
    case kHerculesInColor:
      return "MDA";
    case kCga:
      return "CGA";
    case kEga:
      return "EGA";
    case kMcga:
      return "MCGA";
    case kVga:
      return "VGA";
    case kNone:
      break;
  }
  return "(unknown)";
}

std::string_view VideoAdapterText(VideoAdapter adapter) {
  switch (adapter) {
    case kHercules:
      return "Hercules Graphics Card";
    case kHerculesPlus:
      return "Hercules Graphics Card Plus+";
    case kHerculesInColor:
      return "Hercules InColor Card";
    default:
      return VideoClassName(adapter);
  }
}

AdapterSlot DisplayCombination(std::uint8_t code) {
  // Codes from 13 up, FFh included, give an empty slot instead of reading past the table.
  return code < kDisplayCombinations.size() ? kDisplayCombinations[code] : AdapterSlot{};
}

VideoDisplay EgaSwitchDisplay(std::uint8_t switch_setting) {
  // The mask keeps the index between 0 and 7 for any byte. Setting 9 gives 4, an EGA colour
  // display.
  return kEgaDisplays[(switch_setting >> 1) & 0x07];
}

void ChooseActiveAdapter(Platform& platform, VideoConfig& config) {
  auto is_ps2_class = [](VideoAdapter adapter) { return adapter == kMcga || adapter == kVga; };
  // A single adapter leaves nothing to swap, and with an MCGA or VGA in either slot the present
  // order is kept.
  if (config.secondary.adapter == kNone || is_ps2_class(config.primary.adapter) ||
      is_ps2_class(config.secondary.adapter)) {
    return;
  }
  Registers registers;
  registers.ax = 0x0F00;
  platform.Interrupt(0x10, registers);
  // The mask makes mode 0Fh, the EGA's monochrome graphics mode, count as monochrome along with
  // mode 7.
  const bool monochrome_mode = (registers.al() & 0x07) == 0x07;
  const bool primary_monochrome = config.primary.display == VideoDisplay::kMdaMonochrome;
  // With a colour EGA as primary, an MDA as secondary and mode 7 active, the two flags differ and
  // the MDA moves to the front.
  if (monochrome_mode != primary_monochrome) std::swap(config.primary, config.secondary);
}

VideoConfig DetectVideoConfig(Platform& platform) {
  Detection detection;
  ProbePs2Bios(platform, detection);
  if (detection.probe_ega) ProbeEga(platform, detection);
  if (detection.probe_cga) ProbeCga(platform, detection);
  if (detection.probe_mono) ProbeMono(platform, detection);
  ChooseActiveAdapter(platform, detection.config);
  VideoConfig& config = detection.config;
  // The texts must be made after the choice above, because a swap changes which adapter they
  // describe.
  config.primary_class = std::string(VideoClassName(config.primary.adapter));
  config.primary_adapter_text = std::string(VideoAdapterText(config.primary.adapter));
  return config;
}

}  // namespace vx
