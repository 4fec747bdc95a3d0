/*
 * Builds the additional devices a machine profile asks for and connects them to the port bus. The
 * constructor only creates them; nothing answers on a port until Attach is called. Attach stops at
 * the first conflict and returns its message, and an empty string means success.
 */
#include "pc/board_extras.h"

#include "base/numbers.h"
#include "pc/devices/cga.h"
#include "pc/devices/ega_vga.h"

namespace vx::pc {

BoardExtras::BoardExtras(const MachineProfile& profile,
                         std::span<const std::unique_ptr<VideoAdapter>> adapters) {
  // Adapters and video profiles are paired by position, so the shorter list sets the end.
  for (std::size_t i = 0; i < adapters.size() && i < profile.video.size(); ++i) {
    const VideoProfile& video = profile.video[i];
    VideoAdapter* adapter = adapters[i].get();
    if (!video.chipset.empty()) {
      auto* vga = dynamic_cast<EgaAdapter*>(adapter);
      const ChipsetFamily* family = FindChipsetFamily(video.chipset);
      // The chipset extends an EgaAdapter, so other adapters, and names without a known family,
      // get none.
      if (vga != nullptr && family != nullptr) {
        chipsets_.push_back(std::make_unique<SvgaChipset>(*family, *vga, video.chipset_registers));
      }
    }
    if (auto* cga = dynamic_cast<CgaAdapter*>(adapter))
      cga->SetStatusHighBits(video.status_high_bits);
    if (!video.fixed_ports.empty()) {
      fixed_ports_.push_back(std::make_unique<FixedPorts>(video.fixed_ports));
    }
  }
  const BiosProfile& bios = profile.bios;
  if (bios.pos_registers) {
    std::vector<PosSlot> slots;
    for (const PosAdapter& adapter : bios.pos_adapters) {
      slots.push_back({adapter.slot, adapter.id, adapter.pos});
      // An XGA stays in the slot list and also gets its own registers, at a base derived from its
      // first POS byte.
      if (IsXgaId(adapter.id)) {
        xgas_.push_back(std::make_unique<XgaRegisters>(XgaIoBase(adapter.pos[0]), bios.xga_mode));
      }
    }
    pos_ = std::make_unique<PosRegisters>(std::move(slots));
  }
}

std::string BoardExtras::Attach(PortBus& bus) {
  for (const auto& chipset : chipsets_) {
    if (!chipset->Attach(bus)) {
      return "the chipset " + std::string(chipset->family().name) +
             " cannot use its ports: another device answers there";
    }
  }
  for (const auto& ports : fixed_ports_) {
    if (!ports->Attach(bus)) return "a fixed port of the video card is taken";
  }
  // Without POS registers in the profile pos_ is null and this step is skipped.
  if (pos_ && !pos_->Attach(bus)) return "the POS registers' ports are taken";
  for (const auto& xga : xgas_) {
    if (!xga->Attach(bus)) return "the XGA's ports at " + FormatHex(xga->base(), 4) + "h are taken";
  }
  return {};
}

}  // namespace vx::pc
