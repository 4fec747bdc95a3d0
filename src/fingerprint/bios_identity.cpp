/*
 * Derives the BIOS's identity from its ROM and from INT 15h. ReadBiosInfo copies segment F000h
 * once, searches the copy for a keyword and appends the date and revision that the smaller
 * functions read. The CRC follows the power-on jump to the BIOS code and is computed block by
 * block through CrcStep. MakeSystemUid takes a CRC from its caller, so that has to be computed
 * first.
 */
#include "fingerprint/bios_identity.h"

#include <array>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"

namespace vx {

namespace {

constexpr std::uint16_t kBiosSegment = 0xF000;
constexpr std::uint16_t kDateOffset = 0xFFF5;
constexpr std::size_t kDateLength = 8;
constexpr std::uint16_t kSearchStart = 0xE000;
constexpr std::uint16_t kSearchLastStart = 0xFFFE;

constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i << 8;
    // Entry 1 starts as 0100h, reaches 8000h after seven shifts and becomes 1021h on the eighth;
    // bits above the low 16 pile up in value and are dropped by the cast.
    for (int bit = 0; bit < 8; ++bit) value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
    table[i] = static_cast<std::uint16_t>(value);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[255] == 0x1EF0);

constexpr std::array<std::uint8_t, 256> MakeFoldTable() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    // Only the ROM side of the search is folded, so the keywords themselves must be in upper case.
    table[i] = static_cast<std::uint8_t>(i >= 97 && i <= 122 ? i - 32 : i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kFoldTable = MakeFoldTable();

// Searched in this order over the whole range; the first keyword found wins.
constexpr std::array<std::string_view, 5> kKeywords = {"(C)", "COPR.", "COPYRIGHT", "ORACLE",
                                                       "TOSHIBA"};

bool Printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

std::uint16_t CrcStep(std::uint16_t crc, std::uint8_t byte) {
  // Starting from 0, the first two bytes only fill the register: 01h, 00h, 00h gives 0001h, 0100h
  // and then 1021h, when the 01h is shifted out and selects table entry 1.
  return static_cast<std::uint16_t>(((crc << 8) | byte) & 0xFFFF) ^ kCrcTable[crc >> 8];
}

}  // namespace

std::uint16_t Crc16Update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) crc = CrcStep(crc, byte);
  return crc;
}

std::uint16_t Crc16Update(Platform& platform, std::uint16_t crc, FarPointer at,
                          std::uint32_t count) {
  // In blocks, so that the ROM is read with few calls; offsets wrap within the segment.
  std::array<std::uint8_t, 4096> block{};
  while (count > 0) {
    // At least 1, since the offset is at most FFFFh, so every round makes progress. From offset
    // F800h a count of 1000h is read as 800h bytes up to the segment end and 800h more from offset
    // 0.
    const std::uint32_t to_segment_end = 0x10000u - at.offset;
    std::uint32_t length = count < block.size() ? count : std::uint32_t(block.size());
    if (length > to_segment_end) length = to_segment_end;
    const std::span<std::uint8_t> part(block.data(), length);
    platform.ReadBlock(at, part);
    crc = Crc16Update(crc, part);
    at = at.Plus(static_cast<std::uint16_t>(length));
    count -= length;
  }
  return crc;
}

std::uint16_t ComputeBiosCrc16(Platform& platform) {
  const FarPointer reset_vector{0xFFFF, 0x0000};
  // The processor starts at FFFF:0000, where the BIOS has a far jump: the opcode is at 0, the
  // target's offset at 1 and its segment at 3.
  const std::uint16_t entry_offset = platform.Read16(reset_vector.Plus(1));
  const std::uint16_t entry_segment = platform.Read16(reset_vector.Plus(3));
  // The byte at offset FFFFh is left out.
  const std::uint32_t count = 0xFFFFu - entry_offset;
  // An entry point at E05Bh gives a count of 1FA4h = 8100 bytes, ending at FFFEh.
  return Crc16Update(platform, 0, {entry_segment, entry_offset}, count);
}

