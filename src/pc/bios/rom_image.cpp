#include "pc/bios/rom_image.h"

#include <array>
#include <cstring>
#include <string_view>

#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

// FNV-1a, 64 bits.
std::uint64_t Hash(std::string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (char c : text) {
    hash ^= std::uint8_t(c);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed ? seed : 1) {}
  std::uint8_t Byte() { return std::uint8_t(Next() >> 24); }
  std::uint32_t Below(std::uint32_t bound) { return std::uint32_t((Next() >> 16) % bound); }

 private:
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::uint64_t state_;
};

// Instruction-shaped bytes, so the filler reads like the code of a real ROM.
void FillWithCode(std::vector<std::uint8_t>& rom, Random& random) {
  std::size_t at = 0;
  auto put = [&](std::uint8_t byte) {
    if (at < rom.size()) rom[at++] = byte;
  };
  while (at < rom.size()) {
    switch (random.Below(12)) {
      case 0:  // MOV reg, imm16
        put(std::uint8_t(0xB8 + random.Below(8)));
        put(random.Byte());
        put(random.Byte());
        break;
      case 1:  // MOV/ADD/XOR/CMP reg, reg
        put(std::array<std::uint8_t, 4>{0x8B, 0x03, 0x33, 0x3B}[random.Below(4)]);
        put(std::uint8_t(0xC0 + random.Below(64)));
        break;
      case 2:  // PUSH/POP
        put(std::uint8_t(0x50 + random.Below(16)));
        break;
      case 3:  // CALL near
        put(0xE8);
        put(random.Byte());
        put(random.Byte());
        break;
      case 4:  // conditional or short jump
        put(random.Below(4) == 0 ? 0xEB : std::uint8_t(0x70 + random.Below(16)));
        put(random.Byte());
        break;
      case 5:  // port access
        put(std::array<std::uint8_t, 4>{0xE4, 0xE6, 0xEC, 0xEE}[random.Below(4)]);
        if (rom[at - 1] < 0xEC) put(random.Byte());
        break;
      case 6:  // MOV reg8, imm8 / CMP AL, imm8
        put(random.Below(2) ? std::uint8_t(0xB0 + random.Below(8)) : 0x3C);
        put(random.Byte());
        break;
      case 7:  // memory operand
        put(std::array<std::uint8_t, 4>{0x89, 0x8B, 0x88, 0x8A}[random.Below(4)]);
        put(std::uint8_t(0x06 + 8 * random.Below(8)));
        put(random.Byte());
        put(random.Byte());
        break;
      case 8:  // INC/DEC reg, flags
        put(std::array<std::uint8_t, 8>{0x40, 0x48, 0xFA, 0xFB, 0xFC, 0xF8, 0xF9,
                                        0x9C}[random.Below(8)]);
        break;
      case 9:  // RET, IRET, segment override
        put(std::array<std::uint8_t, 4>{0xC3, 0xCF, 0x2E, 0x26}[random.Below(4)]);
        break;
      case 10:  // INT n
        put(0xCD);
        put(std::uint8_t(0x10 + random.Below(16)));
        break;
      default:  // a table byte
        put(random.Byte());
        break;
    }
  }
}

std::uint8_t Fold(std::uint8_t byte) { return byte >= 'a' && byte <= 'z' ? byte - 32 : byte; }

struct Covered {
  std::array<bool, kBiosRomSize> bytes{};
  bool Any(std::size_t from, std::size_t size) const {
    for (std::size_t i = from; i < from + size && i < bytes.size(); ++i) {
      if (bytes[i]) return true;
    }
    return false;
  }
  void Mark(std::size_t from, std::size_t size) {
    for (std::size_t i = from; i < from + size && i < bytes.size(); ++i) bytes[i] = true;
  }
};

void Put(std::vector<std::uint8_t>& rom, Covered& covered, std::uint16_t offset,
         std::initializer_list<std::uint8_t> bytes) {
  std::size_t at = offset;
  for (std::uint8_t byte : bytes) rom[at++] = byte;
  covered.Mark(offset, bytes.size());
}

// Filler must not spell a keyword the identity search would find, nor lengthen a text.
void Scrub(std::vector<std::uint8_t>& rom, const Covered& fixed) {
  for (const char* keyword : kRomKeywords) {
    const std::size_t length = std::strlen(keyword);
    for (std::size_t at = 0; at + length <= rom.size(); ++at) {
      bool match = true;
      for (std::size_t i = 0; i < length && match; ++i) {
        match = Fold(rom[at + i]) == std::uint8_t(keyword[i]);
      }
      if (!match || fixed.Any(at, length)) continue;
      rom[at] |= 0x80;
    }
  }
}

}  // namespace

