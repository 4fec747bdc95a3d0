// Any text as a machine profile: it is refused with a message, or it loads, and then the
// machine boots (or says why not) and answers a few BIOS and DOS calls.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pc/machine.h"
#include "pc/profile/profile_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vx::pc::ProfileResult result = vx::pc::ParseProfile(text, "fuzz.ini");
  if (!result.profile) {
    if (result.error.Message().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  auto booted = vx::pc::Machine::Boot(*result.profile);
  if (!booted.machine) {
    if (booted.error.empty()) std::abort();
    return 0;
  }
  vx::pc::Machine& machine = *booted.machine;
  struct Call {
    std::uint8_t vector;
    std::uint16_t ax;
  };
  // Video mode, equipment, memory size, a key waiting, the time of day, the DOS version and
  // the display combination.
  for (const Call call : {Call{0x10, 0x0F00}, Call{0x11, 0}, Call{0x12, 0}, Call{0x16, 0x0100},
                          Call{0x1A, 0x0000}, Call{0x21, 0x3000}, Call{0x10, 0x1A00}}) {
    vx::Registers registers;
    registers.ax = call.ax;
    machine.Interrupt(call.vector, registers);
  }
  return 0;
}