std::string BiosDateText(Platform& platform) {
  std::array<std::uint8_t, kDateLength> bytes{};
  platform.ReadBlock({kBiosSegment, kDateOffset}, bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::uint8_t BiosRevision(Platform& platform) {
  Registers registers;
  registers.ax = 0xC000;
  // A BIOS without the call may leave the flags alone: assume unsupported until told otherwise.
  registers.carry = true;
  platform.Interrupt(0x15, registers);
  if (registers.carry) return 0;
  return platform.Read8({registers.es, static_cast<std::uint16_t>(registers.bx + 4)});
}

std::int32_t BiosDateNumber(std::string_view date_text) {
  std::string text(date_text.substr(0, kDateLength));
  // Pads short text so that the substr calls in field stay in range; substr throws when it starts
  // past the end.
  text.resize(kDateLength, ' ');
  auto field = [&](std::size_t at) {
    return static_cast<std::uint8_t>(ParseSigned32(std::string_view(text).substr(at, 2)));
  };
  const std::uint8_t month_field = field(0);
  const std::uint8_t day_field = field(3);
  const std::uint8_t year_field = field(6);
  // Two-digit years up to 70 count as 20xx and the rest as 19xx: "08/16/82" gives 19820816, while
  // a year field of 70 gives 2070. A month or day out of range becomes 1.
  const std::int32_t year = year_field <= 70 ? 2000 + year_field : 1900 + year_field;
  const std::int32_t month = (month_field == 0 || month_field > 12) ? 1 : month_field;
  const std::int32_t day = (day_field == 0 || day_field > 31) ? 1 : day_field;
  return year * 10000 + month * 100 + day;
}

std::int32_t ReadBiosDate(Platform& platform) { return BiosDateNumber(BiosDateText(platform)); }

std::string ReadBiosInfo(Platform& platform) {
  std::vector<std::uint8_t> rom(0x10000);
  platform.ReadBlock({kBiosSegment, 0}, rom);

  std::optional<std::uint16_t> found;
  for (const std::string_view keyword : kKeywords) {
    for (std::uint32_t start = kSearchStart; start <= kSearchLastStart && !found; ++start) {
      std::size_t matched = 0;
      // A keyword that runs past FFFFh continues at offset 0, as a 16-bit offset does.
      while (matched < keyword.size() && kFoldTable[rom[(start + matched) & 0xFFFF]] ==
                                             static_cast<std::uint8_t>(keyword[matched])) {
        ++matched;
      }
      if (matched == keyword.size()) found = static_cast<std::uint16_t>(start);
    }
    if (found) break;
  }
  if (!found) return "unknown";

  // The run is bounded by the segment, so a ROM that is printable throughout still ends.
  std::uint32_t begin = *found;
  while (begin > 0 && Printable(rom[begin - 1])) --begin;
  std::string text;
  for (std::uint32_t at = begin;
       at < rom.size() && Printable(rom[at]) && text.size() < kMaxBiosInfo; ++at) {
    text.push_back(static_cast<char>(rom[at]));
  }
  // The suffix shares the 255 characters with the run, so a long run cuts it short.
  text += " (" + BiosDateText(platform) + ", rev. " + FormatDecimal(BiosRevision(platform)) + ")";
  return CutTo(text, kMaxBiosInfo);
}

std::string MakeSystemUid(Platform& platform, std::uint16_t bios_crc16) {
  const FarPointer ticks_at{0x0040, 0x006C};
  const std::uint32_t ticks =
      platform.Read16(ticks_at) | std::uint32_t{platform.Read16(ticks_at.Plus(2))} << 16;
  return CutTo("UID" + FormatHex(bios_crc16) + FormatHex(ticks), kMaxSystemUid);
}

}  // namespace vx
