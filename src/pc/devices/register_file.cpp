#include "pc/devices/register_file.h"

#include <utility>

namespace vx::pc {

IndexedRegisterFile::IndexedRegisterFile(std::vector<Spec> specs, std::uint8_t unreadable)
    : specs_(std::move(specs)), values_(specs_.size(), 0), unreadable_(unreadable) {}

std::uint8_t IndexedRegisterFile::ReadData() {
  if (extension_ != nullptr) {
    if (auto value = extension_->ReadExtended(index_)) return *value;
  }
  if (index_ >= values_.size() || !specs_[index_].readable) return unreadable_;
  return values_[index_];
}

void IndexedRegisterFile::WriteData(std::uint8_t value) {
  if (extension_ != nullptr && extension_->WriteExtended(index_, value)) return;
  if (index_ < values_.size()) values_[index_] = value & specs_[index_].mask;
}

std::uint8_t IndexedRegisterFile::Get(std::uint8_t index) const {
  return index < values_.size() ? values_[index] : 0;
}

void IndexedRegisterFile::Set(std::uint8_t index, std::uint8_t value) {
  if (index < values_.size()) values_[index] = value & specs_[index].mask;
}

}  // namespace vx::pc
