// The 0Fh page: what real-mode programs of the 80286 and later use (SMSW, control registers,
// CPUID, RDTSC, near conditional jumps, MOVZX/MOVSX), and INT 6 for the rest.
#include "pc/cpu/alu.h"
#include "pc/cpu/executor.h"
#include "pc/cpu/muldiv.h"

namespace vx::pc {

namespace {
// This is the protection enable bit of CR0. It is only ORed into the values that SMSW and MOV from
// CR0 report, so s_.cr0 itself is not changed by it.
constexpr std::uint32_t kPe = 0x1;
}

// Runs the instruction whose second opcode byte is in_->opcode. Cases that depend on the model
// test it before they touch a register or memory, so a rejected opcode reaches InvalidOpcode with
// the state as it was. The conditional jumps are a range of sixteen opcodes and are handled after
// the switch.
void Executor::ExecuteTwoByte() {
  const std::uint8_t op = in_->opcode;
  const bool is386 = model_.has_32bit;
  const bool is486 = model_.family >= CpuFamily::k80486;
  const bool wide = in_->operand32;
  switch (op) {
    case 0x01: {
      if (in_->reg == 4) {  // SMSW r/m16
        // In virtual 8086 mode the program sees PE set whatever s_.cr0 holds. Without 32-bit
        // support only the low four bits are real: a cr0 of 2 reads as FFF2h.
        const std::uint32_t cr0 = s_.cr0 | (c_.virtual8086 ? kPe : 0);
        // The 80286 reads its unused machine status word bits as ones.
        const std::uint16_t msw = std::uint16_t(is386 ? cr0 : (0xFFF0u | (cr0 & 0xF)));
        Put<std::uint16_t>(Rm(), msw);
        Clk(t_.smsw);
        return;
      }
      if (in_->reg == 6) {  // LMSW: only MP, EM and TS; the machine stays in real mode
        const std::uint32_t value = Get<std::uint16_t>(Rm());
        // The mask keeps PE and the bits from 4 up: with cr0 at 10h, loading FFFFh gives 1Eh.
        s_.cr0 = (s_.cr0 & ~0xEu) | (value & 0xE);
        Clk(t_.smsw);
        return;
      }
      return InvalidOpcode();
    }
    case 0x06:  // CLTS
      s_.cr0 &= ~0x8u;
      Clk(t_.flag_op);
      return;
    case 0x08:
    case 0x09:  // INVD, WBINVD: no cache to speak of
      if (!is486) return InvalidOpcode();
      Clk(t_.flag_op);
      return;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13: {
      // UMOV: an undocumented move of the Intel 386 and 486.
      if (!model_.umov) return InvalidOpcode();
      // The operand is resolved once for the four forms. Opcode bit 1 set makes the register the
      // destination, and bit 0 set moves a word instead of a byte.
      const Operand o = Rm();
      switch (op) {
        case 0x10:
          Put<std::uint8_t>(o, GetReg<std::uint8_t>(in_->reg));
          break;
        case 0x11:
          Put<std::uint16_t>(o, GetReg<std::uint16_t>(in_->reg));
          break;
        case 0x12:
          SetReg<std::uint8_t>(in_->reg, Get<std::uint8_t>(o));
          break;
        default:
          SetReg<std::uint16_t>(in_->reg, Get<std::uint16_t>(o));
          break;
      }
      Clk(t_.mov_rm);
      return;
    }
    case 0x20: {  // MOV r32, CRn
      if (!is386) return InvalidOpcode();
      // CR2 and CR3 pass both tests below and read as this zero; CR1, CR5 to CR7 and a CR4 the
      // model lacks are invalid.
      std::uint32_t value = 0;
      if (in_->reg == 0) {
        value = s_.cr0 | (c_.virtual8086 ? kPe : 0);
      } else if (in_->reg == 4 && model_.has_cr4) {
        value = 0;
      } else if (in_->reg != 2 && in_->reg != 3) {
        return InvalidOpcode();
      }
      s_.gpr[in_->rm] = value;
      Clk(t_.mov_cr);
      return;
    }
    case 0x22: {  // MOV CRn, r32
      if (!is386) return InvalidOpcode();
      if (in_->reg == 0) {
        const std::uint32_t value = s_.gpr[in_->rm];
        // Bits outside cr0_writable keep their old value, and the fixed ones are set last so no
        // write can clear them.
        s_.cr0 =
            (s_.cr0 & ~model_.cr0_writable) | (value & model_.cr0_writable) | model_.cr0_fixed_ones;
      } else if (!(in_->reg == 2 || in_->reg == 3 || (in_->reg == 4 && model_.has_cr4))) {
        // CR2, CR3 and a CR4 the model has skip this: writes to them are accepted and dropped, in
        // keeping with the zero they read as.
        return InvalidOpcode();
      }
      Clk(t_.mov_cr);
      return;
    }
    case 0x32:  // RDMSR
      return ReadMsr();
    case 0x31:  // RDTSC: the processor's own clock
      if (!model_.has_rdtsc) return InvalidOpcode();
      Clk(t_.rdtsc);
      // The count is split over two registers: 100000005h gives EAX 5 and EDX 1.
      s_.gpr[kEax] = std::uint32_t(c_.cycles);
      s_.gpr[kEdx] = std::uint32_t(c_.cycles >> 32);
      return;
    case 0xA2: {  // CPUID
      if (!c_.cpuid_enabled) return InvalidOpcode();
      // EAX selects the answer and is also overwritten by it, so the whole answer is fetched
      // first.
      const CpuidAnswer answer = AnswerCpuid(model_.cpuid, s_.gpr[kEax]);
      s_.gpr[kEax] = answer.eax;
      s_.gpr[kEbx] = answer.ebx;
      s_.gpr[kEcx] = answer.ecx;
      s_.gpr[kEdx] = answer.edx;
      Clk(t_.cpuid);
      return;
    }
    case 0xAF: {  // IMUL r, r/m
      if (!is386) return InvalidOpcode();
      const Operand o = Rm();
      if (wide) {
        const muldiv::Product p = muldiv::Imul<std::uint32_t>(GetReg<std::uint32_t>(in_->reg),
                                                              Get<std::uint32_t>(o), false);
        SetReg<std::uint32_t>(in_->reg, p.low);
        SetArith(p.flags);
      } else {
        // Only the low half is stored: 300 times 300 is 90000, which leaves 24464 in a 16-bit
        // register.
        const muldiv::Product p = muldiv::Imul<std::uint16_t>(GetReg<std::uint16_t>(in_->reg),
                                                              Get<std::uint16_t>(o), false);
        SetReg<std::uint16_t>(in_->reg, p.low);
        SetArith(p.flags);
      }
      Clk(t_.imul16);
      return;
    }
    case 0xB6:
    case 0xB7:
    case 0xBE:
    case 0xBF: {  // MOVZX, MOVSX
      if (!is386) return InvalidOpcode();
      const Operand o = Rm();
      std::uint32_t value = 0;
      // Opcode bit 0 picks a word source over a byte. The value is extended to 32 bits first and
      // cut to the destination later: MOVSX of 80h gives FFFFFF80h, or FF80h in a 16-bit register.
      if (op & 1) {
        value = Get<std::uint16_t>(o);
        if (op == 0xBF) value = std::uint32_t(std::int32_t(std::int16_t(value)));
      } else {
        value = Get<std::uint8_t>(o);
        if (op == 0xBE) value = std::uint32_t(std::int32_t(std::int8_t(value)));
      }
      wide ? SetReg<std::uint32_t>(in_->reg, value) : SetReg<std::uint16_t>(in_->reg, value);
      Clk(t_.mov_rm);
      return;
    }
    default:
      break;
  }
  if (op >= 0x80 && op <= 0x8F && is386) {
    bool taken = false;
    const std::uint32_t f = s_.flags;
    // Bits 1 to 3 choose the condition and bit 0 inverts it below: 85h selects the zero flag,
    // inverted, so it jumps when the flag is clear.
    switch ((op & 15) >> 1) {
      case 0:
        taken = f & kOverflowFlag;
        break;
      case 1:
        taken = f & kCarryFlag;
        break;
      case 2:
        taken = f & kZeroFlag;
        break;
      case 3:
        taken = f & (kCarryFlag | kZeroFlag);
        break;
      case 4:
        taken = f & kSignFlag;
        break;
      case 5:
        taken = f & kParityFlag;
        break;
      case 6:
        // Signed less-than: comparing 8000h with 1 leaves 7FFFh, sign clear but overflow set, and
        // the difference marks it as less.
        taken = bool(f & kSignFlag) != bool(f & kOverflowFlag);
        break;
      default:
        taken = (f & kZeroFlag) || bool(f & kSignFlag) != bool(f & kOverflowFlag);
        break;
    }
    if (op & 1) taken = !taken;
    // Jump is called for both outcomes, and no clocks are charged here.
    Jump(taken, in_->immediate, true);
    return;
  }
  // Opcodes not listed above end here, as do 80h to 8Fh on models without 32-bit support.
  InvalidOpcode();
}

}  // namespace vx::pc
