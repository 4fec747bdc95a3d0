// What 386-and-later parts do beyond the common instruction set: the POPAD erratum, the
// model-specific registers, the general-protection fault that guards them.
#include "pc/cpu/decode.h"
#include "pc/cpu/executor.h"

namespace vx::pc {

namespace {

constexpr std::uint32_t kTimeStampMsr = 0x10;

struct CodeSource {
  const Memory& memory;
  std::uint32_t base;
  std::uint16_t ip;
  std::uint8_t Next() { return memory.Read8((base + ip++) & Memory::kAddressMask); }
};

}  // namespace

void Executor::GeneralProtection() {
  Interrupt(0x0D, StartIp());
  Clk(t_.exception);
}

// Right after POPAD, an instruction that addresses memory through a base and an index
// register leaves EAX holding the index register instead of its popped value.
void Executor::PopadErratum() {
  CodeSource source{m_, SegBase(kCs), s_.ip};
  Instruction next;
  DecodeInto(source, c_.map, next);
  if (!next.address32 || !next.has_modrm || next.mod == 3 || next.rm != 4) return;
  const unsigned index = (next.sib >> 3) & 7;
  if (index != 4) s_.gpr[kEax] = s_.gpr[index];
}

void Executor::ReadMsr() {
  if (!model_.has_rdmsr) return InvalidOpcode();
  const std::uint32_t index = s_.gpr[kEcx];
  Clk(t_.mov_cr);
  if (index == kTimeStampMsr && model_.has_rdtsc) {
    s_.gpr[kEax] = std::uint32_t(c_.cycles);
    s_.gpr[kEdx] = std::uint32_t(c_.cycles >> 32);
    return;
  }
  for (const std::uint32_t msr : model_.msrs) {
    if (msr == index) {
      s_.gpr[kEax] = 0;
      s_.gpr[kEdx] = 0;
      return;
    }
  }
  GeneralProtection();
}

}  // namespace vx::pc
