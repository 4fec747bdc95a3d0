#include "pc/profile/profile_loader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/numbers.h"
#include "base/text.h"
#include "pc/profile/profile_names.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {

std::string ProfileError::Message() const {
  if (file.empty()) return reason;
  std::string message = file;
  if (line > 0) message += ", line " + FormatDecimal(line);
  if (!key.empty()) message += ", key " + key;
  return message + ": " + reason;
}

namespace {

struct Entry {
  int line = 0;
  std::string section;  // lower case
  std::string key;      // as written
  std::string name;     // the key in lower case
  std::string value;    // trimmed
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& byte : lower) byte = LowerAscii(byte);
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// Decimal, or hexadecimal written 0x.. or ..h.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && LowerAscii(text[1]) == 'x') {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && LowerAscii(text.back()) == 'h') {
    base = 16;
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    auto digit = HexDigit(c);
    if (!digit || *digit >= base) return std::nullopt;
    value = value * std::uint64_t(base) + std::uint64_t(*digit);
    if (value > max) return std::nullopt;
  }
  return value;
}

std::optional<bool> ParseBool(std::string_view text) {
  const std::string lower = Lower(text);
  if (lower == "yes" || lower == "true" || lower == "on" || lower == "1") return true;
  if (lower == "no" || lower == "false" || lower == "off" || lower == "0") return false;
  return std::nullopt;
}

// "4772727", "4772727 Hz", "4.77 MHz", "8MHz", "33.3 MHz", "750 kHz".
std::optional<std::uint64_t> ParseClock(std::string_view text) {
  std::size_t digits_end = 0;
  while (digits_end < text.size() &&
         ((text[digits_end] >= '0' && text[digits_end] <= '9') || text[digits_end] == '.')) {
    ++digits_end;
  }
  const std::string_view number = text.substr(0, digits_end);
  const std::string unit = Lower(Trim(text.substr(digits_end)));
  std::uint64_t scale = 1;
  if (unit == "mhz") {
    scale = 1000000;
  } else if (unit == "khz") {
    scale = 1000;
  } else if (!unit.empty() && unit != "hz") {
    return std::nullopt;
  }
  const auto dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : number.substr(dot + 1);
  if (whole.empty() || fraction.find('.') != std::string_view::npos) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  auto whole_value = ParseUnsigned(whole, 10'000'000'000ULL);
  if (!whole_value || whole.back() == 'h' || LowerAscii(whole.back()) == 'h') return std::nullopt;
  std::uint64_t value = *whole_value * scale;
  std::uint64_t place = scale;
  for (char c : fraction) {
    place /= 10;
    if (place == 0) {
      if (c != '0') return std::nullopt;  // finer than a hertz
      continue;
    }
    value += std::uint64_t(c - '0') * place;
  }
  return value;
}

// A text value: optional double quotes keep outer blanks; \xNN gives any byte, \\ a backslash.
std::optional<std::string> ParseText(std::string_view text, std::string& reason) {
  if (!text.empty() && text.front() == '"') {
    // A lost closing quote would otherwise put the opening one into the ROM.
    if (text.size() < 2 || text.back() != '"') {
      reason = "the closing double quote is missing";
      return std::nullopt;
    }
    text = text.substr(1, text.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    if (i + 3 < text.size() + 0 && LowerAscii(text[i + 1]) == 'x') {
      auto high = HexDigit(text[i + 2]);
      auto low = HexDigit(text[i + 3]);
      if (high && low) {
        out += char(*high * 16 + *low);
        i += 3;
        continue;
      }
    }
    reason = "a backslash must start \\xNN or \\\\";
    return std::nullopt;
  }
  if (out.size() > kMaxText) {
    reason = "longer than " + FormatDecimal(kMaxText) + " bytes";
    return std::nullopt;
  }
  return out;
}

struct VideoState {
  VideoProfile video;
  bool adapter_given = false;
  bool display_given = false;
  bool memory_given = false;
  bool switches_given = false;
  bool texts_given = false;
  int section_line = 0;
  std::map<std::string, int> lines;  // key -> line, for the cross checks
};

struct State {
  MachineProfile profile = DefaultProfile();
  bool bios_texts_given = false;
  bool mode_given = false;
  bool coprocessor_given = false;
  bool environment_given = false;
  std::optional<std::string> dos_os;  // [dos] os, added to the environment at the end
  std::map<std::string, int> lines;   // "section.key" -> line
  std::vector<VideoState> video;      // [video] and [video2]
};

struct Failure {
  int line = 0;
  std::string key;
  std::string reason;
};

using Outcome = std::optional<Failure>;

Outcome Fail(const Entry& entry, std::string reason) {
  return Failure{entry.line, entry.key, std::move(reason)};
}

std::optional<std::uint16_t> TextOffset(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.size() != 4) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    auto digit = HexDigit(c);
    if (!digit) return std::nullopt;
    value = value * 16 + std::uint32_t(*digit);
  }
  return std::uint16_t(value);
}

