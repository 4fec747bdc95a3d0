// The keys that give the hardware fingerprinting probes: the BIOS's vendor functions and
// Micro Channel adapters ([bios]), and a card's SVGA chipset, VESA BIOS, status bits and
// fixed ports ([video], [video2]).
#include <algorithm>
#include <sstream>

#include "base/text.h"
#include "pc/profile/profile_keys.h"

namespace vx::pc::loader {
namespace {

// Splits a ten-character name by position: int10_6f07 gives vector 10h and AX 6F07h. Anything else
// returns nothing, so the caller goes on to try it as another key rather than reporting a bad
// number.
std::optional<std::pair<std::uint8_t, std::uint16_t>> VendorCallKey(std::string_view name) {
  // int10_6f07: the vector, then AX.
  if (name.size() != 10 || name.substr(0, 3) != "int" || name[5] != '_') return std::nullopt;
  // The added h makes ParseUnsigned read the digits as hexadecimal.
  auto vector = ParseUnsigned(std::string(name.substr(3, 2)) + "h", 0xFF);
  auto ax = ParseUnsigned(std::string(name.substr(6, 4)) + "h", 0xFFFF);
  if (!vector || !ax) return std::nullopt;
  return std::pair{std::uint8_t(*vector), std::uint16_t(*ax)};
}

// Lists the calls from the same table that ApplyVendorCall checks, spelled as VendorCallKey reads
// them, so the error message follows any change to the table.
std::string VendorCallNames() {
  std::string out;
  for (const VendorCallPlace& place : kVendorCallPlaces) {
    out += (out.empty() ? "" : ", ") + std::string("int") + Lower(FormatHex(place.vector, 2)) +
           "_" + Lower(FormatHex(place.ax, 4));
  }
  return out;
}

// Reads the registers a vendor call returns. The call is built in a local and appended only after
// every word has passed, so a refused line leaves vendor_calls as it was. Registers not named keep
// the defaults of VendorCall.
Outcome ApplyVendorCall(const Entry& entry, std::uint8_t vector, std::uint16_t ax,
                        BiosProfile& bios) {
  const bool offered = std::any_of(
      std::begin(kVendorCallPlaces), std::end(kVendorCallPlaces),
      [&](const VendorCallPlace& place) { return place.vector == vector && place.ax == ax; });
  if (!offered)
    return Fail(entry,
                "not a vendor function a profile can answer (known: " + VendorCallNames() + ")");
  VendorCall call;
  call.vector = vector;
  call.ax = ax;
  std::string reason;
  const auto text = ParseText(entry.value, reason);
  if (!text) return Fail(entry, reason);
  std::istringstream words(*text);
  std::string word;
  bool any = false;
  while (words >> word) {
    const auto equals = word.find('=');
    // A word without = gets an empty name, which matches no register and so ends in the general
    // refusal below.
    const std::string name = Lower(word.substr(0, equals == std::string::npos ? 0 : equals));
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    static constexpr std::string_view kNames[] = {"ax", "bx", "cx", "dx"};
    const auto* at = std::find(std::begin(kNames), std::end(kNames), name);
    if (name == "cf") {
      auto flag = ParseUnsigned(value, 1);
      if (!flag) return Fail(entry, "CF must be 0 or 1");
      call.carry = *flag == 1;
    } else if (at != std::end(kNames)) {
      auto number = ParseUnsigned(value, 0xFFFF);
      if (!number) return Fail(entry, "\"" + word + "\" is not a register value up to FFFFh");
      // The position in kNames is the index into registers, so both must keep the order AX, BX,
      // CX, DX: BX=4850h puts 4850h in registers[1]. A register written twice keeps the last
      // value.
      call.registers[std::size_t(at - std::begin(kNames))] = std::uint16_t(*number);
    } else {
      return Fail(entry,
                  "write the registers returned, like BX=4850h CX=0101h (AX, BX, CX, "
                  "DX and CF=0 or 1)");
    }
    any = true;
  }
  // An empty value runs no loop step and would otherwise add a call that holds nothing but
  // defaults.
  if (!any) return Fail(entry, "write the registers returned, like BX=4850h");
  bios.vendor_calls.push_back(call);
  return std::nullopt;
}

// pos_slot_3 = 8FDBh 0Ch [00h 00h 00h]: the adapter ID, then POS bytes 2 to 5.
Outcome ApplyPosSlot(const Entry& entry, std::uint8_t slot, BiosProfile& bios) {
  std::istringstream words(entry.value);
  std::string word;
  PosAdapter adapter;
  adapter.slot = slot;
  int count = 0;
  while (words >> word) {
    // The first word is the 16-bit adapter ID and the others are bytes, so the limit depends on
    // count. In 8FDBh 0Ch the ID is 8FDBh and 0Ch goes to pos[0]; a sixth word is refused before
    // it could reach pos[4].
    auto value = ParseUnsigned(word, count == 0 ? 0xFFFF : 0xFF);
    if (!value || count > 4) {
      return Fail(entry, "write the adapter ID and up to four POS bytes, like 8FDBh 0Ch");
    }
    if (count == 0) {
      adapter.id = std::uint16_t(*value);
    } else {
      adapter.pos[std::size_t(count - 1)] = std::uint8_t(*value);
    }
    ++count;
  }
  if (count == 0) return Fail(entry, "write the adapter ID and up to four POS bytes");
  bios.pos_adapters.push_back(adapter);
  return std::nullopt;
}

// chipset_sr0b, chipset_gr0c, chipset_cr1f, chipset_port3cd, chipset_3de_0d.
std::optional<RegisterAddress> ChipsetRegisterKey(std::string_view name) {
  // The prefix test comes first because substr(8) throws on a shorter name. A key that fits none
  // of the forms below returns nothing and is left to the caller.
  if (name.substr(0, 8) != "chipset_") return std::nullopt;
  const std::string_view rest = name.substr(8);
  auto hex = [](std::string_view digits, std::uint64_t max) {
    return ParseUnsigned(std::string(digits) + "h", max);
  };
  if (rest.size() == 4 &&
      (rest.substr(0, 2) == "sr" || rest.substr(0, 2) == "gr" || rest.substr(0, 2) == "cr")) {
    auto index = hex(rest.substr(2), 0xFF);
    if (!index) return std::nullopt;
    const RegisterSpace space = rest[0] == 's'   ? RegisterSpace::kSequencer
                                : rest[0] == 'g' ? RegisterSpace::kGraphics
                                                 : RegisterSpace::kCrtc;
    return RegisterAddress{space, 0, std::uint8_t(*index)};
  }
  if (rest.size() >= 7 && rest.substr(0, 4) == "port") {
    auto port = hex(rest.substr(4), 0xFFFF);
    if (!port) return std::nullopt;
    return RegisterAddress{RegisterSpace::kPort, std::uint16_t(*port), 0};
  }
  const auto underscore = rest.find('_');
  // Exactly two digits must follow the underscore: chipset_3de_0d gives port 3DEh and index 0Dh.
  if (underscore != std::string_view::npos && rest.size() - underscore == 3) {
    auto port = hex(rest.substr(0, underscore), 0xFFFF);
    auto index = hex(rest.substr(underscore + 1), 0xFF);
    if (!port || !index) return std::nullopt;
    return RegisterAddress{RegisterSpace::kIndexedPort, std::uint16_t(*port), std::uint8_t(*index)};
  }
  return std::nullopt;
}

std::string FamilyNames() {
  std::string out;
  for (const ChipsetFamily& family : ChipsetFamilies()) {
    out += (out.empty() ? "" : ", ") + std::string(family.name);
  }
  return out;
}

Outcome ApplyChipset(const Entry& entry, VideoProfile& video) {
  // "et4000 s3-928" or "et4000+s3-928": one card carries one chip.
  std::string value = Lower(entry.value);
  std::replace_if(
      value.begin(), value.end(), [](char c) { return c == ',' || c == '+' || c == '/'; }, ' ');
  std::istringstream words(value);
  std::vector<std::string> names;
  for (std::string word; words >> word;) names.push_back(word);
  if (names.empty()) return Fail(entry, "name the chipset (known: " + FamilyNames() + ")");
  // Names are checked before they are counted, so a misspelt second name is reported as unknown
  // and not as a second family.
  for (const std::string& name : names) {
    if (!FindChipsetFamily(name)) {
      return Fail(entry, "unknown chipset \"" + name + "\" (known: " + FamilyNames() + ")");
    }
  }
  if (names.size() > 1) return Fail(entry, "two chipset families on one card");
  video.chipset = names.front();
  return std::nullopt;
}

}  // namespace

// Two levels of optional: nothing at all means the key is not handled here, while a filled outer
// value with an empty Outcome means it was applied. Returning std::nullopt for a handled key would
// make ApplyBios call it unknown.
std::optional<Outcome> ApplyBiosFingerprintKey(const Entry& entry, State& state) {
  auto& bios = state.profile.bios;
  if (auto call = VendorCallKey(entry.name)) {
    return ApplyVendorCall(entry, call->first, call->second, bios);
  }
  if (entry.name == "pos") return SetFlag(entry, bios.pos_registers);
  if (entry.name.size() == 10 && entry.name.substr(0, 9) == "pos_slot_") {
    const char digit = entry.name[9];
    if (digit < '1' || digit > '8') return Fail(entry, "slots are numbered 1 to 8");
    return ApplyPosSlot(entry, std::uint8_t(digit - '0'), bios);
  }
  if (entry.name == "xga_mode") return SetFlag(entry, bios.xga_mode);
  return std::nullopt;
}

// Keeps the same two-level result as ApplyBiosFingerprintKey, so a key that was applied returns
// Outcome{} and not std::nullopt.
std::optional<Outcome> ApplyVideoFingerprintKey(const Entry& entry, VideoState& state) {
  auto& video = state.video;
  if (entry.name == "chipset") return ApplyChipset(entry, video);
  if (auto address = ChipsetRegisterKey(entry.name)) {
    std::uint8_t value = 0;
    if (auto failure = SetNumber(entry, value, 0, 0xFF)) return failure;
    // Whether the chipset has this register is left to FinishVideoFingerprint, as the chipset key
    // may come later in the section.
    video.chipset_registers.push_back({*address, value});
    return Outcome{};
  }
  if (entry.name == "vesa") {
    if (EqualsIgnoringAsciiCase(entry.value, "none")) {
      video.vesa_version.reset();
      return Outcome{};
    }
    const auto dot = entry.value.find('.');
    auto major = ParseUnsigned(entry.value.substr(0, dot), 9);
    std::optional<std::uint64_t> minor;
    // The minor part must be one digit, so 1.2 passes while 1, 1. and 1.10 leave minor empty and
    // are refused.
    if (dot != std::string::npos && entry.value.size() - dot - 1 == 1) {
      minor = ParseUnsigned(entry.value.substr(dot + 1), 9);
    }
    if (!major || !minor || *major == 0) {
      return Fail(entry, "\"" + entry.value + "\" is not a VESA version like 1.2, or none");
    }
    // Major goes in the high byte and minor in the low one: 1.2 becomes 0102h.
    video.vesa_version = std::uint16_t(*major << 8 | *minor);
    return Outcome{};
  }
  if (entry.name == "status_high_bits") return SetNumber(entry, video.status_high_bits, 0, 15);
  if (auto port = TextOffset(entry.name, "port_")) {
    if (*port < 0x100 || (*port >= 0x3B0 && *port <= 0x3DF)) {
      return Fail(entry, "the port belongs to the board or the standard adapters");
    }
    std::uint8_t value = 0;
    if (auto failure = SetNumber(entry, value, 0, 0xFF)) return failure;
    video.fixed_ports.emplace_back(*port, value);
    return Outcome{};
  }
  return std::nullopt;
}

// Holds the checks that need the whole section, since the adapter and chipset keys can stand after
// the ones that depend on them. It reports the first failure and changes nothing.
Outcome FinishVideoFingerprint(VideoState& state) {
  const VideoProfile& video = state.video;
  auto line_of = [&](const std::string& key) {
    auto found = state.lines.find(key);
    return found == state.lines.end() ? state.section_line : found->second;
  };
  if (!video.chipset.empty() && video.adapter != AdapterKind::kVga) {
    return Failure{line_of("chipset"), "chipset", "only a VGA carries an SVGA chipset"};
  }
  if (video.vesa_version && video.adapter != AdapterKind::kVga) {
    return Failure{line_of("vesa"), "vesa", "only a VGA has a VESA BIOS"};
  }
  if (video.status_high_bits != 0 && video.adapter != AdapterKind::kCga) {
    return Failure{line_of("status_high_bits"), "status_high_bits",
                   "only a CGA-class card has these status bits"};
  }
  const ChipsetFamily* family = video.chipset.empty() ? nullptr : FindChipsetFamily(video.chipset);
  // Parses the key names again because chipset_registers keeps no line numbers. The map is sorted
  // by key, so with several bad registers the first by name is reported, not the first in the
  // file.
  for (const auto& [name, line] : state.lines) {
    auto address = ChipsetRegisterKey(name);
    if (!address) continue;
    if (family == nullptr) return Failure{line, name, "no chipset is named for these registers"};
    if (!FamilyHasRegister(*family, *address)) {
      return Failure{line, name,
                     "the chipset " + std::string(family->name) + " has no such register"};
    }
  }
  return std::nullopt;
}

}  // namespace vx::pc::loader
