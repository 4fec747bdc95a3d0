/*
 * Checks a 1 MB address space built from pages: each test starts with an empty Memory, maps the
 * regions it needs, then compares reads, page kinds, dirty marks or access costs. The mapping
 * decides what a later access does: unmapped addresses read FFh, ROM drops Write8, and video pages
 * remember being written. WriteBlock is a separate route that reaches ROM and leaves no dirty
 * marks. At the top of memory accesses wrap to address 0, while mapped regions are cut off.
 */
#include "pc/memory/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vx::pc {
namespace {

TEST(Memory, UnmappedReadsFFAndIgnoresWrites) {
  Memory memory;
  EXPECT_EQ(memory.Read8(0x12345), 0xFF);
  memory.Write8(0x12345, 0x00);
  EXPECT_EQ(memory.Read8(0x12345), 0xFF);
  EXPECT_EQ(memory.KindAt(0x12345), PageKind::kUnmapped);
}

TEST(Memory, RamIsClearedAndWritable) {
  Memory memory;
  memory.MapRam(0, 640 * 1024);
  EXPECT_EQ(memory.Read8(0x9FFFF), 0x00);
  EXPECT_EQ(memory.Read8(0xA0000), 0xFF);  // just past the RAM
  memory.Write16(0x1000, 0xBEEF);
  EXPECT_EQ(memory.Read16(0x1000), 0xBEEF);
  EXPECT_EQ(memory.Read8(0x1000), 0xEF);
}

TEST(Memory, PartialPagesRoundOutward) {
  Memory memory;
  memory.MapRam(0x1200, 0x10);  // inside the page 1000h-13FFh
  EXPECT_EQ(memory.KindAt(0x1000), PageKind::kRam);
  EXPECT_EQ(memory.KindAt(0x13FF), PageKind::kRam);
  EXPECT_EQ(memory.KindAt(0x1400), PageKind::kUnmapped);
}

TEST(Memory, RomIgnoresProgramWritesButNotTheBuilder) {
  Memory memory;
  const std::vector<std::uint8_t> image = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
  memory.MapRom(0xFFFF0, image);
  EXPECT_EQ(memory.Read8(0xFFFF0), 0xEA);
  // The five image bytes end at FFFF4h, so this address is in the mapped page but past the image.
  EXPECT_EQ(memory.Read8(0xFFFF5), 0xFF);  // rest of the page beyond the contents
  memory.Write8(0xFFFF0, 0x90);
  EXPECT_EQ(memory.Read8(0xFFFF0), 0xEA);
  const std::array<std::uint8_t, 1> patch = {0x90};
  memory.WriteBlock(0xFFFF0, patch);
  EXPECT_EQ(memory.Read8(0xFFFF0), 0x90);
}

TEST(Memory, WordAccessWrapsAtTheTopOfTheAddressSpace) {
  Memory memory;
  memory.MapRam(0, Memory::kSize);
  // The low byte goes to FFFFFh and the high byte to 100000h, which wraps to 0.
  memory.Write16(0xFFFFF, 0x1234);
  EXPECT_EQ(memory.Read8(0xFFFFF), 0x34);
  EXPECT_EQ(memory.Read8(0x00000), 0x12);
  EXPECT_EQ(memory.Read16(0xFFFFF), 0x1234);
  EXPECT_EQ(memory.Read8(0x100000), 0x12);  // addresses past 1 MB wrap too
}

TEST(Memory, BlocksCopyAcrossTheWrap) {
  Memory memory;
  memory.MapRam(0, Memory::kSize);
  const std::array<std::uint8_t, 3> in = {1, 2, 3};
  // The three bytes land at FFFFEh, FFFFFh and 0.
  memory.WriteBlock(0xFFFFE, in);
  std::array<std::uint8_t, 3> out{};
  memory.ReadBlock(0xFFFFE, out);
  EXPECT_EQ(out, in);
  EXPECT_EQ(memory.Read8(0), 3);
}

TEST(Memory, VideoWritesMarkTheirPagesDirty) {
  Memory memory;
  memory.MapVideo(0xB8000, 0x8000, 1);
  EXPECT_FALSE(memory.IsDirty(0xB8000, 0x8000));
  // B8F00h lies in the page B8C00h-B8FFFh, so the first query below covers it and the one from
  // B9000h does not.
  memory.Write8(0xB8F00, 'A');
  EXPECT_TRUE(memory.IsDirty(0xB8000, 0x1000));
  EXPECT_FALSE(memory.IsDirty(0xB9000, 0x1000));
  EXPECT_TRUE(memory.TakeDirty(0xB8000, 0x8000));
  // The call before cleared the mark as it reported it.
  EXPECT_FALSE(memory.TakeDirty(0xB8000, 0x8000));
  EXPECT_EQ(memory.Read8(0xB8F00), 'A');
  // The raw copy is for the terminal and loaders: no marks.
  const std::array<std::uint8_t, 1> byte = {'B'};
  memory.WriteBlock(0xB8000, byte);
  EXPECT_FALSE(memory.IsDirty(0xB8000, 0x8000));
}

TEST(Memory, WaitStatesArePerBusCycle) {
  Memory memory;
  memory.MapRam(0, 0x10000);
  memory.MapVideo(0xB8000, 0x4000, 3);
  EXPECT_FALSE(memory.cost_free());
  EXPECT_EQ(memory.AccessPenalty(0x1000, 1), 0u);
  EXPECT_EQ(memory.AccessPenalty(0xB8000, 1), 3u);
  // A two-byte access is charged as two cycles: 2 * 3 = 6.
  EXPECT_EQ(memory.AccessPenalty(0xB8000, 2), 6u);
  memory.SetWaitStates(0xB8000, 0x4000, 0);
  EXPECT_TRUE(memory.cost_free());
  // 400h bytes are exactly one page, so the charge must stop between 3FFh and 400h.
  memory.SetWaitStates(0x0000, 0x400, 1);
  EXPECT_EQ(memory.AccessPenalty(0x03FF, 1), 1u);
  EXPECT_EQ(memory.AccessPenalty(0x0400, 1), 0u);
}

TEST(Memory, RomContentsPastTheTopAreDroppedNotWrapped) {
  Memory memory;
  memory.MapRam(0, 0x10000);
  const std::vector<std::uint8_t> image(0x20000, 0xAB);  // 128 KB at F0000h: half too long
  memory.MapRom(0xF0000, image);
  EXPECT_EQ(memory.Read8(0xFFFFF), 0xAB);
  // Had the second 64 KB wrapped, this byte would read ABh.
  EXPECT_EQ(memory.Read8(0x00000), 0x00);  // RAM untouched
  EXPECT_EQ(memory.KindAt(0x00000), PageKind::kRam);
}

TEST(Memory, OutOfRangeRegionsAreClipped) {
  Memory memory;
  // FFC00h starts the last page, so only 400h of the 10000h bytes fit.
  memory.MapRam(0xFFC00, 0x10000);  // runs past 1 MB
  EXPECT_EQ(memory.KindAt(0xFFFFF), PageKind::kRam);
  EXPECT_EQ(memory.KindAt(0x00000), PageKind::kUnmapped);
  memory.MapRam(0x200000, 0x1000);  // entirely outside: nothing happens
  EXPECT_EQ(memory.KindAt(0x00000), PageKind::kUnmapped);
}

}  // namespace
}  // namespace vx::pc