template <typename T>
Outcome SetNumber(const Entry& entry, T& field, std::uint64_t min, std::uint64_t max) {
  auto value = ParseUnsigned(entry.value, UINT32_MAX);
  if (!value || *value < min || *value > max) {
    return Fail(entry, "\"" + entry.value + "\" is not a number from " + FormatDecimal(min) +
                           " to " + FormatDecimal(std::int64_t(max)));
  }
  field = T(*value);
  return std::nullopt;
}

Outcome SetFlag(const Entry& entry, bool& field) {
  auto value = ParseBool(entry.value);
  if (!value) return Fail(entry, "\"" + entry.value + "\" is not yes or no");
  field = *value;
  return std::nullopt;
}

template <typename Enum>
std::string Choices(std::span<const NamedValue<Enum>> table) {
  std::string out;
  for (const auto& entry : table) out += (out.empty() ? "" : ", ") + std::string(entry.name);
  return out;
}

std::string AdapterChoices() {
  std::string out;
  for (const AdapterName& entry : AdapterNames()) {
    out += (out.empty() ? "" : ", ") + std::string(entry.name);
  }
  return out;
}

Outcome ApplyMachine(const Entry& entry, State& state) {
  if (entry.name == "name") {
    std::string reason;
    auto text = ParseText(entry.value, reason);
    if (!text) return Fail(entry, reason);
    if (text->empty() || text->size() > kMaxNameLength) {
      return Fail(entry, "the name must have 1 to " + FormatDecimal(kMaxNameLength) + " bytes");
    }
    state.profile.name = *text;
    return std::nullopt;
  }
  if (entry.name == "video_mode") {
    state.mode_given = true;
    return SetNumber(entry, state.profile.boot_video_mode, 0, 0x13);
  }
  return Fail(entry, "unknown key in [machine]");
}

Outcome ApplyProcessor(const Entry& entry, State& state) {
  auto& cpu = state.profile.processor;
  if (entry.name == "model") {
    auto model = ProcessorByName(entry.value);
    if (!model) {
      std::string names;
      for (const ProcessorModel& known : ProcessorCatalogue()) {
        names += (names.empty() ? "" : ", ") + std::string(known.name);
      }
      return Fail(entry, "unknown processor \"" + entry.value + "\" (known: " + names + ")");
    }
    cpu.model = *model;
    return std::nullopt;
  }
  if (entry.name == "clock") {
    auto hz = ParseClock(entry.value);
    if (!hz || *hz < 1'000'000 || *hz > 1'000'000'000) {
      return Fail(entry,
                  "\"" + entry.value +
                      "\" is not a clock from 1 MHz to 1000 MHz (write 4772727 or 4.77 MHz)");
    }
    cpu.clock_hz = *hz;
    return std::nullopt;
  }
  if (entry.name == "coprocessor") {
    auto value = ParseCoprocessor(entry.value);
    if (!value) {
      return Fail(entry, "unknown coprocessor \"" + entry.value +
                             "\" (known: " + Choices(CoprocessorNames()) + ")");
    }
    cpu.coprocessor = *value;
    state.coprocessor_given = true;
    return std::nullopt;
  }
  if (entry.name == "virtual_8086") return SetFlag(entry, cpu.virtual_8086);
  return Fail(entry, "unknown key in [processor]");
}

Outcome ApplyMemory(const Entry& entry, State& state) {
  auto& memory = state.profile.memory;
  if (entry.name == "conventional_kb") return SetNumber(entry, memory.conventional_kb, 128, 640);
  if (entry.name == "extended_kb") return SetNumber(entry, memory.extended_kb, 0, 64512);
  if (entry.name == "ram_wait_states") return SetNumber(entry, memory.ram_wait_states, 0, 15);
  if (entry.name == "rom_wait_states") return SetNumber(entry, memory.rom_wait_states, 0, 15);
  if (entry.name == "refresh_per_mille") {
    return SetNumber(entry, memory.refresh_per_mille, 0, 500);
  }
  return Fail(entry, "unknown key in [memory]");
}

