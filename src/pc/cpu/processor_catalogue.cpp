/*
 * Joins the two model tables into one compile-time catalogue, adds each model's clock, and answers
 * lookups and CPUID queries from it. A Processor value is used directly as an index, so the
 * tables, the clock list and the enum have to keep one common order, which static assertions check
 * as far as ids and sizes go. AnswerCpuid needs only the CpuidInfo passed to it, and packs strings
 * into registers through Text.
 */
#include "pc/cpu/processor_catalogue.h"

#include "base/text.h"

#include "pc/cpu/models_586_on.h"
#include "pc/cpu/models_to_486.h"

namespace vx::pc {

namespace {

constexpr std::size_t kModelCount = models::kModelsTo486.size() + models::kModels586On.size();

// The fastest clock of each model in MHz, in the enum's order.
constexpr std::uint16_t kFastestMhz[] = {
    10,  10,  8,   10,   25,  25,  16,  16,  25,   40,   40,  50,  120, 233,  // 8088 .. Pentium
    40,  40,  25,  20,   25,  40,  40,  33,  120,                             // Am386SX .. Nx586
    33,  66,  100, 66,   33,  66,  100, 40,  40,   80,   120, 160, 40,  40,   // i486SL .. U5SD
    50,  40,  40,  40,   80,  133, 150, 180, 300,  233,  350, 533,            // U486SX2 .. III
    66,  66,  233, 83,   200, 450, 533, 600, 1133, 2000, 800, 100, 133, 133,  // P5 .. K5-PR166
    300, 550, 450, 1000, 240, 240, 266, 266,                                  // K6 .. mP6
};

constexpr std::array<ProcessorModel, kModelCount> Joined() {
  std::array<ProcessorModel, kModelCount> all{};
  std::size_t next = 0;
  for (const ProcessorModel& model : models::kModelsTo486) all[next++] = model;
  for (const ProcessorModel& model : models::kModels586On) all[next++] = model;
  // Clocks are matched by position alone, so a new model needs its entry at the same place in
  // kFastestMhz.
  for (std::size_t i = 0; i < kModelCount; ++i) all[i].fastest_mhz = kFastestMhz[i];
  return all;
}
// Catches a clock list that is too long, which Joined would otherwise ignore.
static_assert(std::size(kFastestMhz) == kModelCount);

constexpr std::array<ProcessorModel, kModelCount> kCatalogue = Joined();

constexpr bool CatalogueInEnumOrder() {
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    if (static_cast<std::size_t>(kCatalogue[i].id) != i) return false;
  }
  // The loop alone would accept a catalogue cut short at the end, so the last id is checked too; a
  // model added after this one must replace it here.
  return kCatalogue.back().id == Processor::kRiseMP6;
}
static_assert(CatalogueInEnumOrder());

// Packs up to four characters, the first in the lowest byte: "Genu" becomes 756E6547h. Positions
// past the end of the text give zero bytes.
std::uint32_t Text(std::string_view text, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && at + i < text.size(); ++i) {
    value |= std::uint32_t(std::uint8_t(text[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::span<const ProcessorModel> ProcessorCatalogue() { return kCatalogue; }

// Does no range check: the argument must be one of the enumerators.
const ProcessorModel& ModelOf(Processor processor) {
  return kCatalogue[static_cast<std::size_t>(processor)];
}

std::string_view NameOf(Processor processor) { return ModelOf(processor).name; }

// Returns nullopt when no name matches.
std::optional<Processor> ProcessorByName(std::string_view name) {
  for (const auto& model : kCatalogue) {
    if (EqualsIgnoringAsciiCase(model.name, name)) return model.id;
  }
  return std::nullopt;
}

// A level that no branch accepts returns four zero registers. Level 0 is answered whatever
// max_level says.
CpuidAnswer AnswerCpuid(const CpuidInfo& info, std::uint32_t level) {
  CpuidAnswer answer;
  if (level == 0) {
    answer.eax = info.level0_signature ? info.signature : info.max_level;
    // The vendor text runs through EBX, EDX, ECX, in that order.
    answer.ebx = Text(info.vendor, 0);
    answer.edx = Text(info.vendor, 4);
    answer.ecx = Text(info.vendor, 8);
  } else if (level == 1 && info.max_level >= 1) {
    answer = {info.signature, info.brand_ebx, 0, info.features_edx};
  } else if (level == 2 && info.max_level >= 2) {
    const auto& d = info.cache_descriptors;
    answer = {d[0], d[1], d[2], d[3]};
  } else if (level == 3 && info.max_level >= 3) {
    answer.ecx = std::uint32_t(info.serial_low);
    answer.edx = std::uint32_t(info.serial_low >> 32);
  } else if (level == 0xC0000000 && info.centaur_level) {
    // This level is also above 80000000h, so it is tested before the extended range.
    answer.eax = 0xC0000000;
  } else if (level >= 0x80000000 && level <= info.max_extended) {
    switch (level) {
      case 0x80000000:
        answer.eax = info.max_extended;
        // For this vendor text EBX, ECX and EDX stay zero.
        if (info.vendor != "GenuineIntel") {
          answer.ebx = Text(info.vendor, 0);
          answer.edx = Text(info.vendor, 4);
          answer.ecx = Text(info.vendor, 8);
        }
        break;
      case 0x80000001:
        answer.eax = info.extended_signature;
        answer.edx = info.extended_features;
        break;
      case 0x80000002:
      case 0x80000003:
      case 0x80000004: {
        // Each level returns 16 characters: 80000003h starts at 16 and covers 16 to 31. A shorter
        // brand string is filled out with zeros.
        const std::size_t at = (level - 0x80000002) * 16;
        answer = {Text(info.brand_string, at), Text(info.brand_string, at + 4),
                  Text(info.brand_string, at + 8), Text(info.brand_string, at + 12)};
        break;
      }
      case 0x80000005:
        answer.ecx = info.l1_data;
        answer.edx = info.l1_code;
        break;
      default:
        answer.ecx = info.l2;
        break;
    }
  }
  return answer;
}

}  // namespace vx::pc
