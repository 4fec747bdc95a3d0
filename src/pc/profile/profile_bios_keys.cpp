// The [bios] section: the system ROM's date, model bytes, texts and the functions it offers.
#include <array>
#include <sstream>

#include "base/text.h"
#include "pc/profile/profile_keys.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc::loader {

// Applies one [bios] key at once and returns a Failure only when the value is refused. Checks that
// depend on other keys wait for FinishBios, because sections and keys may come in any order.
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
      // A sixth word is refused before it could be written past the array. Bytes left out stay
      // zero, so 70h alone gives 70h 0 0 0 0.
      if (!value || count == features.size()) {
        return Fail(entry, "write up to five feature bytes, like 70h 00h 00h 00h 00h");
      }
      features[count++] = std::uint8_t(*value);
    }
    bios.features = features;
    return std::nullopt;
  }
  if (entry.name == "entry") return SetNumber(entry, bios.entry_offset, 0xE000, 0xFFE0);
  if (entry.name == "pci_host_bridge") {
    if (EqualsIgnoringAsciiCase(entry.value, "none")) {
      bios.pci_host_bridge.reset();
      return std::nullopt;
    }
    const auto bridge = HostBridgeByName(entry.value);
    if (!bridge) {
      return Fail(entry, "unknown host bridge \"" + entry.value +
                             "\" (known: " + HostBridgeChoices() + ", none)");
    }
    bios.pci_host_bridge = *bridge;
    return std::nullopt;
  }
  if (entry.name == "cpu_identification") {
    // The value yes only sets this flag, since [processor] may still follow; FinishBios then looks
    // up the signature. The value none or a number leaves it false, so FinishBios keeps what was
    // set here.
    state.cpu_identification_from_model = false;
    if (EqualsIgnoringAsciiCase(entry.value, "none")) {
      bios.cpu_identification.reset();
      return std::nullopt;
    }
    if (EqualsIgnoringAsciiCase(entry.value, "yes")) {
      state.cpu_identification_from_model = true;  // the processor's reset signature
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
    // The sum is taken in a type wider than 16 bits so that it cannot wrap; a text that ends
    // exactly at kBiosRomSize still fits.
    if (std::uint32_t{*offset} + text->size() > kBiosRomSize) {
      return Fail(entry, "the text runs past the end of segment F000h");
    }
    // The first text_ key drops the texts the profile started with, and later ones add to the
    // list, so a file that gives one text must give all it wants.
    if (!state.bios_texts_given) bios.texts.clear();
    state.bios_texts_given = true;
    bios.texts.push_back({*offset, *text});
    return std::nullopt;
  }
  // An empty outer optional means the key is not one of those, and only then is it unknown; a
  // filled one carries the result, which may itself be success.
  if (auto outcome = ApplyBiosFingerprintKey(entry, state)) return *outcome;
  return Fail(entry, "unknown key in [bios] (texts are text_XXXX with a hexadecimal offset)");
}

Outcome FinishBios(State& state) {
  if (state.cpu_identification_from_model) {
    state.profile.bios.cpu_identification = ModelOf(state.profile.processor.model).reset_signature;
  }
  // ROM texts: inside the free parts of F000h and apart from each other.
  const auto& bios = state.profile.bios;
  for (std::size_t i = 0; i < bios.texts.size(); ++i) {
    const RomText& text = bios.texts[i];
    const std::string key = "text_" + Lower(FormatHex(text.offset, 4));
    const int line = LineOf(state, "bios." + key);
    if (auto what = RomOverlap(bios, text.offset, std::uint32_t(text.text.size()))) {
      return Failure{line, key, "the text would cover " + *what};
    }
    for (std::size_t j = 0; j < i; ++j) {
      const RomText& other = bios.texts[j];
      // Half-open ranges: 10 bytes at E000h end before E00Ah, so a text at E00Ah passes and one at
      // E009h fails. Each pair is compared once, and the later text gets the blame.
      if (text.offset < other.offset + other.text.size() &&
          other.offset < text.offset + text.text.size()) {
        return Failure{line, key,
                       "the text overlaps the one at " + FormatHex(other.offset, 4) + "h"};
      }
    }
  }
  // The entry code is measured against a default BiosProfile, not the one being built, and the
  // default entry offset is exempt from the check.
  if (auto what = RomOverlap(BiosProfile{}, bios.entry_offset, kEntryCodeSize);
      what && bios.entry_offset != BiosProfile::kDefaultEntry) {
    return Failure{LineOf(state, "bios.entry"), "entry", "the entry code would cover " + *what};
  }
  return std::nullopt;
}

}  // namespace vx::pc::loader
