// The [video] and [video2] sections: each adapter, its display, memory and ROM texts, and what
// two adapters and the boot video mode must agree on.
#include <algorithm>

#include "pc/profile/profile_keys.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {

bool AtMonochromePorts(const VideoProfile& video) {
  return UsesMonochromePorts(video.adapter, video.display);
}

}  // namespace vx::pc

namespace vx::pc::loader {
namespace {

std::string AdapterChoices() {
  std::string out;
  for (const AdapterName& entry : AdapterNames()) {
    out += (out.empty() ? "" : ", ") + std::string(entry.name);
  }
  return out;
}

// Pairs each adapter with the displays it can drive. The PS/2 monitors go only with MCGA and VGA,
// and those two accept nothing else.
bool DisplayFits(AdapterKind adapter, Monitor display) {
  switch (adapter) {
    case AdapterKind::kMda:
    case AdapterKind::kHercules:
    case AdapterKind::kHerculesPlus:
      return display == Monitor::kMonochrome;
    case AdapterKind::kHerculesInColor:
      return display == Monitor::kEnhancedColour;
    case AdapterKind::kCga:
      return display == Monitor::kColour;
    case AdapterKind::kEga:
      return display == Monitor::kColour || display == Monitor::kEnhancedColour ||
             display == Monitor::kMonochrome;
    case AdapterKind::kMcga:
    case AdapterKind::kVga:
      return display == Monitor::kPs2Colour || display == Monitor::kPs2Monochrome;
  }
  return false;
}

// Completes one section after its last key. Defaults are filled in before the checks because they
// depend on the adapter, which may be named after the other keys. The result stays in the
// section's state, from which FinishVideo copies it into the profile; the first conflict ends the
// work.
Outcome FinishAdapter(VideoState& state, bool second, const std::string& section) {
  auto& video = state.video;
  // A key that was not given has no line of its own, so a problem with its default is reported at
  // the section's line.
  auto line_of = [&](const std::string& key) {
    auto found = state.lines.find(key);
    return found == state.lines.end() ? state.section_line : found->second;
  };
  if (second && !state.adapter_given) {
    return Failure{state.section_line, "adapter", "[" + section + "] must name its adapter"};
  }
  // The display must be settled before the EGA switches below, whose default is derived from it.
  if (!state.display_given) video.display = DefaultDisplay(video.adapter);
  if (!state.memory_given) video.memory_kb = DefaultVideoMemoryKb(video.adapter);
  if (!DisplayFits(video.adapter, video.display)) {
    return Failure{line_of(state.display_given ? "display" : "adapter"), "display",
                   "an adapter " + std::string(NameOf(video.adapter)) + " cannot drive a display " +
                       std::string(NameOf(video.display))};
  }
  if (!AcceptsMemoryKb(video.adapter, video.memory_kb)) {
    return Failure{line_of("memory_kb"), "memory_kb",
                   FormatDecimal(video.memory_kb) + " KB is not a memory size an adapter " +
                       std::string(NameOf(video.adapter)) + " has"};
  }
  if (video.adapter == AdapterKind::kEga) {
    if (!state.switches_given) video.ega_switches = DefaultEgaSwitches(video.display);
    // The switches tell an EGA which display is attached, so a given setting has to decode to the
    // same display as the display key.
    if (EgaSwitchDisplay(video.ega_switches) != video.display) {
      return Failure{line_of("ega_switches"), "ega_switches",
                     "switch setting " + FormatDecimal(video.ega_switches) +
                         " does not select the display " + std::string(NameOf(video.display))};
    }
  } else if (state.switches_given) {
    return Failure{line_of("ega_switches"), "ega_switches", "only an EGA has switches"};
  }
  const std::uint32_t rom_size = VideoRomSize(video.adapter);
  // Without a rom_text key, texts inherited from another adapter are dropped and those of this
  // adapter put in. A single given text is enough to leave out the built-in one.
  if (!state.texts_given) {
    video.rom_texts.clear();
    if (video.adapter == AdapterKind::kEga) {
      video.rom_texts = {{0x001E, "Enhanced Graphics Adapter BIOS (C) 1984"}};
    } else if (video.adapter == AdapterKind::kVga) {
      video.rom_texts = {{0x001E, "VGA Compatible BIOS Version 1.02 (C) 1988"}};
    }
  }
  for (const RomText& text : video.rom_texts) {
    // The lines are filed under the names of the keys, so the name is rebuilt from the offset:
    // 001Eh becomes rom_text_001e.
    const std::string key = "rom_text_" + Lower(FormatHex(text.offset, 4));
    // Tested inside the loop, so an adapter without a ROM is refused only when it has been given
    // texts.
    if (rom_size == 0) {
      return Failure{line_of(key), key, "this adapter has no video ROM"};
    }
    // A text may end exactly at the end of the ROM: at offset 7FF0h of a 32 KB ROM, 16 bytes fit
    // and 17 do not.
    if (text.offset < kVideoRomHeaderSize || text.offset + text.text.size() > rom_size) {
      return Failure{line_of(key), key,
                     "the text must lie between offset 0008h and the end of the " +
                         FormatDecimal(rom_size / 1024) + " KB video ROM"};
    }
  }
  return std::nullopt;
}

// Mode 7 is the monochrome text mode and needs an adapter at the monochrome ports; such an adapter
// has no other mode here. For the rest, modes 0 to 6 are common ground and each newer adapter adds
// its own, while 08h to 0Ch fit none.
bool ModeFits(const VideoProfile& video, std::uint8_t mode) {
  if (mode == 7) return AtMonochromePorts(video) && video.adapter != AdapterKind::kCga;
  if (AtMonochromePorts(video)) return false;
  switch (video.adapter) {
    case AdapterKind::kCga:
      return mode <= 6;
    case AdapterKind::kEga:
      return mode <= 6 || (mode >= 0x0D && mode <= 0x10);
    case AdapterKind::kMcga:
      return mode <= 6 || mode == 0x11 || mode == 0x13;
    case AdapterKind::kVga:
      return mode <= 6 || (mode >= 0x0D && mode <= 0x13);
    default:
      return false;
  }
}

}  // namespace

// Stores one key of a section and notes that it was given. What the keys mean together is judged
// by FinishAdapter, so their order does not matter.
Outcome ApplyVideo(const Entry& entry, VideoState& state) {
  auto& video = state.video;
  // Recorded before the key is examined, so that FinishAdapter can later point at the line of a
  // value that was valid alone but does not suit the adapter.
  state.lines[entry.name] = entry.line;
  if (entry.name == "adapter") {
    auto value = ParseAdapterKind(entry.value);
    if (!value) {
      return Fail(entry,
                  "unknown adapter \"" + entry.value + "\" (known: " + AdapterChoices() + ")");
    }
    video.adapter = *value;
    state.adapter_given = true;
    return std::nullopt;
  }
  if (entry.name == "display") {
    auto value = ParseDisplay(entry.value);
    if (!value) {
      return Fail(entry, "unknown display \"" + entry.value +
                             "\" (known: " + Choices(MonitorNames()) + ")");
    }
    video.display = *value;
    state.display_given = true;
    return std::nullopt;
  }
  if (entry.name == "memory_kb") {
    // A given size, unlike the default, has to pass AcceptsMemoryKb in FinishAdapter as written;
    // the range here is only the outer limit.
    state.memory_given = true;
    return SetNumber(entry, video.memory_kb, 1, 4096);
  }
  if (entry.name == "ega_switches") {
    state.switches_given = true;
    return SetNumber(entry, video.ega_switches, 0, 15);
  }
  if (entry.name == "wait_states") return SetNumber(entry, video.wait_states, 0, 15);
  // Each such key adds a text, so one ROM can carry several at different offsets. The bounds are
  // checked in FinishAdapter, once the adapter and its ROM size are known.
  if (auto offset = TextOffset(entry.name, "rom_text_")) {
    std::string reason;
    auto text = ParseText(entry.value, reason);
    if (!text) return Fail(entry, reason);
    if (text->empty()) return Fail(entry, "an empty ROM text");
    state.texts_given = true;
    video.rom_texts.push_back({*offset, *text});
    return std::nullopt;
  }
  // An empty result means that the key is not one of these either, and it falls through to the
  // unknown-key error.
  if (auto outcome = ApplyVideoFingerprintKey(entry, state)) return *outcome;
  return Fail(entry, "unknown key in [" + entry.section +
                         "] (texts are rom_text_XXXX with a hexadecimal offset)");
}

// Settles the adapters one by one, then checks them as a pair, and last the boot mode, which needs
// the finished list.
Outcome FinishVideo(State& state) {
  auto& profile = state.profile;
  // The first section may keep the default adapter; a second needs its own.
  if (state.video.empty()) {
    VideoState first;
    first.video = profile.video.front();
    first.adapter_given = true;
    first.display_given = true;
    first.memory_given = true;
    state.video.push_back(first);
  }
  profile.video.clear();
  for (std::size_t i = 0; i < state.video.size(); ++i) {
    const std::string section = i == 0 ? "video" : "video2";
    if (auto failure = FinishAdapter(state.video[i], i == 1, section)) return failure;
    if (auto failure = FinishVideoFingerprint(state.video[i])) return failure;
    profile.video.push_back(state.video[i].video);
  }
  if (profile.video.size() == 2) {
    const auto& first = profile.video[0];
    const auto& second = profile.video[1];
    // Two adapters can share a machine only when one sits at the monochrome ports and the other
    // does not, so a pair of monochrome ones is refused just like a pair of colour ones.
    if (AtMonochromePorts(first) == AtMonochromePorts(second)) {
      return Failure{state.video[1].section_line, "adapter",
                     "both adapters would answer at the same ports; one must be monochrome"};
    }
    const bool first_ps2 =
        first.adapter == AdapterKind::kVga || first.adapter == AdapterKind::kMcga;
    const bool second_ps2 =
        second.adapter == AdapterKind::kVga || second.adapter == AdapterKind::kMcga;
    if (VideoRomSize(first.adapter) > 0 && VideoRomSize(second.adapter) > 0) {
      return Failure{state.video[1].section_line, "adapter", "two adapters with a video ROM"};
    }
    // Catches the pairs that pass the ROM test because at least one of the two reports no video
    // ROM.
    if (first_ps2 && second_ps2) {
      return Failure{state.video[1].section_line, "adapter", "two VGA-class adapters"};
    }
  }
  // The first section decides the default: mode 7 when its adapter sits at the monochrome ports,
  // otherwise the colour text mode 3.
  if (!state.mode_given) {
    profile.boot_video_mode = AtMonochromePorts(profile.video.front()) ? 7 : 3;
  }
  // One fitting adapter is enough, and it need not be the first: a given mode 7 is accepted when
  // only the second adapter is the monochrome one. The default chosen above is checked in the same
  // way.
  const bool mode_ok =
      std::any_of(profile.video.begin(), profile.video.end(),
                  [&](const VideoProfile& v) { return ModeFits(v, profile.boot_video_mode); });
  if (!mode_ok) {
    return Failure{
        LineOf(state, "machine.video_mode"), "video_mode",
        "no adapter of this machine has mode " + FormatHex(profile.boot_video_mode, 2) + "h"};
  }
  return std::nullopt;
}

}  // namespace vx::pc::loader
