/*
 * Lists the ranges of segment F000h that are taken and tests a proposed text against them.
 * RomOverlap builds the list anew from ReservedRomRanges on each call. That function adds one
 * range per row of BiosStubPlaces, so a row added there is checked too.
 */
#include "pc/profile/rom_layout.h"

#include "base/numbers.h"

namespace vx::pc {

const std::vector<StubPlace>& BiosStubPlaces() {
  // Built on the first call and kept from then on, so the returned reference stays valid.
  static const std::vector<StubPlace> places = {
      {0x08, 0xFEA5, 0x10},  // timer tick
      {0x09, 0xE987, 0x10},  // keyboard
      {0x10, 0xF065, 0x08},  // video
      {0x11, 0xF84D, 0x08},  // equipment
      {0x12, 0xF841, 0x08},  // memory size
      {0x13, 0xEC59, 0x08},  // diskette
      {0x14, 0xE739, 0x08},  // serial
      {0x15, 0xF859, 0x08},  // system services
      {0x16, 0xE82E, 0x08},  // keyboard services
      {0x17, 0xEFD2, 0x08},  // printer
      {0x1A, 0xFE6E, 0x08},  // time of day
  };
  return places;
}

std::vector<RomRange> ReservedRomRanges(const BiosProfile& bios) {
  std::vector<RomRange> ranges;
  ranges.push_back({0xFFF0, 0x10, "the reset jump, date and model bytes"});
  ranges.push_back({bios.entry_offset, kEntryCodeSize, "the power-on entry code"});
  ranges.push_back({kConfigTableOffset, kConfigTableSize, "the configuration table"});
  ranges.push_back({kSpareIrqOffset, 0x12, "the spare interrupt handlers"});
  ranges.push_back({kIretOffset, 1, "the dummy interrupt return"});
  ranges.push_back({kReturnTrapOffset, kReturnTrapSize, "the return and DOS traps"});
  ranges.push_back({kVideoParametersOffset, kVideoParametersSize, "the video parameter table"});
  for (const StubPlace& place : BiosStubPlaces()) {
    ranges.push_back(
        {place.offset, place.size, "the INT " + FormatHex(place.vector, 2) + "h entry"});
  }
  return ranges;
}

std::optional<std::string> RomOverlap(const BiosProfile& bios, std::uint32_t offset,
                                      std::uint32_t size) {
  // The first match in list order gives the name, even when the text covers several parts.
  for (const RomRange& range : ReservedRomRanges(bios)) {
    // Both ranges are half-open: 5 bytes at FEA0h end at FEA5h and miss the timer stub, while 6
    // bytes hit it. The sum needs 32 bits, since FFF0h + 10h would wrap to 0 in 16.
    if (offset < std::uint32_t{range.offset} + range.size && range.offset < offset + size) {
      return range.what;
    }
  }
  return std::nullopt;
}

std::uint32_t VideoRomSize(AdapterKind adapter) {
  switch (adapter) {
    case AdapterKind::kEga:
      return 0x4000;
    case AdapterKind::kVga:
      return 0x8000;
    default:
      return 0;
  }
}

}  // namespace vx::pc