std::optional<std::uint16_t> BiosStubOffset(std::uint8_t vector) {
  for (const StubPlace& place : BiosStubPlaces()) {
    if (place.vector == vector) return place.offset;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> BuildBiosRom(const MachineProfile& profile) {
  std::vector<std::uint8_t> rom(kBiosRomSize, 0);
  Random random(Hash(CanonicalText(profile)));
  FillWithCode(rom, random);
  Covered covered;
  const BiosProfile& bios = profile.bios;

  // Profile texts, each bounded by non-printable bytes unless a neighbour is fixed too.
  Covered texts;
  for (const RomText& text : bios.texts) texts.Mark(text.offset, text.text.size());
  for (const RomText& text : bios.texts) {
    std::memcpy(rom.data() + text.offset, text.text.data(), text.text.size());
    covered.Mark(text.offset, text.text.size());
    const std::size_t end = text.offset + text.text.size();
    if (text.offset > 0 && !texts.bytes[text.offset - 1]) rom[text.offset - 1] = 0;
    if (end < rom.size() && !texts.bytes[end]) rom[end] = 0;
  }

  // Reset jump, date, then the model and submodel bytes.
  Put(rom, covered, kResetJumpOffset,
      {0xEA, std::uint8_t(bios.entry_offset), std::uint8_t(bios.entry_offset >> 8), 0x00, 0xF0});
  std::memcpy(rom.data() + kDateOffset, bios.date_text.data(), BiosProfile::kDateLength);
  covered.Mark(kDateOffset, BiosProfile::kDateLength);
  Put(rom, covered, 0xFFFD, {0x00, bios.model, bios.submodel});

  // Power-on entry: the machine starts natively, so running this code means a restart that
  // the virtual PC does not offer: halt for good.
  Put(rom, covered, bios.entry_offset, {kTrapByte, 0xFA, 0xF4, 0xEB, 0xFD, 0x90, 0x90, 0x90});

  Put(rom, covered, kConfigTableOffset,
      {0x08, 0x00, bios.model, bios.submodel, bios.revision, bios.features[0], bios.features[1],
       bios.features[2], bios.features[3], bios.features[4]});

  // Services: trap, then IRET. The timer tick calls INT 1Ch and acknowledges the interrupt
  // controller in code, so a hooked INT 1Ch runs exactly as on a PC.
  for (const StubPlace& place : BiosStubPlaces()) {
    if (place.vector == 0x08) {
      Put(rom, covered, place.offset,
          {kTrapByte, 0xCD, 0x1C, 0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF});
    } else if (place.vector == 0x09) {
      Put(rom, covered, place.offset, {kTrapByte, 0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF});
    } else {
      Put(rom, covered, place.offset, {kTrapByte, 0xCF});
    }
  }
  // Spare IRQ handlers: acknowledge and return, on the master and on master and slave.
  Put(rom, covered, kSpareIrqOffset, {0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF});
  Put(rom, covered, kSpareIrqOffset + 8, {0x50, 0xB0, 0x20, 0xE6, 0xA0, 0xE6, 0x20, 0x58, 0xCF});
  Put(rom, covered, kIretOffset, {0xCF});
  Put(rom, covered, kReturnTrapOffset, {kTrapByte, 0xF4, 0xEB, 0xFD});
  Put(rom, covered, kDosTrapOffset, {kTrapByte, 0xCF});
  Put(rom, covered, kFaultTrapOffset, {kTrapByte, 0xF4, 0xEB, 0xFD});

  // CRTC values of the 40x25, 80x25, graphics and monochrome modes, then buffer sizes,
  // columns and mode control bytes by mode.
  static constexpr std::array<std::uint8_t, kVideoParametersSize> kVideoParameters = {
      0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00,
      0x00, 0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00, 0x00,
      0x00, 0x00, 0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07, 0x00,
      0x00, 0x00, 0x00, 0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x10, 0x00, 0x40, 0x00, 0x40, 0x28, 0x28, 0x50,
      0x50, 0x28, 0x28, 0x50, 0x50, 0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  std::memcpy(rom.data() + kVideoParametersOffset, kVideoParameters.data(),
              kVideoParameters.size());
  covered.Mark(kVideoParametersOffset, kVideoParameters.size());

  Scrub(rom, covered);
  // Bytes other probes read: the Tandy mark at C000h and the vendor mark at E076h come only
  // from a profile text.
  if (!covered.bytes[0xC000] && rom[0xC000] == 0x21) rom[0xC000] = 0x20;
  if (!covered.bytes[0xE076] && Fold(rom[0xE076]) == 'D') rom[0xE076] = 0x90;

  return rom;
}

std::vector<std::uint8_t> BuildVideoRom(const VideoProfile& video) {
  const std::uint32_t size = VideoRomSize(video.adapter);
  if (size == 0) return {};
  std::vector<std::uint8_t> rom(size, 0);
  // Option ROM header: signature, length in 512-byte blocks, and an initialisation entry
  // that returns at once (the machine sets the adapter up natively).
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = std::uint8_t(size / 512);
  rom[3] = 0xCB;
  for (const RomText& text : video.rom_texts) {
    std::memcpy(rom.data() + text.offset, text.text.data(), text.text.size());
  }
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < rom.size(); ++i) sum = std::uint8_t(sum + rom[i]);
  rom[size - 1] = std::uint8_t(0x100 - sum);
  return rom;
}

}  // namespace vx::pc
