/*
 * Keeps the address space as one byte array plus per-page tables that decide what a write does and
 * what an access costs. Every mapping goes through SetPages, which sets a page's kind, write mode,
 * wait states and fill together, so the tables stay in step. Unmapped pages really hold FFh, which
 * lets reads skip the page table. Each change to a page's bytes raises its generation, while dirty
 * marks are set only by processor-style writes to video pages.
 */
#include "pc/memory/memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vx::pc {

namespace {
// Shared by all Memory objects, so that no two settings get the same number; atomic, so that this
// also holds across threads.
std::atomic<std::uint64_t> wait_generations{0};
}  // namespace

Memory::Memory() : bytes_(std::make_unique<char8_t[]>(kSize + kPadding)) {
  std::memset(bytes_.get(), 0xFF, kSize);
  std::memset(bytes_.get() + kSize, 0, kPadding);
  kinds_.fill(PageKind::kUnmapped);
  // Needed because zero-initialised write modes would mean kPlain, and writes would then land in
  // unmapped pages.
  write_modes_.fill(WriteMode::kIgnored);
}

void Memory::SetPages(std::uint32_t begin, std::uint32_t size, PageKind kind,
                      std::uint8_t wait_states) {
  if (size == 0 || begin >= kSize) return;
  // Added in 64 bits, so that a large size is clipped instead of wrapping to a small end.
  const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{begin} + size, kSize);
  const std::uint32_t first = begin >> kPageBits;
  // Rounds up: begin A10h and size 400h end at E10h, which gives pages 2 and 3, or 800h to FFFh.
  const std::uint32_t last = (end + kPageSize - 1) >> kPageBits;
  for (std::uint32_t page = first; page < last; ++page) {
    kinds_[page] = kind;
    wait_states_[page] = wait_states;
    dirty_[page] = false;
    // Raised, not reset, because the fill below replaces the bytes and a reader holding an older
    // count must see a difference.
    ++generations_[page].count;
    switch (kind) {
      case PageKind::kRam:
        write_modes_[page] = WriteMode::kPlain;
        break;
      case PageKind::kVideo:
        write_modes_[page] = WriteMode::kTracked;
        break;
      case PageKind::kRom:
      case PageKind::kUnmapped:
        write_modes_[page] = WriteMode::kIgnored;
        break;
    }
    std::memset(bytes_.get() + page * kPageSize, kind == PageKind::kRam ? 0x00 : 0xFF, kPageSize);
  }
  UpdateCosts();
}

void Memory::MapRam(std::uint32_t begin, std::uint32_t size) {
  SetPages(begin, size, PageKind::kRam, 0);
}

void Memory::MapRom(std::uint32_t begin, std::span<const std::uint8_t> bytes) {
  if (begin >= kSize) return;
  // Contents past FFFFFh are dropped rather than wrapped over low memory.
  bytes = bytes.first(std::min<std::size_t>(bytes.size(), kSize - begin));
  SetPages(begin, static_cast<std::uint32_t>(bytes.size()), PageKind::kRom, 0);
  // Must follow SetPages, which fills the pages with FFh, and WriteBlock skips pages that are
  // still unmapped.
  WriteBlock(begin, bytes);
}

void Memory::MapVideo(std::uint32_t begin, std::uint32_t size, std::uint8_t wait_states) {
  SetPages(begin, size, PageKind::kVideo, wait_states);
}

void Memory::Unmap(std::uint32_t begin, std::uint32_t size) {
  SetPages(begin, size, PageKind::kUnmapped, 0);
}

void Memory::SetWaitStates(std::uint32_t begin, std::uint32_t size, std::uint8_t wait_states) {
  if (size == 0 || begin >= kSize) return;
  const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{begin} + size, kSize);
  for (std::uint32_t page = begin >> kPageBits; page < (end + kPageSize - 1) >> kPageBits; ++page) {
    wait_states_[page] = wait_states;
  }
  UpdateCosts();
}

void Memory::UpdateCosts() {
  // Taken even when the new wait states equal the old ones. The increment comes first, so the
  // first number is 1 and 0 stays free for "none set".
  wait_generation_ = ++wait_generations;
  cost_free_ = std::all_of(wait_states_.begin(), wait_states_.end(),
                           [](std::uint8_t wait) { return wait == 0; });
}

void Memory::ReadBlock(std::uint32_t linear, std::span<std::uint8_t> out) const {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Read8(linear + std::uint32_t(i));
}

void Memory::WriteBlock(std::uint32_t linear, std::span<const std::uint8_t> in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::uint32_t at = (linear + std::uint32_t(i)) & kAddressMask;
    // Tested for each byte, so a block that runs from a mapped page into an unmapped one stores
    // just its mapped part.
    if (kinds_[Page(at)] != PageKind::kUnmapped) {
      bytes_[at] = char8_t(in[i]);
      ++generations_[Page(at)].count;
    }
  }
}

bool Memory::IsDirty(std::uint32_t begin, std::uint32_t size) const {
  if (size == 0) return false;
  const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{begin} + size, kSize);
  for (std::uint32_t page = Page(begin); page < (end + kPageSize - 1) >> kPageBits; ++page) {
    if (dirty_[page]) return true;
  }
  return false;
}

bool Memory::TakeDirty(std::uint32_t begin, std::uint32_t size) {
  if (size == 0) return false;
  bool any = false;
  const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{begin} + size, kSize);
  for (std::uint32_t page = Page(begin); page < (end + kPageSize - 1) >> kPageBits; ++page) {
    any = any || dirty_[page];
    // Clears the page's whole mark even if the range covers only part of it. A range of 4000 bytes
    // at B8000h ends at B8FA0h but clears four full pages, up to B8FFFh.
    dirty_[page] = false;
  }
  return any;
}

}  // namespace vx::pc
