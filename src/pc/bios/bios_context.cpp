/*
 * Gives BIOS code shared access to the tick count in memory, the ports and the profile's vendor
 * calls, and keeps a list of the calls nobody answered.
 */
#include "pc/bios/bios_context.h"

#include "base/numbers.h"

namespace vx::pc {

BiosContext::BiosContext(const MachineProfile& profile, Memory& memory, LogSink* log)
    : profile_(profile), memory_(memory), log_(log) {
  const CpuFamily family = ModelOf(profile.processor.model).family;
  at_class_ =
      family != CpuFamily::k8086 && family != CpuFamily::kNecV && family != CpuFamily::k80186;
}

std::uint32_t BiosContext::Ticks() const {
  // The low word comes first, the high word two bytes after it.
  return Word(bda::kTicks) | std::uint32_t(Word(bda::kTicks + 2)) << 16;
}

void BiosContext::SetTicks(std::uint32_t ticks) {
  SetWord(bda::kTicks, std::uint16_t(ticks));
  SetWord(bda::kTicks + 2, std::uint16_t(ticks >> 16));
}

void BiosContext::Out8(std::uint16_t port, std::uint8_t value) {
  // Without attached ports the write is silently dropped.
  if (ports_ != nullptr) ports_->Out8(port, value, Cycles{0});
}

const VendorCall* BiosContext::VendorAnswer(std::uint8_t vector, std::uint16_t ax) const {
  for (const VendorCall& call : profile_.bios.vendor_calls) {
    if (call.vector == vector && call.ax == ax) return &call;
  }
  return nullptr;
}

void BiosContext::Unknown(std::uint8_t vector, const CpuState& r) {
  // The vector sits above the 16 bits of AX, so INT 10h with AX=4F00h gives 104F00h. Each such
  // pair is recorded and logged once.
  const std::uint32_t key = std::uint32_t(vector) << 16 | r.ax();
  if (!unknown_seen_.insert(key).second) return;
  std::string text = "INT " + FormatHex(vector, 2) + "h AX=" + FormatHex(r.ax(), 4) +
                     "h is not offered by this BIOS";
  unknown_.push_back(text);
  if (log_ != nullptr) log_->Log(LogLevel::kInformation, text);
}

}  // namespace vx::pc