Outcome ApplyBios(const Entry& entry, State& state) {
  auto& bios = state.profile.bios;
  if (entry.name == "date") {
    std::string reason;
    auto text = ParseText(entry.value, reason);
    if (!text) return Fail(entry, reason);
    if (text->size() != BiosProfile::kDateLength) {
      return Fail(entry, "the date text must have exactly 8 bytes, like 01/10/86");
    }
    bios.date_text = *text;
    return std::nullopt;
  }
  if (entry.name == "model") return SetNumber(entry, bios.model, 0, 0xFF);
  if (entry.name == "submodel") return SetNumber(entry, bios.submodel, 0, 0xFF);
  if (entry.name == "revision") return SetNumber(entry, bios.revision, 0, 0xFF);
  if (entry.name == "configuration_table") return SetFlag(entry, bios.configuration_table);
  if (entry.name == "features") {
    std::istringstream words(entry.value);
    std::string word;
    std::size_t count = 0;
    std::array<std::uint8_t, 5> features = {};
    while (words >> word) {
      auto value = ParseUnsigned(word, 0xFF);
      if (!value || count == features.size()) {
        return Fail(entry, "write up to five feature bytes, like 70h 00h 00h 00h 00h");
      }
      features[count++] = std::uint8_t(*value);
    }
    bios.features = features;
    return std::nullopt;
  }
  if (entry.name == "entry") return SetNumber(entry, bios.entry_offset, 0xE000, 0xFFE0);
  if (entry.name == "cpu_identification") {
    if (EqualsIgnoringAsciiCase(entry.value, "none")) {
      bios.cpu_identification.reset();
      return std::nullopt;
    }
    std::uint16_t cx = 0;
    if (auto failure = SetNumber(entry, cx, 0, 0xFFFF)) return failure;
    bios.cpu_identification = cx;
    return std::nullopt;
  }
  if (auto offset = TextOffset(entry.name, "text_")) {
    std::string reason;
    auto text = ParseText(entry.value, reason);
    if (!text) return Fail(entry, reason);
    if (text->empty()) return Fail(entry, "an empty ROM text");
    if (std::uint32_t{*offset} + text->size() > kBiosRomSize) {
      return Fail(entry, "the text runs past the end of segment F000h");
    }
    if (!state.bios_texts_given) bios.texts.clear();
    state.bios_texts_given = true;
    bios.texts.push_back({*offset, *text});
    return std::nullopt;
  }
  return Fail(entry, "unknown key in [bios] (texts are text_XXXX with a hexadecimal offset)");
}

Outcome ApplyVideo(const Entry& entry, VideoState& state) {
  auto& video = state.video;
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
    state.memory_given = true;
    return SetNumber(entry, video.memory_kb, 1, 4096);
  }
  if (entry.name == "ega_switches") {
    state.switches_given = true;
    return SetNumber(entry, video.ega_switches, 0, 15);
  }
  if (entry.name == "wait_states") return SetNumber(entry, video.wait_states, 0, 15);
  if (auto offset = TextOffset(entry.name, "rom_text_")) {
    std::string reason;
    auto text = ParseText(entry.value, reason);
    if (!text) return Fail(entry, reason);
    if (text->empty()) return Fail(entry, "an empty ROM text");
    state.texts_given = true;
    video.rom_texts.push_back({*offset, *text});
    return std::nullopt;
  }
  return Fail(entry, "unknown key in [" + entry.section +
                         "] (texts are rom_text_XXXX with a hexadecimal offset)");
}

Outcome ApplyDos(const Entry& entry, State& state) {
  if (entry.name == "version") {
    const auto dot = entry.value.find('.');
    auto major = ParseUnsigned(entry.value.substr(0, dot), 9);
    std::optional<std::uint64_t> minor;
    if (dot != std::string::npos && entry.value.size() - dot - 1 == 2) {
      minor = ParseUnsigned(entry.value.substr(dot + 1), 99);
    }
    if (!major || *major < 2 || !minor) {
      return Fail(entry, "\"" + entry.value + "\" is not a DOS version like 3.30");
    }
    state.profile.dos.version_major = std::uint8_t(*major);
    state.profile.dos.version_minor = std::uint8_t(*minor);
    return std::nullopt;
  }
  if (entry.name == "os") {  // the OS variable, as a Windows NT console sets it
    std::string reason;
    auto text = ParseText(entry.value, reason);
    if (!text) return Fail(entry, reason);
    state.dos_os = *text;
    return std::nullopt;
  }
  return Fail(entry, "unknown key in [dos]");
}

