/*
 * Answers the Micro Channel setup ports and the XGA's own register block, each through a
 * PortHandler that its Attach puts on the bus. Writes to 94h and 96h choose what is in setup, and
 * that state decides what 100h-107h read. XgaRegisters works apart from it, with a latched index
 * that steers its data port.
 */
#include "pc/devices/pos_registers.h"

namespace vx::pc {

bool PosRegisters::Attach(PortBus& bus) {
  for (PortRange range : {PortRange{0x94, 0x94}, PortRange{0x96, 0x96}, PortRange{0x100, 0x107}}) {
    auto registration = bus.Register(range, *this);
    if (!registration) {
      // Destroying the registrations gives back the ranges already claimed, so a failed Attach
      // holds no ports.
      registrations_.clear();
      return false;
    }
    registrations_.push_back(std::move(*registration));
  }
  return true;
}

std::uint8_t PosRegisters::In(std::uint16_t port, Cycles) {
  if (port == 0x94) return board_setup_ ? 0xDF : 0xFF;
  // Bit 3 plus a zero-based slot number, the form Out takes: 0Ah selects slot 3 and reads back as
  // 0Ah.
  if (port == 0x96) return slot_setup_ ? std::uint8_t(0x08 | (*slot_setup_ - 1)) : 0x00;
  const unsigned offset = port - 0x100u;
  if (board_setup_) return 0xFF;  // the system board's own POS: nothing this machine uses
  if (!slot_setup_) return 0xFF;
  for (const PosSlot& slot : slots_) {
    if (slot.slot != *slot_setup_) continue;
    if (offset == 0) return std::uint8_t(slot.id);
    if (offset == 1) return std::uint8_t(slot.id >> 8);
    // Offsets 2-5 map to pos[0]-pos[3]; for ID 8FD8h, offsets 0 and 1 read D8h and 8Fh.
    if (offset <= 5) return slot.pos[offset - 2];
    return 0xFF;
  }
  return 0xFF;  // an empty slot
}

void PosRegisters::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  if (port == 0x94) {
    board_setup_ = (value & 0x80) == 0;
  } else if (port == 0x96) {
    if ((value & 0x08) != 0) {
      slot_setup_ = std::uint8_t((value & 0x07) + 1);
    } else {
      slot_setup_.reset();
    }
  } else if (slot_setup_ && port >= 0x102 && port <= 0x105) {
    for (PosSlot& slot : slots_) {
      if (slot.slot == *slot_setup_) slot.pos[port - 0x102] = value;
    }
  }
}

XgaRegisters::XgaRegisters(std::uint16_t base, bool xga_mode)
    : base_(base), mode_(xga_mode ? 0x05 : 0x00) {
  indexed_[0x52] = 0x0A;  // border colour, as the XGA's BIOS leaves it
}

bool XgaRegisters::Attach(PortBus& bus) {
  registration_ = bus.Register({base_, std::uint16_t(base_ + 0x0F)}, *this);
  return registration_.has_value();
}

std::uint8_t XgaRegisters::In(std::uint16_t port, Cycles) {
  // Stays within 0-0Fh because the bus forwards only ports of the range claimed in Attach.
  const unsigned offset = port - base_;
  if (offset == 0) return mode_;
  if (offset == 0x0A) return index_;
  if (offset == 0x0B) return indexed_[index_];
  return 0x00;
}

void XgaRegisters::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  const unsigned offset = port - base_;
  if (offset == 0) {
    mode_ = value & 0x07;
  } else if (offset == 0x0A) {
    index_ = value;
  } else if (offset == 0x0B) {
    indexed_[index_] = value;
  }
}

}  // namespace vx::pc
