#include "pc/bios/system_services.h"

#include <algorithm>

#include "pc/profile/rom_layout.h"

namespace vx::pc {

SystemServices::SystemServices(BiosContext& context) : context_(context) {}

void SystemServices::PowerOn() {
  const MachineProfile& profile = context_.profile();
  std::uint16_t equipment = 0x0001;  // one diskette drive
  if (profile.processor.coprocessor != Coprocessor::kNone) equipment |= 0x0002;
  if (!context_.at_class()) equipment |= 0x000C;  // planar RAM fully populated
  context_.SetWord(bda::kEquipment, equipment);
  context_.SetWord(bda::kMemoryKb, std::uint16_t(profile.memory.conventional_kb));
  context_.SetWord(bda::kResetFlag, 0x1234);
}

void SystemServices::Call(std::uint8_t vector, CpuState& r, ServiceFlags& flags) {
  switch (vector) {
    case 0x11:  // equipment word
      r.set_ax(context_.Word(bda::kEquipment));
      return;
    case 0x12:  // conventional memory in KB
      r.set_ax(context_.Word(bda::kMemoryKb));
      return;
    case 0x13:
      Int13(r, flags);
      return;
    case 0x14:  // no serial ports: time-out
      r.set_ax(std::uint16_t(r.ax() | 0x8000));
      return;
    case 0x15:
      Int15(r, flags);
      return;
    case 0x17:  // no printer: time-out
      r.set_ax(WithHigh(r.ax(), 0x01));
      return;
    default:
      context_.Unknown(vector, r);
      return;
  }
}

void SystemServices::Int13(CpuState& r, ServiceFlags& flags) {
  const std::uint8_t ah = HighByte(r.ax());
  if (ah == 0x00) {  // reset: nothing to do
    r.set_ax(r.ax() & 0x00FF);
    flags.carry = false;
    context_.SetByte(bda::kDisketteStatus, 0);
    return;
  }
  // No drive answers: "drive not ready".
  context_.Unknown(0x13, r);
  r.set_ax(WithHigh(r.ax(), 0x80));
  context_.SetByte(bda::kDisketteStatus, 0x80);
  flags.carry = true;
}

void SystemServices::Int15(CpuState& r, ServiceFlags& flags) {
  const MachineProfile& profile = context_.profile();
  const std::uint8_t ah = HighByte(r.ax());
  auto unsupported = [&] {
    r.set_ax(WithHigh(r.ax(), 0x86));
    flags.carry = true;
  };
  switch (ah) {
    case 0xC0:  // ES:BX -> system configuration table
      if (!profile.bios.configuration_table) {
        unsupported();
        return;
      }
      r.sreg[kEs] = kSystemRomSegment;
      r.set_bx(kConfigTableOffset);
      r.set_ax(r.ax() & 0x00FF);
      flags.carry = false;
      return;
    case 0x88:  // extended memory in KB
      if (!context_.at_class()) break;
      r.set_ax(std::uint16_t(std::min<std::uint32_t>(profile.memory.extended_kb, 0xFFFF)));
      flags.carry = false;
      return;
    case 0x90:  // device busy / interrupt complete: nothing waits here
    case 0x91:
      if (!context_.at_class()) break;
      r.set_ax(r.ax() & 0x00FF);
      flags.carry = false;
      return;
    case 0xC4:  // Micro Channel POS: AL=00h base port in DX, 01h slot BL to setup, 02h enable
      if (!profile.bios.pos_registers) break;
      switch (std::uint8_t(r.ax())) {
        case 0x00:
          r.set_dx(0x0100);
          break;
        case 0x01:
          if (std::uint8_t(r.bx()) < 1 || std::uint8_t(r.bx()) > 8) {
            unsupported();
            return;
          }
          context_.Out8(0x96, std::uint8_t(0x08 | (std::uint8_t(r.bx()) - 1)));
          break;
        case 0x02:
          context_.Out8(0x96, 0x00);
          break;
        default:
          unsupported();
          return;
      }
      flags.carry = false;
      return;
    case 0xC9:  // AL=10h: processor identification, where this BIOS offers it
      if (r.ax() == 0xC910 && profile.bios.cpu_identification) {
        r.set_cx(*profile.bios.cpu_identification);
        r.set_ax(r.ax() & 0x00FF);
        flags.carry = false;
        return;
      }
      break;
    default:
      break;
  }
  context_.Unknown(0x15, r);
  unsupported();
}

}  // namespace vx::pc
