// The DMA page registers beside the 8237: the upper address bits of each channel's transfers.
// The PC/XT has a 74LS670 at 80h-83h whose four registers the processor can only write (its
// read side drives the address bus); AT-class boards have a 74LS612 with sixteen registers at
// 80h-8Fh that read back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/devices/port_bus.h"

namespace vx::pc {

class DmaPageRegisters final : public PortHandler {
 public:
  static constexpr std::uint16_t kBase = 0x80;
  enum class Kind : std::uint8_t {
    kXt,  // 4 write-only registers of 4 bits
    kAt,  // 16 readable registers of 8 bits
  };
  explicit DmaPageRegisters(Kind kind) : kind_(kind) {}

  [[nodiscard]] bool Attach(PortBus& bus);
  // The page of register `index` (80h + index), for the tests.
  std::uint8_t Page(int index) const;

  std::uint8_t In(std::uint16_t port, Cycles now) override;
  void Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

 private:
  int Count() const { return kind_ == Kind::kXt ? 4 : 16; }

  Kind kind_;
  std::array<std::uint8_t, 16> pages_{};
  std::optional<PortRegistration> registration_;
};

}  // namespace vx::pc
