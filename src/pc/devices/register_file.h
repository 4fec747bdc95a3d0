// An indexed register file behind an index port and a data port (CRT controllers, sequencer,
// graphics controller). A chipset model can claim extra indexes through an extension.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vx::pc {

// Extended registers of a chipset model. Consulted before the standard registers for every
// index; return nothing / false to leave an index to the standard file.
class RegisterExtension {
 public:
  virtual ~RegisterExtension() = default;
  virtual std::optional<std::uint8_t> ReadExtended(std::uint8_t index) = 0;
  virtual bool WriteExtended(std::uint8_t index, std::uint8_t value) = 0;
};

class IndexedRegisterFile {
 public:
  // One standard register: the bits that store, and whether software can read it back.
  struct StandardRegister {
    std::uint8_t mask = 0xFF;
    bool readable = true;
  };

  // `unreadable` is what a write-only or missing register reads as.
  IndexedRegisterFile(std::vector<StandardRegister> registers, std::uint8_t unreadable);

  std::uint8_t index() const { return index_; }
  void SetIndex(std::uint8_t index) { index_ = index; }
  std::uint8_t ReadData();
  void WriteData(std::uint8_t value);

  // Direct access for the adapter itself (no extension, no readability rule).
  std::uint8_t Get(std::uint8_t index) const;
  void Set(std::uint8_t index, std::uint8_t value);
  std::size_t size() const { return values_.size(); }

  void SetExtension(RegisterExtension* extension) { extension_ = extension; }  // non-owning

 private:
  std::vector<StandardRegister> registers_;
  std::vector<std::uint8_t> values_;
  std::uint8_t unreadable_ = 0xFF;
  std::uint8_t index_ = 0;
  RegisterExtension* extension_ = nullptr;
};

}  // namespace vx::pc
