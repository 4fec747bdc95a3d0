// An ordered collection of entries: an array of references kept sorted by a compare function,
// with a capacity that grows by a fixed step and an upper limit of 16380 entries. The owning
// kind (Systems) destroys its entries; the view (ByName) only drops its references. The array
// is accounted on the heap like the entries themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/heap_charge.h"
#include "database/system_entry.h"

namespace vx::database {

enum class InsertResult : std::uint8_t {
  kInserted,
  kEqualExists,  // an equal entry is there and equal keys are not allowed
  kFull,         // the collection holds its limit of entries
  kNoMemory,     // the heap had no room to grow the array
};

struct SearchResult {
  bool found = false;
  int index = 0;  // where the key is, or would be inserted
};

template <typename Slot>
class OrderedCollection {
 public:
  using Compare = int (*)(const SystemEntry&, const SystemEntry&);
  static constexpr int kMaxCount = 16380;
  static constexpr std::uint32_t kHeaderBytes = 16;
  static constexpr std::uint32_t kReferenceBytes = 4;
  static constexpr bool kOwning = !std::is_pointer_v<Slot>;

  OrderedCollection(Platform* heap, Compare compare, bool duplicates, int capacity = 256,
                    int step = 16)
      : compare_(compare),
        duplicates_(duplicates),
        capacity_(capacity < 0 ? 0 : (capacity > kMaxCount ? kMaxCount : capacity)),
        step_(step < 1 ? 1 : step),
        charge_(heap, ArrayBytes(capacity_)) {}
  OrderedCollection(const OrderedCollection&) = delete;
  OrderedCollection& operator=(const OrderedCollection&) = delete;

  int Count() const { return int(items_.size()); }
  int capacity() const { return capacity_; }
  bool duplicates() const { return duplicates_; }
  SystemEntry& At(int index) const { return *items_[std::size_t(index)]; }

  // Halving search under the collection's order; with equal keys allowed it finds the
  // leftmost equal entry.
  SearchResult SearchEntry(const SystemEntry& key) const {
    SearchResult result;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
      const int middle = (low + high) / 2;
      const int order = compare_(At(middle), key);
      if (order < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
        if (order == 0) {
          result.found = true;
          if (!duplicates_) low = middle;
        }
      }
    }
    result.index = low;
    return result;
  }

  // The index of that very entry, or -1.
  int IndexOf(const SystemEntry& entry) const {
    const SearchResult search = SearchEntry(entry);
    if (!search.found) return -1;
    int index = search.index;
    while (index < Count() && &At(index) != &entry && compare_(At(index), entry) == 0) ++index;
    return index < Count() && &At(index) == &entry ? index : -1;
  }

  // Owning: takes the entry when it is inserted, leaves it with the caller otherwise.
  // View: stores a reference.
  InsertResult Insert(Slot& slot) {
    const SearchResult search = SearchEntry(*slot);
    if (search.found && !duplicates_) return InsertResult::kEqualExists;
    if (Count() >= kMaxCount) return InsertResult::kFull;
    if (Count() >= capacity_) {
      const int grown = capacity_ + step_ > kMaxCount ? kMaxCount : capacity_ + step_;
      if (!charge_.Resize(ArrayBytes(grown))) return InsertResult::kNoMemory;
      capacity_ = grown;
    }
    if constexpr (kOwning) {
      items_.insert(items_.begin() + search.index, std::move(slot));
    } else {
      items_.insert(items_.begin() + search.index, slot);
    }
    return InsertResult::kInserted;
  }

  // Takes the entry at `index` out: the owning kind hands it back, the view returns nothing.
  Slot Remove(int index) {
    Slot slot = std::move(items_[std::size_t(index)]);
    items_.erase(items_.begin() + index);
    return slot;
  }

  // Bytes on the heap: the entries (when owned or not, as the status screen counts them), the
  // reference array and the collection's own record.
  std::uint32_t Footprint() const {
    std::uint32_t bytes = 0;
    for (const Slot& slot : items_) bytes += slot->Footprint();
    return bytes + ArrayBytes(capacity_);
  }

 private:
  static std::uint32_t ArrayBytes(int capacity) {
    return kReferenceBytes * std::uint32_t(capacity) + kHeaderBytes;
  }

  Compare compare_ = nullptr;
  bool duplicates_ = false;
  int capacity_ = 0;
  int step_ = 16;
  std::vector<Slot> items_;
  HeapCharge charge_;
};

// Systems owns its entries; ByName refers to the same entries.
using Systems = OrderedCollection<std::unique_ptr<SystemEntry>>;
using ByName = OrderedCollection<SystemEntry*>;

template <typename Slot>
std::uint32_t CollectionFootprint(const OrderedCollection<Slot>& collection) {
  return collection.Footprint();
}

}  // namespace vx::database
