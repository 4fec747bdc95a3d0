// The BIOS's native services: power-on set-up of the vector table and the data area, and the
// INT 08h-1Ah functions, handed to the video, keyboard, time and system groups. The machine
// calls them from the ROM stubs' traps (and directly when a vector still points at its stub);
// they see the caller's registers and the carry and zero flags it will get back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/sinks.h"
#include "pc/bios/bios_context.h"
#include "pc/bios/keyboard_services.h"
#include "pc/bios/pci_services.h"
#include "pc/bios/system_services.h"
#include "pc/bios/time_services.h"
#include "pc/bios/video_services.h"
#include "pc/cpu/cpu.h"
#include "pc/devices/keyboard.h"
#include "pc/memory/memory.h"
#include "pc/profile/profile.h"

namespace vx::pc {

class BiosServices {
 public:
  // Cycles a natively run service costs, and a pass of a waiting keyboard loop.
  static constexpr std::uint64_t kServiceCycles = 150;
  static constexpr std::uint64_t kModeSetCycles = 12000;
  static constexpr std::uint64_t kTickCycles = 90;
  static constexpr std::uint64_t kWaitCycles = 200;

  // Everything referenced must outlive the services; `log` may be null.
  BiosServices(const MachineProfile& profile, Memory& memory, Keyboard& keyboard,
               std::vector<BiosAdapter> adapters, LogSink* log);

  // The board's ports, for the functions that program it; may be left unset.
  void SetPortBus(PortBus* ports) { context_.SetPortBus(ports); }

  // The vector table, the data area and the boot video mode, as POST leaves them.
  void PowerOn(const PowerOnTime& time);

  // INT `vector` with the caller's registers; false when the vector is not a BIOS service.
  bool Serves(std::uint8_t vector) const;
  ServiceResult Call(std::uint8_t vector, CpuState& registers, ServiceFlags& flags);
  // What the call costs in cycles.
  std::uint64_t CostOf(std::uint8_t vector, std::uint8_t ah) const;

  // The native part of INT 08h: tick count, midnight flag, diskette motor time-out; and
  // keys waiting in the host queue enter the data area's buffer, as IRQ 1 would put them.
  void Tick();
  void DeliverKeys() { keyboard_.DeliverKeys(); }

  // The adapter that shows the current mode, or null.
  VideoAdapter* ActiveAdapter() { return video_.ActiveAdapter(); }
  // True once a program waited for a key after the host's input ended.
  bool input_exhausted() const { return keyboard_.input_exhausted(); }
  // Functions that were asked for but are not offered, as "INT 10h AX=4F00h" texts.
  const std::vector<std::string>& unknown_functions() const { return context_.unknown_functions(); }

 private:
  BiosContext context_;
  VideoServices video_;
  KeyboardServices keyboard_;
  TimeServices time_;
  PciServices pci_;
  SystemServices system_;
};

}  // namespace vx::pc
