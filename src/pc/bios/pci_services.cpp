#include "pc/bios/pci_services.h"

namespace vx::pc {
namespace {

constexpr std::uint8_t kSuccessful = 0x00;
constexpr std::uint8_t kUnsupported = 0x81;
constexpr std::uint8_t kDeviceNotFound = 0x86;
constexpr std::uint8_t kBadRegister = 0x87;
constexpr std::uint32_t kPciSignature = 0x20494350;  // "PCI "

}  // namespace

PciServices::PciServices(BiosContext& context) : context_(context) {
  if (const auto bridge = context_.profile().bios.pci_host_bridge) bridge_.emplace(*bridge);
}

void PciServices::Call(CpuState& r, ServiceFlags& flags) {
  if (!bridge_) return;
  auto finish = [&](std::uint8_t status) {
    r.set_ax(WithHigh(r.ax(), status));
    flags.carry = status != kSuccessful;
  };
  const std::uint8_t al = std::uint8_t(r.ax());
  // Bus 0, device 0, function 0 is the only device: BH = 0, BL = 0.
  const bool bridge_addressed = r.bx() == 0;
  const std::uint16_t reg = r.di();
  switch (al) {
    case 0x01:  // present: version 2.10, configuration mechanism 1, one bus
      r.set_ax(0x0001);
      r.set_bx(0x0210);
      r.set_cx(0x0000);
      r.gpr[kEdx] = kPciSignature;
      flags.carry = false;
      return;
    case 0x02:  // find device CX of vendor DX, index SI
      if (r.dx() == bridge_->vendor() && r.cx() == bridge_->device() && r.si() == 0) {
        r.set_bx(0x0000);
        finish(kSuccessful);
      } else {
        finish(kDeviceNotFound);
      }
      return;
    case 0x08:    // read configuration byte DI into CL
    case 0x09:    // word into CX
    case 0x0A:    // dword into ECX
    case 0x0B:    // write byte CL to DI
    case 0x0C:    // word CX
    case 0x0D: {  // dword ECX
      const unsigned size = al == 0x08 || al == 0x0B ? 1 : al == 0x09 || al == 0x0C ? 2 : 4;
      if (!bridge_addressed) return finish(kDeviceNotFound);
      if (reg > 0x100 - size || reg % size != 0) return finish(kBadRegister);
      if (al <= 0x0A) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
          value |= std::uint32_t(bridge_->Read8(std::uint8_t(reg + i))) << (8 * i);
        }
        const std::uint32_t mask = size == 4 ? ~0u : (1u << (8 * size)) - 1;
        r.gpr[kEcx] = (r.gpr[kEcx] & ~mask) | value;
      } else {
        for (unsigned i = 0; i < size; ++i) {
          bridge_->Write8(std::uint8_t(reg + i), std::uint8_t(r.gpr[kEcx] >> (8 * i)));
        }
      }
      return finish(kSuccessful);
    }
    default:
      context_.Unknown(0x1A, r);
      return finish(kUnsupported);
  }
}

}  // namespace vx::pc
