/*
 * Reaches the adapter's registers through the Platform, selecting an index first and then using
 * the data port one above it. The bit changers and the write test for indexed registers are built
 * on that pair of accesses, and they leave the index port on the register they touched. No state
 * is kept between calls. The text and VESA queries go through the machine's memory instead.
 */
#include "fingerprint/svga_registers.h"

#include <array>

namespace vx::svga {

std::uint8_t ReadIndexed(Platform& platform, std::uint16_t port, std::uint8_t index) {
  platform.Out8(port, index);
  return platform.In8(std::uint16_t(port + 1));
}

void WriteIndexed(Platform& platform, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  platform.Out8(port, index);
  platform.Out8(std::uint16_t(port + 1), value);
}

void SetIndexedBits(Platform& platform, std::uint16_t port, std::uint8_t index, std::uint8_t mask) {
  WriteIndexed(platform, port, index, std::uint8_t(ReadIndexed(platform, port, index) | mask));
}

void ModifyIndexedBits(Platform& platform, std::uint16_t port, std::uint8_t index,
                       std::uint8_t mask, std::uint8_t value) {
  const std::uint8_t old = ReadIndexed(platform, port, index);
  // The two halves share no bits, so the sum acts as an OR. With mask 0Fh, value 35h and old A2h
  // it is 05h + A0h = A5h.
  WriteIndexed(platform, port, index, std::uint8_t((value & mask) + (old & ~mask)));
}

bool IndexedBitsWritable(Platform& platform, std::uint16_t port, std::uint8_t index,
                         std::uint8_t mask) {
  const std::uint8_t saved = ReadIndexed(platform, port, index);
  WriteIndexed(platform, port, index, std::uint8_t(saved & ~mask));
  const std::uint8_t cleared = ReadIndexed(platform, port, index) & mask;
  WriteIndexed(platform, port, index, std::uint8_t(saved | mask));
  const std::uint8_t set = ReadIndexed(platform, port, index) & mask;
  WriteIndexed(platform, port, index, saved);
  // Both halves are needed: a bit stuck at 0 passes the first and fails the second, a bit stuck at
  // 1 the reverse.
  return cleared == 0 && set == mask;
}

bool PortBitsWritable(Platform& platform, std::uint16_t port, std::uint8_t mask) {
  const std::uint8_t saved = platform.In8(port);
  platform.Out8(port, std::uint8_t(saved & ~mask));
  const std::uint8_t cleared = platform.In8(port) & mask;
  platform.Out8(port, std::uint8_t(saved | mask));
  const std::uint8_t set = platform.In8(port) & mask;
  // The old value goes back before the verdict, so a failed test restores the port too.
  platform.Out8(port, saved);
  return cleared == 0 && set == mask;
}

std::string RomText(Platform& platform, std::uint16_t segment, std::uint16_t offset,
                    std::uint16_t count) {
  std::string text(count, '\0');
  for (std::uint16_t i = 0; i < count; ++i) {
    // The offset wraps at 16 bits within the segment: FFFFh is followed by 0000h. Zero bytes stay
    // in the text, whose length is always count.
    text[i] = char(platform.Read8({segment, std::uint16_t(offset + i)}));
  }
  return text;
}

VesaInfo QueryVesa(Platform& platform) {
  // The block borrows 0050:0000-00FF and gives the bytes back afterwards.
  constexpr FarPointer kBuffer{0x0050, 0x0000};
  std::array<std::uint8_t, 256> saved{};
  platform.ReadBlock(kBuffer, saved);
  Registers r;
  r.ax = 0x4F00;
  r.es = kBuffer.segment;
  r.di = kBuffer.offset;
  platform.Interrupt(0x10, r);
  std::array<std::uint8_t, 256> block{};
  platform.ReadBlock(kBuffer, block);
  // The answer is already copied into block, so the borrowed memory can be restored before the
  // copy is examined.
  platform.WriteBlock(kBuffer, saved);
  VesaInfo info;
  info.present = r.al() == 0x4F && r.ah() == 0x00 && block[0] == 'V' && block[1] == 'E' &&
                 block[2] == 'S' && block[3] == 'A';
  // The count is stored low byte first: 10h, 00h means 16 blocks, or 1024 KB.
  if (info.present) info.total_memory_blocks = std::uint16_t(block[0x12] | block[0x13] << 8);
  return info;
}

}  // namespace vx::svga