Outcome ApplyEnvironment(const Entry& entry, State& state) {
  std::string reason;
  auto text = ParseText(entry.value, reason);
  if (!text) return Fail(entry, reason);
  auto& environment = state.profile.dos.environment;
  if (!state.environment_given) environment.clear();
  state.environment_given = true;
  environment.emplace_back(entry.key, *text);
  std::size_t total = 1;
  for (const auto& [name, value] : environment) total += name.size() + value.size() + 2;
  if (total > 32 * 1024) return Fail(entry, "the environment grows beyond 32 KB");
  return std::nullopt;
}

bool ModelIntegratesFpu(Processor model) {
  return model == Processor::k80486DX || model == Processor::kPentium;
}

int ModelGeneration(Processor model) {
  switch (ModelOf(model).family) {
    case CpuFamily::k8086:
    case CpuFamily::kNecV:
      return 0;
    case CpuFamily::k80186:
      return 1;
    case CpuFamily::k80286:
      return 2;
    case CpuFamily::k80386:
      return 3;
    case CpuFamily::k80486:
      return 4;
    case CpuFamily::kPentium:
      return 5;
  }
  return 0;
}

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

}  // namespace

bool AtMonochromePorts(const VideoProfile& video) {
  return UsesMonochromePorts(video.adapter, video.display);
}

namespace {

Outcome FinishVideo(VideoState& state, bool second, const std::string& section) {
  auto& video = state.video;
  auto line_of = [&](const std::string& key) {
    auto found = state.lines.find(key);
    return found == state.lines.end() ? state.section_line : found->second;
  };
  if (second && !state.adapter_given) {
    return Failure{state.section_line, "adapter", "[" + section + "] must name its adapter"};
  }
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
    if (EgaSwitchDisplay(video.ega_switches) != video.display) {
      return Failure{line_of("ega_switches"), "ega_switches",
                     "switch setting " + FormatDecimal(video.ega_switches) +
                         " does not select the display " + std::string(NameOf(video.display))};
    }
  } else if (state.switches_given) {
    return Failure{line_of("ega_switches"), "ega_switches", "only an EGA has switches"};
  }
  const std::uint32_t rom_size = VideoRomSize(video.adapter);
  if (!state.texts_given) {
    video.rom_texts.clear();
    if (video.adapter == AdapterKind::kEga) {
      video.rom_texts = {{0x001E, "Enhanced Graphics Adapter BIOS (C) 1984"}};
    } else if (video.adapter == AdapterKind::kVga) {
      video.rom_texts = {{0x001E, "VGA Compatible BIOS Version 1.02 (C) 1988"}};
    }
  }
  for (const RomText& text : video.rom_texts) {
    const std::string key = "rom_text_" + Lower(FormatHex(text.offset, 4));
    if (rom_size == 0) {
      return Failure{line_of(key), key, "this adapter has no video ROM"};
    }
    if (text.offset < kVideoRomHeaderSize || text.offset + text.text.size() > rom_size) {
      return Failure{line_of(key), key,
                     "the text must lie between offset 0008h and the end of the " +
                         FormatDecimal(rom_size / 1024) + " KB video ROM"};
    }
  }
  return std::nullopt;
}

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

