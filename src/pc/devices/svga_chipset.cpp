/*
 * Runs a chipset family from its register table. Accesses arrive through FileHook for the
 * adapter's index/data pairs, through In and Out for ports in the adapter's ranges, and through
 * BusPorts for ports claimed in Attach; register accesses end in Read and Write. These pick a
 * table entry with Find, test its gate and apply its bit rules to values_. Gates look back at
 * register values and mode flags, so access to one register can lock, unlock or swap another.
 */
#include "pc/devices/svga_chipset.h"

#include <algorithm>

namespace vx::pc {
namespace {

// Tells Attach which plain ports to leave off the bus because they reach the chip through In and
// Out. 3D4h is inside; 3D8h is not and gets claimed.
bool InAdapterRange(std::uint16_t port) {
  if (port >= 0x3C0 && port <= 0x3CF) return true;
  const std::uint16_t base = port & 0xFFF0;
  const std::uint16_t low = port & 0x000F;
  return (base == 0x3B0 || base == 0x3D0) && (low == 0x4 || low == 0x5 || low == 0xA);
}

}  // namespace

// The chip's registers behind one of the adapter's own index/data pairs.
class SvgaChipset::FileHook final : public RegisterExtension {
 public:
  FileHook(SvgaChipset& chip, RegisterSpace space) : chip_(chip), space_(space) {}
  std::optional<std::uint8_t> ReadExtended(std::uint8_t index) override {
    // Address equality compares every field, so a table entry in these spaces must leave its port
    // at 0 to be found. An empty result lets the standard register answer.
    return chip_.Read({space_, 0, index});
  }
  bool WriteExtended(std::uint8_t index, std::uint8_t value) override {
    return chip_.Write({space_, 0, index}, value);
  }

 private:
  SvgaChipset& chip_;
  RegisterSpace space_;
};

// The chip's ports outside the adapter's ranges.
class SvgaChipset::BusPorts final : public PortHandler {
 public:
  explicit BusPorts(SvgaChipset& chip) : chip_(chip) {}
  std::uint8_t In(std::uint16_t port, Cycles) override { return chip_.PortIn(port).value_or(0xFF); }
  void Out(std::uint16_t port, std::uint8_t value, Cycles) override { chip_.PortOut(port, value); }

