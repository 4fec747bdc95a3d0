// The register helpers the SVGA probes are made of: indexed reads and writes, the
// write-and-read-back tests that tell a writable bit from a fixed one, video ROM texts and
// the VESA BIOS's information call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vx::svga {

std::uint8_t ReadIndexed(Platform& platform, std::uint16_t port, std::uint8_t index);
void WriteIndexed(Platform& platform, std::uint16_t port, std::uint8_t index, std::uint8_t value);
void SetIndexedBits(Platform& platform, std::uint16_t port, std::uint8_t index, std::uint8_t mask);
void ModifyIndexedBits(Platform& platform, std::uint16_t port, std::uint8_t index,
                       std::uint8_t mask, std::uint8_t value);
// Clears the bits, reads back, sets them, reads back and restores the register: true when
// the bits followed both writes. The index is left at `index`.
bool IndexedBitsWritable(Platform& platform, std::uint16_t port, std::uint8_t index,
                         std::uint8_t mask);
bool PortBitsWritable(Platform& platform, std::uint16_t port, std::uint8_t mask);

// `count` bytes of segment:offset as a text.
std::string RomText(Platform& platform, std::uint16_t segment, std::uint16_t offset,
                    std::uint16_t count);

// INT 10h AX=4F00h into a buffer of the program's: whether it answered with "VESA", and the
// memory it reports in 64 KB blocks.
struct VesaInfo {
  bool present = false;
  std::uint16_t total_memory_blocks = 0;
};
VesaInfo QueryVesa(Platform& platform);

}  // namespace vx::svga