Outcome Finish(State& state) {
  auto& profile = state.profile;
  auto line_of = [&](const std::string& key) {
    auto found = state.lines.find(key);
    return found == state.lines.end() ? 0 : found->second;
  };
  auto& cpu = profile.processor;
  const int generation = ModelGeneration(cpu.model);
  if (!state.coprocessor_given && ModelIntegratesFpu(cpu.model)) {
    cpu.coprocessor = Coprocessor::kIntegrated;
  }
  const bool fits = [&] {
    switch (cpu.coprocessor) {
      case Coprocessor::kNone:
        return !ModelIntegratesFpu(cpu.model);
      case Coprocessor::k8087:
        return generation <= 1;
      case Coprocessor::k80287:
        return generation == 2 || generation == 3;
      case Coprocessor::k80387:
        return generation == 3;
      case Coprocessor::kIntegrated:
        return ModelIntegratesFpu(cpu.model);
    }
    return false;
  }();
  if (!fits) {
    return Failure{line_of("processor.coprocessor"), "coprocessor",
                   "a " + std::string(NameOf(cpu.model)) + " cannot work with the coprocessor " +
                       std::string(NameOf(cpu.coprocessor))};
  }
  if (cpu.virtual_8086 && generation < 3) {
    return Failure{line_of("processor.virtual_8086"), "virtual_8086",
                   "a " + std::string(NameOf(cpu.model)) + " has no virtual-8086 mode"};
  }
  if (profile.memory.extended_kb > 0 && generation < 2) {
    return Failure{line_of("memory.extended_kb"), "extended_kb",
                   "a " + std::string(NameOf(cpu.model)) + " addresses no memory beyond 1 MB"};
  }
  // ROM texts: inside the free parts of F000h and apart from each other.
  const auto& bios = profile.bios;
  for (std::size_t i = 0; i < bios.texts.size(); ++i) {
    const RomText& text = bios.texts[i];
    const std::string key = "text_" + Lower(FormatHex(text.offset, 4));
    const int line = line_of("bios." + key);
    if (auto what = RomOverlap(bios, text.offset, std::uint32_t(text.text.size()))) {
      return Failure{line, key, "the text would cover " + *what};
    }
    for (std::size_t j = 0; j < i; ++j) {
      const RomText& other = bios.texts[j];
      if (text.offset < other.offset + other.text.size() &&
          other.offset < text.offset + text.text.size()) {
        return Failure{line, key,
                       "the text overlaps the one at " + FormatHex(other.offset, 4) + "h"};
      }
    }
  }
  if (auto what = RomOverlap(BiosProfile{}, bios.entry_offset, kEntryCodeSize);
      what && bios.entry_offset != BiosProfile::kDefaultEntry) {
    return Failure{line_of("bios.entry"), "entry", "the entry code would cover " + *what};
  }
  // Video: the first section may keep the default adapter; a second needs its own.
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
    if (auto failure = FinishVideo(state.video[i], i == 1, section)) return failure;
    profile.video.push_back(state.video[i].video);
  }
  if (profile.video.size() == 2) {
    const auto& first = profile.video[0];
    const auto& second = profile.video[1];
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
    if (first_ps2 && second_ps2) {
      return Failure{state.video[1].section_line, "adapter", "two VGA-class adapters"};
    }
  }
  if (state.dos_os) {
    auto& environment = profile.dos.environment;
    std::erase_if(environment, [](const auto& variable) { return variable.first == "OS"; });
    environment.emplace_back("OS", *state.dos_os);
  }
  if (!state.mode_given) {
    profile.boot_video_mode = AtMonochromePorts(profile.video.front()) ? 7 : 3;
  }
  const bool mode_ok =
      std::any_of(profile.video.begin(), profile.video.end(),
                  [&](const VideoProfile& v) { return ModeFits(v, profile.boot_video_mode); });
  if (!mode_ok) {
    return Failure{
        line_of("machine.video_mode"), "video_mode",
        "no adapter of this machine has mode " + FormatHex(profile.boot_video_mode, 2) + "h"};
  }
  return std::nullopt;
}

}  // namespace