 private:
  SvgaChipset& chip_;
};

const ChipsetFamily* FindChipsetFamily(std::string_view name) {
  for (const ChipsetFamily& family : ChipsetFamilies()) {
    if (family.name == name) return &family;
  }
  return nullptr;
}

bool FamilyHasRegister(const ChipsetFamily& family, const RegisterAddress& address) {
  return std::any_of(family.registers.begin(), family.registers.end(),
                     [&](const ChipRegister& entry) { return entry.address == address; });
}

SvgaChipset::SvgaChipset(const ChipsetFamily& family, EgaAdapter& adapter,
                         std::span<const ChipsetRegisterValue> values)
    : family_(family), adapter_(adapter) {
  // Entry i of values_ belongs to entry i of family.registers, so both must keep the same order
  // and length.
  values_.reserve(family.registers.size());
  for (const ChipRegister& entry : family.registers) values_.push_back(entry.reset);
  for (const ChipsetRegisterValue& given : values) {
    for (std::size_t i = 0; i < family.registers.size(); ++i) {
      // A given value goes to every entry at that address, unfiltered by gate or writable bits.
      // One that matches no entry is dropped silently; FamilyHasRegister can detect that
      // beforehand.
      if (family.registers[i].address == given.address) values_[i] = given.value;
    }
  }
  for (const ChipRegister& entry : family.registers) {
    if (entry.address.space != RegisterSpace::kIndexedPort) continue;
    const bool known =
        std::any_of(index_latches_.begin(), index_latches_.end(),
                    [&](const auto& latch) { return latch.first == entry.address.port; });
    // Registers that share an index port share one latch, since a program selects among them
    // through that port.
    if (!known) index_latches_.emplace_back(entry.address.port, 0);
  }
  sequencer_hook_ = std::make_unique<FileHook>(*this, RegisterSpace::kSequencer);
  graphics_hook_ = std::make_unique<FileHook>(*this, RegisterSpace::kGraphics);
  crtc_hook_ = std::make_unique<FileHook>(*this, RegisterSpace::kCrtc);
  bus_ports_ = std::make_unique<BusPorts>(*this);
  adapter_.sequencer().SetExtension(sequencer_hook_.get());
  adapter_.graphics().SetExtension(graphics_hook_.get());
  adapter_.crtc().SetExtension(crtc_hook_.get());
  adapter_.SetChipsetPorts(this);
}

// The adapter holds plain pointers to the hooks and to this object, so they are cleared before the
// members are destroyed.
SvgaChipset::~SvgaChipset() {
  adapter_.sequencer().SetExtension(nullptr);
  adapter_.graphics().SetExtension(nullptr);
  adapter_.crtc().SetExtension(nullptr);
  adapter_.SetChipsetPorts(nullptr);
}

bool SvgaChipset::Attach(PortBus& bus) {
  std::vector<std::uint16_t> ports;
  for (const ChipRegister& entry : family_.registers) {
    if (entry.address.space == RegisterSpace::kPort && !InAdapterRange(entry.address.port)) {
      ports.push_back(entry.address.port);
    } else if (entry.address.space == RegisterSpace::kIndexedPort) {
      ports.push_back(entry.address.port);
      ports.push_back(std::uint16_t(entry.address.port + 1));
    }
  }
  if (family_.crtc_alias_3d0) {
    ports.push_back(0x3D0);
    ports.push_back(0x3D1);
  }
  std::sort(ports.begin(), ports.end());
  // An index port is listed once per register behind it, and the bus refuses a port that is
  // already taken, so a duplicate would make Attach fail on its own claim.
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  for (std::uint16_t port : ports) {
    auto registration = bus.Register({port, port}, *bus_ports_);
    if (!registration) {
      registrations_.clear();
      return false;
    }
    registrations_.push_back(std::move(*registration));
  }
  return true;
}

std::optional<std::uint8_t> SvgaChipset::In(std::uint16_t port, Cycles) { return PortIn(port); }

bool SvgaChipset::Out(std::uint16_t port, std::uint8_t value, Cycles) {
  return PortOut(port, value);
}

std::optional<std::uint8_t> SvgaChipset::PortIn(std::uint16_t port) {
  if (family_.crtc_alias_3d0 && (port == 0x3D0 || port == 0x3D1)) {
    return port == 0x3D0 ? adapter_.crtc().index() : adapter_.crtc().ReadData();
  }
  for (auto& [index_port, latch] : index_latches_) {
    if (port == index_port) {
      // Index ports that carry identification bits answer with them (OAK's 3DEh).
      if (auto id = Read({RegisterSpace::kPort, port, 0})) {
        // The top three bits come from the identification and the low five from the latch: 7Ah and
        // 0Dh read as 6Dh.
        return std::uint8_t((*id & 0xE0) | (latch & 0x1F));
      }
      return latch;
    }
    if (port == index_port + 1) return Read({RegisterSpace::kIndexedPort, index_port, latch});
  }
  return Read({RegisterSpace::kPort, port, 0});
}

// True means the chip took the write, which covers locked registers and, at an index port's data
// port, an index the table lacks.
bool SvgaChipset::PortOut(std::uint16_t port, std::uint8_t value) {
  if (family_.crtc_alias_3d0 && (port == 0x3D0 || port == 0x3D1)) {
    if (port == 0x3D0) {
      adapter_.crtc().SetIndex(value);
    } else {
      adapter_.crtc().WriteData(value);
    }
    return true;
  }
  for (auto& [index_port, latch] : index_latches_) {
    if (port == index_port) {
      latch = value;
      return true;
    }
    if (port == index_port + 1) {
      Write({RegisterSpace::kIndexedPort, index_port, latch}, value);
      return true;
    }
  }
  return Write({RegisterSpace::kPort, port, 0}, value);
}

// Several entries may share an address and swap by gate. Falling back to a shut one lets Read and
// Write apply its locked behaviour. Testing a gate can come back here through Holds and Value, so
// a gate's address condition must not lead back to its own register, or the recursion would not
// end.
int SvgaChipset::Find(const RegisterAddress& address) const {
  int first = -1;
  for (std::size_t i = 0; i < family_.registers.size(); ++i) {
    const ChipRegister& entry = family_.registers[i];
    if (!(entry.address == address)) continue;
    if (GateOpen(entry.gate)) return int(i);
    if (first < 0) first = int(i);
  }
  return first;
}

// Gives the raw stored value, without mirrors, codes or mode flags, so testing a gate has no side
// effects. Get skips the extension, which keeps the standard-register cases from calling back into
// the chip.
std::uint8_t SvgaChipset::Value(const RegisterAddress& address) const {
  const int found = Find(address);
  if (found >= 0) return values_[std::size_t(found)];
  switch (address.space) {
    case RegisterSpace::kSequencer:
      return adapter_.sequencer().Get(address.index);
    case RegisterSpace::kGraphics:
      return adapter_.graphics().Get(address.index);
    case RegisterSpace::kCrtc:
      return adapter_.crtc().Get(address.index);
    default:
      return 0xFF;
  }
}

bool SvgaChipset::Holds(const GateCondition& condition) const {
  // With flags_ at 04h, flag 2 and value 1 the bit is set and the condition holds; value 0 would
  // fail.
  if (condition.flag >= 0) return ((flags_ >> condition.flag & 1) != 0) == (condition.value != 0);
  if (condition.mask == 0) return true;
  return (Value(condition.address) & condition.mask) == condition.value;
}

bool SvgaChipset::GateOpen(std::int8_t gate) const {
  if (gate < 0 || std::size_t(gate) >= family_.gates.size()) return true;
  const Gate& g = family_.gates[std::size_t(gate)];
  return Holds(g.first) && Holds(g.second);
}

std::optional<std::uint8_t> SvgaChipset::Read(const RegisterAddress& address) {
  const int found = Find(address);
  if (found < 0) return std::nullopt;
  const ChipRegister& entry = family_.registers[std::size_t(found)];
  // Tested before the flag is raised, so the read that sets a flag still sees the gate in its
  // earlier state.
  const bool open = GateOpen(entry.gate);
  if (entry.mode_flag >= 0) flags_ |= 1u << entry.mode_flag;
  // Returning FFh rather than nothing keeps a hidden register claimed, so the standard one at that
  // index does not show through.
  if (!open && entry.absent_when_shut) return 0xFF;
  const std::uint8_t stored = values_[std::size_t(found)];
  // A mirror takes precedence over codes: a source value of 5Ah with mirror_xor F0h reads as AAh.
  if (entry.mirror) return std::uint8_t(Value(*entry.mirror) ^ entry.mirror_xor);
  for (const auto& code : entry.codes) {
    if (code && code->stored == stored) return code->reads;
  }
  return entry.other_reads.value_or(stored);
}

bool SvgaChipset::Write(const RegisterAddress& address, std::uint8_t value) {
  const int found = Find(address);
  if (found < 0) return false;
  const ChipRegister& entry = family_.registers[std::size_t(found)];
  // Cleared before the gate test, so even a lost write clears the flag, and a gate that needs it
  // set is already shut for this write. Find chose the entry while the flag was still in its old
  // state.
  if (entry.mode_flag >= 0) flags_ &= ~(1u << entry.mode_flag);
  if (!GateOpen(entry.gate)) return true;  // locked: the write is lost
  std::uint8_t& stored = values_[std::size_t(found)];
  // With stored A5h, writable 0Fh, write_xor 01h and value 3Ch, the high nibble stays A and the
  // low one becomes D, giving ADh.
  stored = std::uint8_t((stored & ~entry.writable) | ((value ^ entry.write_xor) & entry.writable));
  return true;
}

}  // namespace vx::pc
