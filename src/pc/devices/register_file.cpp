/*
 * Keeps the registers behind an index and data port: program accesses ask the extension first and
 * then the standard file, while the adapter's Get and Set skip the extension.
 */
#include "pc/devices/register_file.h"

#include <utility>

namespace vx::pc {

// The class declares registers_ before values_, so it is already filled when its size is taken;
// the moved-from parameter could not supply it.
IndexedRegisterFile::IndexedRegisterFile(std::vector<StandardRegister> registers,
                                         std::uint8_t unreadable)
    : registers_(std::move(registers)), values_(registers_.size(), 0), unreadable_(unreadable) {}

std::uint8_t IndexedRegisterFile::ReadData() {
  if (extension_ != nullptr) {
    if (auto value = extension_->ReadExtended(index_)) return *value;
  }
  if (index_ >= values_.size() || !registers_[index_].readable) return unreadable_;
  return values_[index_];
}

void IndexedRegisterFile::WriteData(std::uint8_t value) {
  if (extension_ != nullptr && extension_->WriteExtended(index_, value)) return;
  if (index_ < values_.size()) values_[index_] = value & registers_[index_].mask;
}

// A missing index gives 0 here, not unreadable_.
std::uint8_t IndexedRegisterFile::Get(std::uint8_t index) const {
  return index < values_.size() ? values_[index] : 0;
}

void IndexedRegisterFile::Set(std::uint8_t index, std::uint8_t value) {
  if (index < values_.size()) values_[index] = value & registers_[index].mask;
}

}  // namespace vx::pc
