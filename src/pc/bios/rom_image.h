// The system ROM at F0000h and the video ROM at C0000h, built from a profile, byte for byte
// the same every time: fixed entry points and tables where compatibles keep them, the
// profile's texts, and code-like filler seeded by the profile so that every machine's ROM
// (and so its BIOS checksum) is its own.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/profile/profile.h"

namespace vx::pc {

// The byte at every native-service address. The processor never executes it: the trap range
// covers it and the service runs instead.
inline constexpr std::uint8_t kTrapByte = 0xF1;

// Keywords the BIOS identity search looks for; filler never spells one.
inline constexpr const char* kRomKeywords[] = {"(C)", "COPR.", "COPYRIGHT", "ORACLE", "TOSHIBA"};

// 64 KB, the image of F000:0000-FFFF.
std::vector<std::uint8_t> BuildBiosRom(const MachineProfile& profile);

// The adapter's video ROM (empty when the adapter has none).
std::vector<std::uint8_t> BuildVideoRom(const VideoProfile& video);

// The offset in F000h of the native stub serving `vector` (none for vectors without one).
std::optional<std::uint16_t> BiosStubOffset(std::uint8_t vector);

}  // namespace vx::pc
