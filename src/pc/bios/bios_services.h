// The BIOS's native services: power-on set-up of the vector table and the data area, and the
// INT 08h-1Ah functions, each a switch on AH. The machine calls them from the ROM stubs' traps
// (and directly when a vector still points at its stub); they see the caller's registers and
// the carry and zero flags it will get back.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/sinks.h"
#include "pc/bios/bios_data.h"
#include "pc/cpu/cpu.h"
#include "pc/devices/keyboard.h"
#include "pc/devices/video_adapter.h"
#include "pc/memory/memory.h"
#include "pc/profile/profile.h"

namespace vx::pc {

// The flags a service returns through the caller's FLAGS image.
struct ServiceFlags {
  bool carry = false;
  bool zero = false;
};

enum class ServiceResult : std::uint8_t {
  kDone,
  kWait,  // nothing to return yet (no key): call again once time has passed
};

// One display adapter of the machine and what its profile says of it.
struct BiosAdapter {
  VideoAdapter* adapter = nullptr;  // non-owning
  VideoProfile profile;
};

// The host's clock at power-on, the only time the machine takes from the host.
struct PowerOnTime {
  std::uint32_t seconds_since_midnight = 0;
  std::uint16_t year = 1990;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
};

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
  void DeliverKeys();

  // The adapter that shows the current mode, or null.
  VideoAdapter* ActiveAdapter();
  // True once a program waited for a key after the host's input ended.
  bool input_exhausted() const { return input_exhausted_; }
  // Functions that were asked for but are not offered, as "INT 10h AX=4F00h" texts.
  const std::vector<std::string>& unknown_functions() const { return unknown_; }

 private:
  std::uint8_t Byte(std::uint16_t offset) const;
  std::uint16_t Word(std::uint16_t offset) const;
  void SetByte(std::uint16_t offset, std::uint8_t value);
  void SetWord(std::uint16_t offset, std::uint16_t value);
  void Unknown(std::uint8_t vector, const CpuState& registers);

  void Int10(CpuState& r, ServiceFlags& flags);
  void Int13(CpuState& r, ServiceFlags& flags);
  void Int15(CpuState& r, ServiceFlags& flags);
  ServiceResult Int16(CpuState& r, ServiceFlags& flags);
  void Int1A(CpuState& r, ServiceFlags& flags);

  // Video helpers.
  BiosAdapter* AdapterForMode(std::uint8_t mode);
  BiosAdapter* Active();
  bool SetVideoMode(std::uint8_t mode, bool clear);
  bool TextMode() const;
  std::uint16_t Columns() const { return Word(bda::kColumns); }
  std::uint16_t Rows() const;
  std::uint32_t CellAddress(std::uint8_t page, std::uint8_t row, std::uint8_t column) const;
  void SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
  void Scroll(bool up, std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
              std::uint8_t left, std::uint8_t bottom, std::uint8_t right);
  void Teletype(std::uint8_t character);
  std::uint8_t DisplayCombinationCode(const BiosAdapter& adapter) const;
  bool HasEgaBios() const;
  bool HasPs2VideoBios() const;

  // Keyboard buffer in the data area.
  bool BufferPush(std::uint16_t key);
  std::optional<std::uint16_t> BufferPeek() const;
  void BufferPop();
  std::uint16_t BufferNext(std::uint16_t at) const;

  const MachineProfile& profile_;
  Memory& memory_;
  Keyboard& keyboard_;
  std::vector<BiosAdapter> adapters_;
  LogSink* log_;
  std::set<std::uint32_t> unknown_seen_;
  std::vector<std::string> unknown_;
  bool input_exhausted_ = false;
  PowerOnTime boot_date_;
  int generation_ = 0;  // 0 PC/XT class, 2 AT class and later
};

}  // namespace vx::pc