ProfileResult ParseProfile(std::string_view text, std::string_view file_name) {
  ProfileResult result;
  result.error.file = std::string(file_name);
  auto refuse = [&](int line, std::string key, std::string reason) {
    result.profile.reset();
    result.error.line = line;
    result.error.key = std::move(key);
    result.error.reason = std::move(reason);
    return result;
  };
  if (text.size() > kMaxProfileBytes) {
    return refuse(0, "", "larger than " + FormatDecimal(kMaxProfileBytes / 1024) + " KB");
  }
  static const std::set<std::string> kSections = {"machine", "processor", "memory", "bios",
                                                  "video",   "video2",    "dos",    "environment"};
  // A byte-order mark from an editor that saved the file as UTF-8.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  State state;
  std::string section;
  std::set<std::string> sections_seen;
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.find('\0') != std::string_view::npos) {
      return refuse(line_number, "", "a zero byte in the line");
    }
    if (line.front() == '[') {
      if (line.back() != ']') return refuse(line_number, "", "a section line must end in ]");
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      if (!kSections.count(section)) {
        return refuse(line_number, "", "unknown section [" + section + "]");
      }
      if (!sections_seen.insert(section).second) {
        return refuse(line_number, "", "section [" + section + "] given twice");
      }
      if (section == "video" || section == "video2") {
        if (section == "video2" && !sections_seen.count("video")) {
          return refuse(line_number, "", "[video2] needs a [video] section before it");
        }
        VideoState video;
        video.section_line = line_number;
        if (section == "video") video.video = state.profile.video.front();
        state.video.push_back(video);
      }
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      return refuse(line_number, std::string(line.substr(0, 32)), "a line must read key=value");
    }
    Entry entry;
    entry.line = line_number;
    entry.section = section;
    entry.key = std::string(Trim(line.substr(0, equals)));
    entry.name = Lower(entry.key);
    entry.value = std::string(Trim(line.substr(equals + 1)));
    if (entry.key.empty()) return refuse(line_number, "", "a key is missing before =");
    if (section.empty()) {
      return refuse(line_number, entry.key, "the key stands before any [section]");
    }
    const std::string qualified = section + "." + entry.name;
    if (!state.lines.emplace(qualified, line_number).second) {
      return refuse(line_number, entry.key,
                    "given twice (first on line " + FormatDecimal(state.lines[qualified]) + ")");
    }
    Outcome outcome;
    if (section == "machine") {
      outcome = ApplyMachine(entry, state);
    } else if (section == "processor") {
      outcome = ApplyProcessor(entry, state);
    } else if (section == "memory") {
      outcome = ApplyMemory(entry, state);
    } else if (section == "bios") {
      outcome = ApplyBios(entry, state);
    } else if (section == "video" || section == "video2") {
      outcome = ApplyVideo(entry, state.video.back());
    } else if (section == "dos") {
      outcome = ApplyDos(entry, state);
    } else {
      outcome = ApplyEnvironment(entry, state);
    }
    if (outcome) return refuse(outcome->line, outcome->key, outcome->reason);
  }
  if (auto failure = Finish(state)) return refuse(failure->line, failure->key, failure->reason);
  result.profile = std::move(state.profile);
  return result;
}

ProfileResult LoadProfileFile(const std::filesystem::path& path) {
  std::error_code code;
  const std::string label = path.string();
  if (!std::filesystem::is_regular_file(path, code)) {
    ProfileResult result;
    result.error = {label, 0, "", "no such profile file"};
    return result;
  }
  const auto size = std::filesystem::file_size(path, code);
  if (code || size > kMaxProfileBytes) {
    ProfileResult result;
    result.error = {
        label, 0, "",
        code ? "cannot be read" : "larger than " + FormatDecimal(kMaxProfileBytes / 1024) + " KB"};
    return result;
  }
  std::ifstream file(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) {
    ProfileResult result;
    result.error = {label, 0, "", "cannot be read"};
    return result;
  }
  return ParseProfile(text, label);
}

std::vector<std::string> KnownProfileNames(std::span<const std::filesystem::path> folders) {
  std::set<std::string> names;
  for (const auto& folder : folders) {
    std::error_code code;
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end;
         it.increment(code)) {
      if (it->path().extension() == ".ini") names.insert(it->path().stem().string());
    }
  }
  return {names.begin(), names.end()};
}

ProfileLocation LocateProfile(std::string_view name_or_path,
                              std::span<const std::filesystem::path> folders) {
  ProfileLocation location;
  const bool is_path =
      name_or_path.find('/') != std::string_view::npos ||
      (name_or_path.size() > 4 && name_or_path.substr(name_or_path.size() - 4) == ".ini");
  if (is_path) {
    location.path = std::filesystem::path(name_or_path);
    return location;
  }
  const bool plain =
      !name_or_path.empty() && std::all_of(name_or_path.begin(), name_or_path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
      });
  if (plain) {
    for (const auto& folder : folders) {
      std::error_code code;
      auto candidate = folder / (std::string(name_or_path) + ".ini");
      if (std::filesystem::is_regular_file(candidate, code)) {
        location.path = candidate;
        return location;
      }
    }
  }
  std::string known;
  for (const auto& name : KnownProfileNames(folders)) known += (known.empty() ? "" : ", ") + name;
  location.error = "unknown machine profile \"" + std::string(name_or_path) +
                   "\"; known profiles: " + (known.empty() ? "(none found)" : known);
  return location;
}

ProfileResult SelectProfile(std::optional<std::string_view> selection,
                            std::span<const std::filesystem::path> folders) {
  if (!selection || selection->empty()) {
    ProfileResult result;
    result.profile = DefaultProfile();
    return result;
  }
  ProfileLocation location = LocateProfile(*selection, folders);
  if (!location.path) {
    ProfileResult result;
    result.error = {"", 0, "", location.error + " (VELOXTAR_MACHINE)"};
    return result;
  }
  return LoadProfileFile(*location.path);
}

}  // namespace vx::pc
