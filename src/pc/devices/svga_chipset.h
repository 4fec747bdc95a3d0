// SVGA chipset models: the extended registers a VGA-class chip adds behind the sequencer,
// graphics controller and CRT controller indexes and at its own ports, with the bits each
// register stores, the read-only identification and the lock and unlock gates its family
// uses. Each family is a table (svga_chipset_tables.cpp); one engine runs them all. Whatever
// a table does not hold reads as an open bus (FFh) and ignores writes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/devices/ega_vga.h"
#include "pc/devices/port_bus.h"
#include "pc/devices/register_file.h"

namespace vx::pc {

enum class RegisterSpace : std::uint8_t {
  kSequencer,    // index at 3C4h
  kGraphics,     // index at 3CEh
  kCrtc,         // index at the active CRT controller (3D4h or 3B4h)
  kPort,         // a plain port
  kIndexedPort,  // an index port of the chip's own and its data port at port + 1
};

// Where a register lives: `port` for plain and indexed ports, `index` for indexed ones.
struct RegisterAddress {
  RegisterSpace space = RegisterSpace::kSequencer;
  std::uint16_t port = 0;
  std::uint8_t index = 0;
  friend bool operator==(const RegisterAddress&, const RegisterAddress&) = default;
};

// A register value a profile gives in place of the chip's reset value.
struct ChipsetRegisterValue {
  RegisterAddress address;
  std::uint8_t value = 0;
  friend bool operator==(const ChipsetRegisterValue&, const ChipsetRegisterValue&) = default;
};

// A condition on the chip's state: (value of `address` AND mask) == value, where a standard
// register's value comes from the adapter; or, with `flag` set, that mode flag being set
// (value 1) or clear (value 0). Mask 0 and no flag: always true.
struct GateCondition {
  RegisterAddress address;
  std::uint8_t mask = 0;
  std::uint8_t value = 0;
  std::int8_t flag = -1;
};

// A gate opens when both its conditions hold.
struct Gate {
  GateCondition first;
  GateCondition second;
};

inline constexpr std::int8_t kAlwaysOpen = -1;

// What a stored value reads back as, for registers that answer with a code.
struct ReadBack {
  std::uint8_t stored = 0;
  std::uint8_t reads = 0;
};

struct ChipRegister {
  RegisterAddress address;
  std::uint8_t reset = 0;
  std::uint8_t writable = 0;  // bits a write stores; the others are read-only
  std::int8_t gate = kAlwaysOpen;
  // A shut gate hides the register (open bus) instead of only ignoring writes.
  bool absent_when_shut = false;
  std::uint8_t write_xor = 0;  // bits the chip inverts on the way in
  // Reads give another register's value XOR `mirror_xor` instead of the stored value.
  std::optional<RegisterAddress> mirror;
  std::uint8_t mirror_xor = 0;
  // A stored value listed here reads as its code; other values read as `other_reads` when
  // given, else as stored.
  std::array<std::optional<ReadBack>, 2> codes;
  std::optional<std::uint8_t> other_reads;
  // Reading the register sets this mode flag, writing it clears the flag.
  std::int8_t mode_flag = -1;
};

struct ChipsetFamily {
  std::string_view name;  // the profile's name for it
  std::string_view description;
  std::span<const ChipRegister> registers;
  std::span<const Gate> gates;
  // The CRT controller also answers at 3D0h/3D1h (partial decoding of 3D0h-3D7h).
  bool crtc_alias_3d0 = false;
};

std::span<const ChipsetFamily> ChipsetFamilies();
const ChipsetFamily* FindChipsetFamily(std::string_view name);
// True when the family has a register at `address` (for checking a profile's values).
bool FamilyHasRegister(const ChipsetFamily& family, const RegisterAddress& address);

// One chip on one VGA adapter: hooks itself into the adapter's register files and ports and
// claims its own ports on the bus. Must outlive neither the adapter nor the bus.
class SvgaChipset final : public ChipsetPorts {
 public:
  SvgaChipset(const ChipsetFamily& family, EgaAdapter& adapter,
              std::span<const ChipsetRegisterValue> values);
  ~SvgaChipset() override;
  SvgaChipset(const SvgaChipset&) = delete;
  SvgaChipset& operator=(const SvgaChipset&) = delete;

  // Claims the ports outside the adapter's own ranges; false when one is taken.
  bool Attach(PortBus& bus);

  // The ports inside the adapter's ranges.
  std::optional<std::uint8_t> In(std::uint16_t port, Cycles now) override;
  bool Out(std::uint16_t port, std::uint8_t value, Cycles now) override;

  // A register as a program reaches it: none when the chip has nothing there now.
  std::optional<std::uint8_t> Read(const RegisterAddress& address);
  bool Write(const RegisterAddress& address, std::uint8_t value);
  const ChipsetFamily& family() const { return family_; }

 private:
  class FileHook;
  class BusPorts;
  std::optional<std::uint8_t> PortIn(std::uint16_t port);
  bool PortOut(std::uint16_t port, std::uint8_t value);
  std::uint8_t Value(const RegisterAddress& address) const;
  bool Holds(const GateCondition& condition) const;
  bool GateOpen(std::int8_t gate) const;
  // The entry answering at an address (the first whose gate is open, else the first), or -1.
  int Find(const RegisterAddress& address) const;

  const ChipsetFamily& family_;
  EgaAdapter& adapter_;
  std::vector<std::uint8_t> values_;  // per table entry
  std::uint32_t flags_ = 0;
  std::unique_ptr<FileHook> sequencer_hook_;
  std::unique_ptr<FileHook> graphics_hook_;
  std::unique_ptr<FileHook> crtc_hook_;
  std::unique_ptr<BusPorts> bus_ports_;
  std::vector<PortRegistration> registrations_;
  // The index latched at each of the chip's own index ports.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> index_latches_;
};

}  // namespace vx::pc
