// What identifies the machine's BIOS: its copyright text with date and revision, the date as a
// number, a CRC16 over the BIOS code and the default identifier of a new database entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vx {

inline constexpr std::size_t kMaxBiosInfo = 255;
inline constexpr std::size_t kMaxSystemUid = 32;

// The table-driven CRC (polynomial 1021h, most significant bit first, no final XOR and no
// appended zero bytes): each byte is shifted in and the byte shifted out indexes the table.
std::uint16_t Crc16Update(std::uint16_t crc, std::span<const std::uint8_t> bytes);
// The same over `count` bytes of the machine's memory from `at` (offsets wrap in the segment).
std::uint16_t Crc16Update(Platform& platform, std::uint16_t crc, FarPointer at,
                          std::uint32_t count);

// The CRC over the BIOS code from the power-on entry point to the end of its segment.
std::uint16_t ComputeBiosCrc16(Platform& platform);

// The eight bytes at F000:FFF5, whatever they hold.
std::string BiosDateText(Platform& platform);
// INT 15h AH=C0h: the revision byte of the system configuration table, 0 when unsupported.
std::uint8_t BiosRevision(Platform& platform);

// A date text mm/dd/yy as yyyymmdd; only the character positions count.
std::int32_t BiosDateNumber(std::string_view date_text);
std::int32_t ReadBiosDate(Platform& platform);

// The printable run around the first copyright keyword in F000:E000-FFFF, with the date and
// revision appended; "unknown" when there is no keyword.
std::string ReadBiosInfo(Platform& platform);

// "UID", the CRC and the BIOS tick count, both in upper-case hexadecimal.
std::string MakeSystemUid(Platform& platform, std::uint16_t bios_crc16);

}  // namespace vx
