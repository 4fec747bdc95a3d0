// A share of the program's heap held for as long as the object lives: what a real-mode program
// would have allocated for a record, a text or a buffer. Keeps the heap figures (the import's
// memory threshold, the status screen, the leak report at exit) true to what the database holds.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vx::database {

// The heap hands out blocks in multiples of 8 bytes.
constexpr std::uint32_t HeapBlock(std::uint32_t bytes) { return (bytes + 7) & ~std::uint32_t{7}; }

class HeapCharge {
 public:
  HeapCharge() = default;
  // Tries to take `bytes` from the heap; ok() says whether it got them. No heap: nothing held.
  HeapCharge(Platform* heap, std::uint32_t bytes);
  ~HeapCharge();
  HeapCharge(HeapCharge&& other) noexcept;
  HeapCharge& operator=(HeapCharge&& other) noexcept;
  HeapCharge(const HeapCharge&) = delete;
  HeapCharge& operator=(const HeapCharge&) = delete;

  // Changes the share to `bytes`; on failure the old share stays and false is returned.
  bool Resize(std::uint32_t bytes);
  bool ok() const { return ok_; }
  std::uint32_t bytes() const { return bytes_; }

 private:
  void Release();

  Platform* heap_ = nullptr;
  std::uint32_t bytes_ = 0;
  bool ok_ = true;
};

}  // namespace vx::database
