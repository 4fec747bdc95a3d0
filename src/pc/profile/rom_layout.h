// Where the system ROM's fixed parts sit in segment F000h: the places that no profile text
// may cover, shared by the profile check and the ROM builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/profile/profile.h"

namespace vx::pc {

inline constexpr std::uint32_t kBiosRomBase = 0xF0000;
inline constexpr std::uint32_t kBiosRomSize = 0x10000;
inline constexpr std::uint32_t kVideoRomBase = 0xC0000;

// Offsets in F000h of the parts every compatible BIOS keeps in place.
inline constexpr std::uint16_t kResetJumpOffset = 0xFFF0;  // FFFF:0000
inline constexpr std::uint16_t kDateOffset = 0xFFF5;
inline constexpr std::uint16_t kModelOffset = 0xFFFE;
inline constexpr std::uint16_t kConfigTableOffset = 0xE6F5;
inline constexpr std::uint16_t kConfigTableSize = 10;
inline constexpr std::uint16_t kEntryCodeSize = 8;  // the code at the power-on entry point

struct RomRange {
  std::uint16_t offset = 0;
  std::uint16_t size = 0;
  std::string what;
};

// The service stubs, at the entry points IBM's BIOS listings made standard.
struct StubPlace {
  std::uint8_t vector = 0;
  std::uint16_t offset = 0;
  std::uint16_t size = 0;
};
const std::vector<StubPlace>& BiosStubPlaces();
// The shared stubs: a plain IRET, and the end-of-interrupt handler for unused IRQs.
inline constexpr std::uint16_t kIretOffset = 0xFF53;
inline constexpr std::uint16_t kSpareIrqOffset = 0xFF23;
inline constexpr std::uint16_t kSpareIrqSize = 0x0C;
inline constexpr std::uint16_t kReturnTrapOffset = 0xFF60;  // where routines and calls return
inline constexpr std::uint16_t kDosTrapOffset = 0xFF68;     // DOS's INT 21h jumps here
inline constexpr std::uint16_t kFaultTrapOffset = 0xFF6C;   // divide error, invalid opcode
inline constexpr std::uint16_t kReturnTrapSize = 0x10;      // the three traps
// The video parameters INT 1Dh points at: CRTC values, buffer sizes, columns, mode bytes.
inline constexpr std::uint16_t kVideoParametersOffset = 0xF0A4;
inline constexpr std::uint16_t kVideoParametersSize = 0x58;

std::vector<RomRange> ReservedRomRanges(const BiosProfile& bios);

// The name of the fixed part a text at [offset, offset + size) would cover, if any.
std::optional<std::string> RomOverlap(const BiosProfile& bios, std::uint32_t offset,
                                      std::uint32_t size);

// The size of the video ROM at C000h an adapter carries (0: none).
std::uint32_t VideoRomSize(AdapterKind adapter);
inline constexpr std::uint16_t kVideoRomHeaderSize = 8;

}  // namespace vx::pc
