/*
 * Hands out paragraph blocks from the low end of one memory range and counts heap bytes against
 * its top. Free runs are not stored: they are worked out as the gaps between neighbours in
 * `blocks_`, so every scan relies on the address order that both inserting methods keep.
 * BlockLimit holds blocks below the heap's share, and HeapLargestFree holds the heap above the
 * highest block. Reset comes first, since both bounds start at zero.
 */
#include "pc/dos/dos_memory.h"

#include <algorithm>

namespace vx::pc {

void DosMemory::Reset(std::uint16_t first, std::uint16_t end) {
  first_ = first;
  // An end below `first` becomes an empty range, so `end_ - first_` cannot wrap.
  end_ = std::max<std::uint32_t>(first, end);
  blocks_.clear();
  heap_used_ = 0;
}

std::uint32_t DosMemory::BlockLimit() const {
  // A partly used paragraph is lost to blocks: 17 heap bytes take 2 paragraphs.
  const std::uint32_t heap_paragraphs = (heap_used_ + 15) / 16;
  return end_ - std::min(heap_paragraphs, end_ - first_);
}

std::uint32_t DosMemory::FreeAfter(std::size_t index) const {
  const std::uint32_t from = blocks_[index].segment + std::uint32_t{blocks_[index].paragraphs};
  const std::uint32_t to = index + 1 < blocks_.size() ? blocks_[index + 1].segment : BlockLimit();
  return to > from ? to - from : 0;
}

std::vector<DosMemory::Block>::const_iterator DosMemory::Find(std::uint16_t segment) const {
  return std::find_if(blocks_.begin(), blocks_.end(),
                      [segment](const Block& block) { return block.segment == segment; });
}

bool DosMemory::IsBlock(std::uint16_t segment) const { return Find(segment) != blocks_.end(); }

std::optional<std::uint16_t> DosMemory::Allocate(std::uint16_t paragraphs, std::uint16_t owner) {
  std::uint32_t from = first_;
  // The extra last pass, with `i` equal to the block count, tests the run between the highest
  // block and BlockLimit.
  for (std::size_t i = 0; i <= blocks_.size(); ++i) {
    const std::uint32_t to = i < blocks_.size() ? blocks_[i].segment : BlockLimit();
    if (to >= from && to - from >= paragraphs) {
      blocks_.insert(blocks_.begin() + std::ptrdiff_t(i),
                     Block{std::uint16_t(from), paragraphs, owner});
      return std::uint16_t(from);
    }
    if (i < blocks_.size()) from = blocks_[i].segment + std::uint32_t{blocks_[i].paragraphs};
  }
  return std::nullopt;
}

bool DosMemory::Claim(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t owner) {
  // Summed in 32 bits so that a block reaching past FFFFh fails the limit test instead of
  // wrapping.
  const std::uint32_t end = std::uint32_t{segment} + paragraphs;
  if (segment < first_ || end > BlockLimit()) return false;
  auto at = blocks_.begin();
  while (at != blocks_.end() && at->segment + std::uint32_t{at->paragraphs} <= segment) ++at;
  // The first block ending above `segment` is the only one that needs an overlap test, and its
  // position is also where the insert keeps the order.
  if (at != blocks_.end() && at->segment < end) return false;
  blocks_.insert(at, Block{segment, paragraphs, owner});
  return true;
}

bool DosMemory::Free(std::uint16_t segment) {
  const auto found = Find(segment);
  if (found == blocks_.end()) return false;
  // Adjoining free runs merge by themselves once the block between them is gone.
  blocks_.erase(found);
  return true;
}

std::uint16_t DosMemory::MostInPlace(std::uint16_t segment) const {
  const auto found = Find(segment);
  if (found == blocks_.end()) return 0;
  const std::size_t index = std::size_t(found - blocks_.begin());
  return std::uint16_t(std::min<std::uint32_t>(found->paragraphs + FreeAfter(index), 0xFFFF));
}

bool DosMemory::Resize(std::uint16_t segment, std::uint16_t paragraphs) {
  const auto found = Find(segment);
  // Shrinking passes this test, because MostInPlace is at least the present size.
  if (found == blocks_.end() || paragraphs > MostInPlace(segment)) return false;
  blocks_[std::size_t(found - blocks_.begin())].paragraphs = paragraphs;
  return true;
}

std::uint16_t DosMemory::LargestFree() const {
  std::uint32_t largest = 0;
  std::uint32_t from = first_;
  for (std::size_t i = 0; i <= blocks_.size(); ++i) {
    const std::uint32_t to = i < blocks_.size() ? blocks_[i].segment : BlockLimit();
    if (to > from) largest = std::max(largest, to - from);
    if (i < blocks_.size()) from = blocks_[i].segment + std::uint32_t{blocks_[i].paragraphs};
  }
  return std::uint16_t(std::min<std::uint32_t>(largest, 0xFFFF));
}

// Counts gaps between blocks too, so it can exceed what HeapAllocate will grant.
std::uint32_t DosMemory::HeapTotalFree() const {
  std::uint32_t held = 0;
  for (const Block& block : blocks_) held += block.paragraphs;
  const std::uint32_t bytes = (end_ - first_) * 16;
  const std::uint32_t used = held * 16 + heap_used_;
  return bytes > used ? bytes - used : 0;
}

std::uint32_t DosMemory::TopBlockEnd() const {
  return blocks_.empty() ? first_
                         : blocks_.back().segment + std::uint32_t{blocks_.back().paragraphs};
}

std::uint32_t DosMemory::HeapLargestFree() const {
  // The heap's paragraphs come off the top: they must not reach into the highest block.
  const std::uint32_t above = (end_ - TopBlockEnd()) * 16;
  // With 10h paragraphs (256 bytes) above the highest block and 100 bytes used, at most 156 are
  // left.
  return std::min(HeapTotalFree(), above > heap_used_ ? above - heap_used_ : 0);
}

bool DosMemory::HeapAllocate(std::uint32_t bytes) {
  // This test keeps the heap's rounded-up share above the highest block, so BlockLimit never drops
  // below that block's end.
  if (bytes > HeapLargestFree()) return false;
  heap_used_ += bytes;
  return true;
}

// Only the count falls; blocks regain a paragraph when the rounded share shrinks, as from 17 bytes
// to 16.
void DosMemory::HeapRelease(std::uint32_t bytes) {
  // Releasing more than is taken cannot make memory appear.
  heap_used_ -= std::min(bytes, heap_used_);
}

}  // namespace vx::pc
