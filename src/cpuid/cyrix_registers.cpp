// The Cyrix configuration registers (index at port 22h, data at 23h) and the host-bridge bit
// that is cleared around their use on 82443BX boards.
#include "cpuid/identification.h"

namespace vx::cpuid {
namespace {

constexpr std::uint16_t kIndexPort = 0x22;
constexpr std::uint16_t kDataPort = 0x23;
constexpr std::uint8_t kCcr0 = 0xC0, kCcr2 = 0xC2, kCcr3 = 0xC3, kCcr4 = 0xE8;
constexpr std::uint8_t kDir0 = 0xFE, kDir1 = 0xFF;

constexpr std::uint16_t kIntelVendor = 0x8086;
constexpr std::uint16_t kHostBridges[] = {0x7190, 0x7192};  // 82443BX with and without AGP
constexpr std::uint16_t kBridgeRegister = 0x7A;

}  // namespace

// The index selects what the next data access reaches, so an interrupt handler using the same
// ports in between would redirect it. Restoring the earlier state, rather than enabling, keeps
// this usable with interrupts already off.
std::uint8_t Identification::ReadCyrixRegister(std::uint8_t index) {
  const bool enabled = port_.DisableInterrupts();
  port_.Out8(kIndexPort, index);
  const std::uint8_t value = port_.In8(kDataPort);
  port_.RestoreInterrupts(enabled);
  return value;
}

void Identification::WriteCyrixRegister(std::uint8_t index, std::uint8_t value) {
  const bool enabled = port_.DisableInterrupts();
  port_.Out8(kIndexPort, index);
  port_.Out8(kDataPort, value);
  port_.RestoreInterrupts(enabled);
}

// Flips a bit, reads the register back and writes the first value again, so a register that exists
// ends as it began. True means the change was kept.
bool Identification::CyrixRegisterToggles(std::uint8_t index, std::uint8_t bit) {
  const std::uint8_t first = ReadCyrixRegister(index);
  WriteCyrixRegister(index, std::uint8_t(first ^ bit));
  ReadCyrixRegister(kCcr0);  // a dummy access, so the bus does not echo the written value
  const std::uint8_t second = ReadCyrixRegister(index);
  WriteCyrixRegister(index, first);
  return second != first;
}

// CCR3 decides whether the identification registers can be read; CCR2 alone yields a substitute
// pair that NameFromDirs knows. In the program build the host-bridge bit stays cleared from before
// the first toggle until the last register access.
CyrixIds Identification::ReadCyrixIds() {
  BridgeState bridge;
  if (build_ == Build::kProgram) bridge = HostBridgeBitClear();
  const bool ccr2 = CyrixRegisterToggles(kCcr2, 0x04);
  const bool ccr3 = CyrixRegisterToggles(kCcr3, 0x80);
  CyrixIds ids;
  if (ccr3) {
    const std::uint8_t saved = ReadCyrixRegister(kCcr3);
    // Sets the upper half of CCR3 to 1 and keeps the lower half: 0x03 becomes 0x13. The saved
    // value goes back after both reads.
    WriteCyrixRegister(kCcr3, std::uint8_t((saved & 0x0F) | 0x10));
    ids.dir0 = ReadCyrixRegister(kDir0);
    ids.dir1 = ReadCyrixRegister(kDir1);
    WriteCyrixRegister(kCcr3, saved);
  } else if (ccr2) {
    ids = {0xEF, 0x00};
  }
  if (build_ == Build::kProgram) HostBridgeBitRestore(bridge);
  return ids;
}

// Bit 7 of CCR4 switches the CPUID instruction on. CCR4 can be reached just while the upper half
// of CCR3 is 1, so CCR3 is opened first and restored last.
void Identification::CXCPUIDENABLE() {
  const std::uint8_t saved = ReadCyrixRegister(kCcr3);
  WriteCyrixRegister(kCcr3, std::uint8_t((saved & 0x0F) | 0x10));
  const std::uint8_t ccr4 = ReadCyrixRegister(kCcr4);
  WriteCyrixRegister(kCcr4, std::uint8_t(ccr4 | 0x80));
  WriteCyrixRegister(kCcr3, saved);
}

// BX (bus, device and function) of the host bridge, through the PCI BIOS.
std::optional<std::uint16_t> Identification::FindHostBridge() {
  // Tries the device numbers in turn and returns the first match; success needs a clear carry and
  // a zero AH.
  for (const std::uint16_t device : kHostBridges) {
    PortRegisters registers;
    registers.eax = 0xB102;
    registers.ecx = device;
    registers.edx = kIntelVendor;
    registers.esi = 0;
    port_.Interrupt(0x1A, registers);
    if (!registers.carry && std::uint8_t(registers.eax >> 8) == 0) {
      return std::uint16_t(registers.ebx);
    }
  }
  return std::nullopt;
}

// An early exit returns a default state before anything has been written to the bridge. The caller
// must pass the result to HostBridgeBitRestore.
Identification::BridgeState Identification::HostBridgeBitClear() {
  PortRegisters present;
  present.eax = 0xB101;
  present.edi = 0;
  port_.Interrupt(0x1A, present);
  if (std::uint8_t(present.eax >> 8) != 0) return {};
  const auto bridge = FindHostBridge();
  if (!bridge) return {};
  PortRegisters read;
  read.eax = 0xB108;
  read.ebx = *bridge;
  read.edi = kBridgeRegister;
  port_.Interrupt(0x1A, read);
  const std::uint8_t value = std::uint8_t(read.ecx);
  // With bit 6 already clear there is nothing to change or to put back.
  if (read.carry || (value & 0x40) == 0) return {};
  PortRegisters write;
  write.eax = 0xB10B;
  write.ebx = *bridge;
  write.ecx = value & ~0x40u;
  write.edi = kBridgeRegister;
  port_.Interrupt(0x1A, write);
  // Keeps the byte as it was read: for 0x4F the bridge now holds 0x0F and the state 0x4F.
  return {true, value};
}

void Identification::HostBridgeBitRestore(const BridgeState& state) {
  if (!state.changed) return;
  // The state holds no bus address, so the bridge is looked up again; the whole saved byte is then
  // written, not just bit 6.
  const auto bridge = FindHostBridge();
  if (!bridge) return;
  PortRegisters write;
  write.eax = 0xB10B;
  write.ebx = *bridge;
  write.ecx = state.saved;
  write.edi = kBridgeRegister;
  port_.Interrupt(0x1A, write);
}

}  // namespace vx::cpuid
