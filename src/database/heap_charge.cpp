/*
 * Ties an amount of platform heap to an object's lifetime: construction allocates, Resize adjusts
 * and destruction gives back what bytes_ records. Moving zeroes the source's bytes_, so a share is
 * released once.
 */
#include "database/heap_charge.h"

#include <utility>

namespace vx::database {

HeapCharge::HeapCharge(Platform* heap, std::uint32_t bytes) : heap_(heap) {
  if (heap_ && bytes > 0) {
    ok_ = heap_->HeapAllocate(bytes);
    if (ok_) bytes_ = bytes;
  }
}

HeapCharge::~HeapCharge() { Release(); }

HeapCharge::HeapCharge(HeapCharge&& other) noexcept
    : heap_(other.heap_), bytes_(std::exchange(other.bytes_, 0)), ok_(other.ok_) {}

HeapCharge& HeapCharge::operator=(HeapCharge&& other) noexcept {
  if (this != &other) {
    // The share held so far goes back first; overwriting bytes_ would leak it.
    Release();
    heap_ = other.heap_;
    bytes_ = std::exchange(other.bytes_, 0);
    ok_ = other.ok_;
  }
  return *this;
}

void HeapCharge::Release() {
  if (heap_ && bytes_ > 0) heap_->HeapRelease(bytes_);
  bytes_ = 0;
}

bool HeapCharge::Resize(std::uint32_t bytes) {
  if (!heap_) return true;
  if (bytes > bytes_) {
    // The new block is taken while the old one is still held, as a reallocation would.
    if (!heap_->HeapAllocate(bytes)) return false;
    heap_->HeapRelease(bytes_);
  } else if (bytes < bytes_) {
    // Shrinking cannot fail: going from 150 to 100 just returns 50.
    heap_->HeapRelease(bytes_ - bytes);
  }
  bytes_ = bytes;
  ok_ = true;
  return true;
}

}  // namespace vx::database
