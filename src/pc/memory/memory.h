// The virtual PC's 1 MB address space: one flat byte array (reads are a plain index) with a
// page table that gives every 1 KB page its kind and its access cost. Addresses wrap at FFFFFh.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace vx::pc {

enum class PageKind : std::uint8_t { kUnmapped, kRam, kRom, kVideo };

class Memory {
 public:
  static constexpr std::uint32_t kSize = 0x100000;
  static constexpr std::uint32_t kAddressMask = kSize - 1;
  static constexpr std::uint32_t kPageBits = 10;
  static constexpr std::uint32_t kPageSize = 1u << kPageBits;
  static constexpr std::uint32_t kPageCount = kSize / kPageSize;

  // Everything starts unmapped: reads give FFh, writes are lost.
  Memory();

  // Regions cover whole pages: `begin` is rounded down and the end up to page boundaries;
  // ranges past FFFFFh are clipped (ROM contents too). Mapping RAM clears it; mapping ROM
  // copies the contents (pages beyond the contents read FFh).
  void MapRam(std::uint32_t begin, std::uint32_t size);
  void MapRom(std::uint32_t begin, std::span<const std::uint8_t> bytes);
  void MapVideo(std::uint32_t begin, std::uint32_t size, std::uint8_t wait_states);
  void Unmap(std::uint32_t begin, std::uint32_t size);
  // Wait states are charged per bus cycle for accesses into the range.
  void SetWaitStates(std::uint32_t begin, std::uint32_t size, std::uint8_t wait_states);

  PageKind KindAt(std::uint32_t linear) const { return kinds_[Page(linear)]; }
  std::uint8_t WaitStatesAt(std::uint32_t linear) const { return wait_states_[Page(linear)]; }
  // New whenever wait states are set, never the same for two settings of any memory: what was
  // looked up under one value holds while it stays. 0: none set, no page has any.
  std::uint64_t wait_generation() const { return wait_generation_; }

  std::uint8_t Read8(std::uint32_t linear) const {
    return std::uint8_t(bytes_[linear & kAddressMask]);
  }
  std::uint16_t Read16(std::uint32_t linear) const {
    linear &= kAddressMask;
    // Byte by byte through char8_t (one load when compiled), so that the compiler need not
    // assume the read sees the processor's registers or clock; the padding covers FFFFFh.
    const char8_t* const at = bytes_.get() + linear;
    std::uint16_t value = std::uint16_t(at[0] | at[1] << 8);
    if (linear == kAddressMask) value = std::uint16_t((value & 0xFF) | Read8(0) << 8);
    return value;
  }
  void Write8(std::uint32_t linear, std::uint8_t value) {
    linear &= kAddressMask;
    const auto page = Page(linear);
    const auto mode = write_modes_[page];
    if (mode == WriteMode::kIgnored) return;
    bytes_[linear] = char8_t(value);
    ++generations_[page].count;
    if (mode == WriteMode::kTracked) dirty_[page] = true;
  }
  void Write16(std::uint32_t linear, std::uint16_t value) {
    linear &= kAddressMask;
    if ((linear & (kPageSize - 1)) != kPageSize - 1) {
      // Both bytes in one page (so also below FFFFFh): one look at the page.
      const auto page = Page(linear);
      const auto mode = write_modes_[page];
      if (mode == WriteMode::kIgnored) return;
      char8_t* const at = bytes_.get() + linear;
      at[0] = char8_t(value);
      at[1] = char8_t(value >> 8);
      ++generations_[page].count;
      if (mode == WriteMode::kTracked) dirty_[page] = true;
      return;
    }
    Write8(linear, std::uint8_t(value));
    Write8(linear + 1, std::uint8_t(value >> 8));
  }
  // For writing bytes from `linear` up to the end of its page directly: counts as a write to the
  // page. Null when the page ignores writes.
  std::uint8_t* WritableInPage(std::uint32_t linear) {
    linear &= kAddressMask;
    const auto page = Page(linear);
    const auto mode = write_modes_[page];
    if (mode == WriteMode::kIgnored) return nullptr;
    ++generations_[page].count;
    if (mode == WriteMode::kTracked) dirty_[page] = true;
    return reinterpret_cast<std::uint8_t*>(bytes_.get() + linear);
  }
  // Changes whenever a byte of the page may have changed (by any path), so that what was
  // derived from its bytes can be trusted while it stays the same.
  std::uint64_t WriteGeneration(std::uint32_t linear) const {
    return generations_[Page(linear)].count;
  }
  // Where that count is kept, for a reader that looks at it again and again.
  const std::uint64_t* WriteGenerationOf(std::uint32_t linear) const {
    return &generations_[Page(linear)].count;
  }

  // Raw copies for loaders, the ROM builder and the terminal: they ignore ROM protection,
  // never touch unmapped pages' FFh and do not mark video pages dirty.
  void ReadBlock(std::uint32_t linear, std::span<std::uint8_t> out) const;
  void WriteBlock(std::uint32_t linear, std::span<const std::uint8_t> in);
  // The whole address space, read-only (the terminal renders text memory from it). Followed
  // by kPadding bytes that never change, so a reader may look a few bytes past FFFFFh.
  static constexpr std::uint32_t kPadding = 16;
  std::span<const std::uint8_t> Raw() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.get()), kSize};
  }

  // Video pages remember writes so their owner can redraw lazily. TakeDirty reports whether
  // any page of the range was written since the last call and clears the marks.
  bool IsDirty(std::uint32_t begin, std::uint32_t size) const;
  bool TakeDirty(std::uint32_t begin, std::uint32_t size);

  // Extra clocks for `bus_cycles` bus cycles at `linear`: the page's wait states. (DRAM
  // refresh is not the memory's cost but a hold of the bus: see BusHold.)
  std::uint32_t AccessPenalty(std::uint32_t linear, std::uint32_t bus_cycles) const {
    return wait_states_[Page(linear)] * bus_cycles;
  }
  // True when no page has wait states: the CPU can skip the penalty path.
  bool cost_free() const { return cost_free_; }

 private:
  enum class WriteMode : std::uint8_t { kPlain, kTracked, kIgnored };
  static constexpr std::uint32_t Page(std::uint32_t linear) {
    return (linear & kAddressMask) >> kPageBits;
  }
  void SetPages(std::uint32_t begin, std::uint32_t size, PageKind kind, std::uint8_t wait_states);
  void UpdateCosts();

  // char8_t, not a byte type: the compiler need not assume that a store to memory changes
  // the processor's registers.
  std::unique_ptr<char8_t[]> bytes_;
  std::array<PageKind, kPageCount> kinds_{};
  std::array<WriteMode, kPageCount> write_modes_{};
  std::array<std::uint8_t, kPageCount> wait_states_{};
  std::array<bool, kPageCount> dirty_{};
  // In a type of its own, so that the compiler need not assume that counting a write changes
  // the processor's clock.
  struct Generation {
    std::uint64_t count = 0;  // never wraps
  };
  std::array<Generation, kPageCount> generations_{};
  bool cost_free_ = true;
  std::uint64_t wait_generation_ = 0;
};

}  // namespace vx::pc
