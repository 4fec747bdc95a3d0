/*
 * Runs the identification routines from a binary image placed in the program's memory, and passes
 * port, interrupt and environment requests on to the Platform. Parse checks the image header and
 * offsets, the PlatformPort constructor loads the bytes and keeps the segment, and Run exchanges
 * registers with a routine through a block inside that segment. Without a segment, Run reports
 * each routine as missing.
 */
#include "cpuid/platform_port.h"

namespace vx::images {
extern const std::uint8_t kProbesImage[];
extern const std::size_t kProbesImageSize;
}  // namespace vx::images

namespace vx::cpuid {
namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'X', 'I', 'D'};
constexpr std::uint16_t kFormatVersion = 1;
// Magic at 0, then four words: version at 4, routine count at 6, entry table at 8, register block
// at 10.
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kBlockBytes = 26;  // six registers and a flags word

// Little-endian: bytes 34h 12h give 0x1234. The offset is not checked, so callers must keep it in
// range.
std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t DwordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return WordAt(bytes, offset) | std::uint32_t{WordAt(bytes, offset + 2)} << 16;
}

void PutDword(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = std::uint8_t(value >> (8 * i));
}

// The routines that install fault handlers, and the vectors they take over.
bool TakesVectors(Routine routine) {
  return routine == Routine::kUmov || routine == Routine::kIbmMsr;
}

}  // namespace

const ProbeImage& ProbeImage::Embedded() {
  // Parsed once, on first use. A rejected image becomes an empty one, which the port does not
  // load.
  static const ProbeImage image = [] {
    auto parsed = Parse({images::kProbesImage, images::kProbesImageSize});
    return parsed ? *parsed : ProbeImage{};
  }();
  return image;
}

std::optional<ProbeImage> ProbeImage::Parse(std::span<const std::uint8_t> bytes) {
  // Entries and the block are 16-bit offsets into one segment, so 64 KB is the upper limit.
  if (bytes.size() < kHeaderBytes || bytes.size() > 0x10000) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    if (bytes[i] != kMagic[i]) return std::nullopt;
  }
  if (WordAt(bytes, 4) != kFormatVersion) return std::nullopt;
  // Widened to size_t so the sums below cannot wrap at 16 bits. In an image of 0x100 bytes, a
  // block at 0xF0 would end at 0x10A and is refused.
  const std::size_t count = WordAt(bytes, 6);
  const std::size_t table = WordAt(bytes, 8);
  const std::size_t block = WordAt(bytes, 10);
  if (count != kRoutineCount || table + count * 2 > bytes.size()) return std::nullopt;
  if (block + kBlockBytes > bytes.size()) return std::nullopt;
  ProbeImage image;
  // Only a view is kept, so the caller's bytes must outlive the image.
  image.bytes_ = bytes;
  image.block_ = std::uint16_t(block);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t entry = WordAt(bytes, table + i * 2);
    if (entry >= bytes.size()) return std::nullopt;
    image.entries_[i] = entry;
  }
  return image;
}

// Platform and image are both held by reference and must outlive the port.
PlatformPort::PlatformPort(Platform& platform, const ProbeImage& image)
    : platform_(platform), image_(image) {
  if (!image_.bytes().empty()) segment_ = platform_.LoadProgram(image_.bytes());
}

RoutineOutcome PlatformPort::Run(Routine routine, PortRegisters& registers) {
  if (!segment_) return RoutineOutcome::kMissing;
  const std::uint16_t segment = *segment_;
  // Zeroed, so the flags word after the six registers goes in as 0. It is not copied back to the
  // caller.
  std::array<std::uint8_t, kBlockBytes> block{};
  PutDword(block, 0, registers.eax);
  PutDword(block, 4, registers.ebx);
  PutDword(block, 8, registers.ecx);
  PutDword(block, 12, registers.edx);
  PutDword(block, 16, registers.esi);
  PutDword(block, 20, registers.edi);
  platform_.WriteBlock({segment, image_.block()}, block);

  // A routine abandoned half-way must not leave its fault handlers or a cleared interrupt
  // flag behind.
  const bool interrupts = platform_.InterruptsEnabled();
  std::optional<std::array<FarPointer, 2>> vectors;
  // Vectors 06h (invalid opcode) and 0Dh (general protection) must be read before the routine
  // starts, while they still hold the previous handlers.
  if (TakesVectors(routine)) vectors = {platform_.GetVector(0x06), platform_.GetVector(0x0D)};
  Registers call;
  call.ds = call.es = segment;
  const std::uint64_t limit =
      routine == Routine::kWaitForDisketteMotors ? kWaitCycles : kRoutineCycles;
  const RunOutcome outcome = platform_.RunRoutine({segment, image_.Entry(routine)}, call, limit);
  // On failure the caller's registers stay as they were, since the block is read back only after a
  // normal return.
  if (outcome != RunOutcome::kReturned) {
    if (vectors) {
      platform_.SetVector(0x06, (*vectors)[0]);
      platform_.SetVector(0x0D, (*vectors)[1]);
    }
    platform_.RestoreInterrupts(interrupts);
    return outcome == RunOutcome::kFault ? RoutineOutcome::kFault : RoutineOutcome::kRanAway;
  }
  platform_.ReadBlock({segment, image_.block()}, block);
  registers.eax = DwordAt(block, 0);
  registers.ebx = DwordAt(block, 4);
  registers.ecx = DwordAt(block, 8);
  registers.edx = DwordAt(block, 12);
  registers.esi = DwordAt(block, 16);
  registers.edi = DwordAt(block, 20);
  return RoutineOutcome::kReturned;
}

std::uint8_t PlatformPort::In8(std::uint16_t port) { return platform_.In8(port); }
void PlatformPort::Out8(std::uint16_t port, std::uint8_t value) { platform_.Out8(port, value); }
bool PlatformPort::DisableInterrupts() { return platform_.DisableInterrupts(); }
void PlatformPort::RestoreInterrupts(bool enabled) { platform_.RestoreInterrupts(enabled); }

void PlatformPort::Interrupt(std::uint8_t vector, PortRegisters& registers) {
  Registers call;
  call.ax = std::uint16_t(registers.eax);
  call.bx = std::uint16_t(registers.ebx);
  call.cx = std::uint16_t(registers.ecx);
  call.dx = std::uint16_t(registers.edx);
  call.si = std::uint16_t(registers.esi);
  call.di = std::uint16_t(registers.edi);
  call.carry = registers.carry;
  platform_.Interrupt(vector, call);
  // Real-mode handlers exchange 16-bit registers, so the upper halves are kept: 0x12345678 with AX
  // returned as 0x0080 becomes 0x12340080.
  auto low = [](std::uint32_t& reg, std::uint16_t value) { reg = (reg & 0xFFFF0000u) | value; };
  low(registers.eax, call.ax);
  low(registers.ebx, call.bx);
  low(registers.ecx, call.cx);
  low(registers.edx, call.dx);
  low(registers.esi, call.si);
  low(registers.edi, call.di);
  registers.carry = call.carry;
}

std::optional<std::string> PlatformPort::Environment(std::string_view name) {
  return platform_.GetEnvironment(name);
}

}  // namespace vx::cpuid
