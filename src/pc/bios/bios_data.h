// The BIOS data area at 0040:0000: the offsets of the fields the BIOS keeps and programs read.
#pragma once

#include <cstdint>

namespace vx::pc::bda {

inline constexpr std::uint16_t kSegment = 0x0040;
inline constexpr std::uint32_t kBase = 0x400;

inline constexpr std::uint16_t kEquipment = 0x10;
inline constexpr std::uint16_t kMemoryKb = 0x13;
inline constexpr std::uint16_t kKeyboardFlags = 0x17;
inline constexpr std::uint16_t kKeyboardHead = 0x1A;
inline constexpr std::uint16_t kKeyboardTail = 0x1C;
inline constexpr std::uint16_t kKeyboardBuffer = 0x1E;
inline constexpr std::uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr std::uint16_t kMotorStatus = 0x3F;
inline constexpr std::uint16_t kMotorTimeout = 0x40;
inline constexpr std::uint16_t kDisketteStatus = 0x41;
inline constexpr std::uint16_t kVideoMode = 0x49;
inline constexpr std::uint16_t kColumns = 0x4A;
inline constexpr std::uint16_t kPageSize = 0x4C;
inline constexpr std::uint16_t kPageOffset = 0x4E;
inline constexpr std::uint16_t kCursorPositions = 0x50;  // eight pages, column then row
inline constexpr std::uint16_t kCursorType = 0x60;       // end line, then start line
inline constexpr std::uint16_t kActivePage = 0x62;
inline constexpr std::uint16_t kCrtcPort = 0x63;
inline constexpr std::uint16_t kModeControl = 0x65;
inline constexpr std::uint16_t kPalette = 0x66;
inline constexpr std::uint16_t kTicks = 0x6C;
inline constexpr std::uint16_t kMidnight = 0x70;
inline constexpr std::uint16_t kResetFlag = 0x72;
inline constexpr std::uint16_t kBufferStart = 0x80;
inline constexpr std::uint16_t kBufferEnd = 0x82;
inline constexpr std::uint16_t kRowsMinusOne = 0x84;
inline constexpr std::uint16_t kCharHeight = 0x85;
inline constexpr std::uint16_t kEgaInfo = 0x87;
inline constexpr std::uint16_t kEgaSwitches = 0x88;
inline constexpr std::uint16_t kVgaFlags = 0x89;

// The tick count wraps to 0 at midnight: 24 hours of 1193182 / 65536 Hz ticks.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace vx::pc::bda
