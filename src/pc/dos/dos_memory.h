// DOS's memory blocks (INT 21h AH=48h, 49h, 4Ah) in paragraphs above the program's PSP, and the
// program's own heap, which the host side accounts in bytes and which takes its share from the
// top of the same memory, so that neither can hand out what the other holds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vx::pc {

class DosMemory {
 public:
  // Memory from `first` up to (not including) `end`, all free.
  void Reset(std::uint16_t first, std::uint16_t end);

  // A block of `paragraphs` at the lowest place it fits; none when no free run is long enough.
  std::optional<std::uint16_t> Allocate(std::uint16_t paragraphs, std::uint16_t owner);
  // A block at a given place, as the loader takes the program's own; false when it is not free.
  bool Claim(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t owner);
  bool Free(std::uint16_t segment);
  // Grows or shrinks a block in place; false (and nothing changed) when it cannot grow so far.
  bool Resize(std::uint16_t segment, std::uint16_t paragraphs);
  // The most a block at `segment` could hold in place, for the failure report of a resize.
  std::uint16_t MostInPlace(std::uint16_t segment) const;
  // The longest free run that a new block could take.
  std::uint16_t LargestFree() const;
  bool IsBlock(std::uint16_t segment) const;

  // The program's heap in bytes: what the blocks leave, and of that what lies above the highest
  // block, where the heap grows down from the top.
  std::uint32_t HeapTotalFree() const;
  std::uint32_t HeapLargestFree() const;
  bool HeapAllocate(std::uint32_t bytes);
  void HeapRelease(std::uint32_t bytes);

 private:
  struct Block {
    std::uint16_t segment = 0;
    std::uint16_t paragraphs = 0;
    std::uint16_t owner = 0;
  };
  // The end of what blocks may use: the heap's share is taken from the top.
  std::uint32_t BlockLimit() const;
  std::uint32_t FreeAfter(std::size_t index) const;  // the run after block `index`
  std::vector<Block>::const_iterator Find(std::uint16_t segment) const;
  std::uint32_t TopBlockEnd() const;

  std::uint32_t first_ = 0;
  std::uint32_t end_ = 0;
  std::vector<Block> blocks_;  // in address order
  std::uint32_t heap_used_ = 0;
};

}  // namespace vx::pc
