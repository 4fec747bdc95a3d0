#include "pc/bios/bios_services.h"

#include "pc/bios/rom_image.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

constexpr std::uint16_t kDisketteParameters = 0xEFC7;

}  // namespace

BiosServices::BiosServices(const MachineProfile& profile, Memory& memory, Keyboard& keyboard,
                           std::vector<BiosAdapter> adapters, LogSink* log)
    : context_(profile, memory, log),
      video_(context_, std::move(adapters)),
      keyboard_(context_, keyboard),
      time_(context_),
      pci_(context_),
      system_(context_) {}

void BiosServices::PowerOn(const PowerOnTime& time) {
  Memory& memory = context_.memory();
  const MachineProfile& profile = context_.profile();
  // Vectors: every one to a plain IRET first, then the services and the spare IRQ handlers.
  auto set_vector = [&](std::uint8_t vector, std::uint16_t segment, std::uint16_t offset) {
    memory.Write16(std::uint32_t(vector) * 4, offset);
    memory.Write16(std::uint32_t(vector) * 4 + 2, segment);
  };
  for (int vector = 0; vector < 256; ++vector) {
    set_vector(std::uint8_t(vector), kSystemRomSegment, kIretOffset);
  }
  for (std::uint8_t irq = 0x0A; irq <= 0x0F; ++irq)
    set_vector(irq, kSystemRomSegment, kSpareIrqOffset);
  if (context_.at_class()) {
    for (std::uint8_t irq = 0x70; irq <= 0x77; ++irq) {
      set_vector(irq, kSystemRomSegment, kSpareIrqOffset + 8);
    }
  }
  for (const StubPlace& place : BiosStubPlaces())
    set_vector(place.vector, kSystemRomSegment, place.offset);
  set_vector(0x00, kSystemRomSegment, kFaultTrapOffset);  // a divide error would repeat forever
  set_vector(0x06, kSystemRomSegment, kFaultTrapOffset);  // invalid opcode
  set_vector(0x18, kSystemRomSegment, profile.bios.entry_offset);
  set_vector(0x19, kSystemRomSegment, profile.bios.entry_offset);
  set_vector(0x1D, kSystemRomSegment, kVideoParametersOffset);
  set_vector(0x1E, kSystemRomSegment, kDisketteParameters);
  set_vector(0x1F, 0, 0);
  if (video_.HasEgaBios() || video_.HasPs2VideoBios()) {
    set_vector(0x43, kSystemRomSegment, kFontOffset);
  }

  // The data area, each group filling in its own fields; the video modes come last, as their
  // bits of the equipment word depend on the adapter that shows them.
  for (std::uint16_t offset = 0; offset < 0x100; ++offset) context_.SetByte(offset, 0);
  system_.PowerOn();
  keyboard_.PowerOn();
  time_.PowerOn(time);
  video_.PowerOn();
}

bool BiosServices::Serves(std::uint8_t vector) const { return BiosStubOffset(vector).has_value(); }

std::uint64_t BiosServices::CostOf(std::uint8_t vector, std::uint8_t ah) const {
  if (vector == 0x08) return kTickCycles;
  if (vector == 0x10 && ah == 0x00) return kModeSetCycles;
  return kServiceCycles;
}

void BiosServices::Tick() {
  time_.Tick();
  keyboard_.DeliverKeys();
}

ServiceResult BiosServices::Call(std::uint8_t vector, CpuState& r, ServiceFlags& flags) {
  // A vendor's own function, as the profile answers it, comes before the standard ones.
  if (const VendorCall* call = context_.VendorAnswer(vector, r.ax())) {
    if (call->registers[0]) r.set_ax(*call->registers[0]);
    if (call->registers[1]) r.set_bx(*call->registers[1]);
    if (call->registers[2]) r.set_cx(*call->registers[2]);
    if (call->registers[3]) r.set_dx(*call->registers[3]);
    flags.carry = call->carry;
    return ServiceResult::kDone;
  }
  switch (vector) {
    case 0x08:
      Tick();
      break;
    case 0x09:
      keyboard_.DeliverKeys();
      break;
    case 0x10:
      video_.Call(r, flags);
      break;
    case 0x16:
      return keyboard_.Call(r, flags);
    case 0x1A:
      if (HighByte(r.ax()) == 0xB1 && pci_.present()) {
        pci_.Call(r, flags);
      } else {
        time_.Call(r, flags);
      }
      break;
    default:
      system_.Call(vector, r, flags);
      break;
  }
  return ServiceResult::kDone;
}

}  // namespace vx::pc
