// Handlers of the arithmetic and logic opcodes: the ALU rows, group 1 with immediates, TEST,
// INC and DEC, the decimal adjustments and the shifts. Included by the handler forms only.
#pragma once

#include <cstdint>
#include <utility>

#include "pc/cpu/alu.h"
#include "pc/cpu/executor.h"
#include "pc/cpu/muldiv.h"

namespace vx::pc {

// Carries out arithmetic and logic instructions on the decoded instruction at in_. The usual path
// is to resolve the operand once with Rm(), read it, let the alu functions work out value and
// flags, store the flags with SetArith, write the value back to the same operand and charge clocks
// from the table t_. Width is a template parameter, and thin wrappers pick 16 or 32 bits from
// in_->operand32 at run time. The use parameter is passed down to TableClk and does not affect
// results.
template <typename T, unsigned op, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::AluRmReg(bool to_reg) {
  const Operand o = Rm();
  const std::uint32_t reg_value = GetReg<T>(in_->reg);
  const std::uint32_t rm_value = Get<T>(o);
  // The destination has to be the left operand, which matters for the subtracting operations. For
  // SUB with 5 in the register and 3 in r/m, the register form gives 2 and the other form gives
  // -2. The old flags go in because ADC and SBB need the carry.
  const alu::Result r = to_reg ? alu::Group1<T>(op, reg_value, rm_value, s_.flags)
                               : alu::Group1<T>(op, rm_value, reg_value, s_.flags);
  SetArith(r.flags);
  // Operation 7 is CMP, which sets flags but stores nothing.
  if (op != 7) {
    if (to_reg) {
      SetReg<T>(in_->reg, r.value);
    } else {
      Put<T>(o, r.value);
    }
  }
  if (o.is_reg) {
    TableClk<kUse>(t_.alu_rr);
  } else if (to_reg) {
    TableClk<kUse>(t_.alu_rm);
  } else {
    // CMP has its own entry since it makes no write cycle to memory.
    TableClk<kUse>(op == 7 ? t_.cmp_mr : t_.alu_mr);
  }
}

template <typename T, unsigned op, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::AluAccImm() {
  // Register number 0 is AL, AX or EAX depending on T, so one body serves all three widths.
  const alu::Result r = alu::Group1<T>(op, GetReg<T>(kEax), in_->immediate, s_.flags);
  SetArith(r.flags);
  if (op != 7) SetReg<T>(kEax, r.value);
  TableClk<kUse>(t_.alu_acc);
}

// Takes the operation from the reg field at run time; Group1ImmOp does the same work with it
// fixed, so a change to one belongs in the other.
template <typename T, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Group1Imm() {
  const unsigned op = in_->reg;
  const Operand o = Rm();
  // Opcode 83h holds a byte that stands for a signed value: FEh becomes -2, so an ADD with it
  // subtracts 2. The other opcodes hold an immediate of the operand's own width.
  const std::uint32_t imm = in_->opcode == 0x83 ? SignExtend8(in_->immediate) : in_->immediate;
  const alu::Result r = alu::Group1<T>(op, Get<T>(o), imm, s_.flags);
  SetArith(r.flags);
  if (op != 7) Put<T>(o, r.value);
  TableClk<kUse>(o.is_reg ? t_.alu_ri : op == 7 ? t_.cmp_mi : t_.alu_mi);
}

// One group 1 operation with an immediate, the operation fixed at compile time.
template <typename T, unsigned op, bool sign_extend, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Group1ImmOp() {
  const Operand o = Rm();
  // The caller makes the choice that Group1Imm makes from the opcode, and has to pass true for
  // 83h.
  const std::uint32_t imm = sign_extend ? SignExtend8(in_->immediate) : in_->immediate;
  const alu::Result r = alu::Group1<T>(op, Get<T>(o), imm, s_.flags);
  SetArith(r.flags);
  if (op != 7) Put<T>(o, r.value);
  TableClk<kUse>(o.is_reg ? t_.alu_ri : op == 7 ? t_.cmp_mi : t_.alu_mi);
}

// SHL and SHR by one, as the general shift computes them for a count of 1.
template <typename T, bool left, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ShiftOne() {
  const Operand o = Rm();
  const std::uint32_t a = Get<T>(o) & alu::kMask<T>;
  std::uint32_t v = 0, cf = 0, of = 0;
  if (left) {
    cf = (a & alu::kSign<T>) ? 1 : 0;
    v = (a << 1) & alu::kMask<T>;
    // OF tells whether the sign changed. For a byte, 40h becomes 80h with CF clear, so OF is set;
    // C0h becomes 80h with CF set, so OF is clear.
    of = ((v & alu::kSign<T>) ? 1 : 0) ^ cf;
  } else {
    // Shifting right brings in a zero, so the sign changes exactly when the old top bit was set:
    // 81h becomes 40h with both OF and CF set.
    of = (a & alu::kSign<T>) ? 1 : 0;
    cf = a & 1;
    v = a >> 1;
  }
  // AF is carried over from the old flags; the other arithmetic flags are made anew.
  SetArith(alu::Szp<T>(v) | (s_.flags & alu::kAf) | (cf ? alu::kCf : 0) | (of ? alu::kOf : 0));
  Put<T>(o, v);
  TableClk<kUse>(o.is_reg ? t_.shift1_r : t_.shift1_m);
}

template <typename T, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ShiftGroup(unsigned count, bool by_one) {
  const Operand o = Rm();
  // Has to come before the tests for zero and the clock sums: where the count is masked, 32
  // becomes 0 and changes nothing. Other parts use the whole byte, up to 255.
  if (model_.masks_shift_count) count &= 31;
  // The length of the microcode's loop at four clocks per bit, so a count of 5 gives 20.
  if (microcoded_) MicroParam(4 * count);
  const std::uint32_t value = Get<T>(o);
  const alu::Result r =
      alu::Shift<T>(in_->reg, value, count, s_.flags, model_.has_186_instructions);
  // A count of zero leaves the flags as they were, even though Shift has returned some.
  if (count != 0) {
    SetArith(r.flags);
    Put<T>(o, r.value);
  } else if (microcoded_) {
    Put<T>(o, value);  // the 8086 writes the operand back unchanged
  }
  // The one-bit opcodes have entries of their own with no charge per bit. Shifting by CL with CL =
  // 1 still pays the base plus one bit.
  if (by_one) {
    TableClk<kUse>(o.is_reg ? t_.shift1_r : t_.shift1_m);
  } else {
    TableClk<kUse>((o.is_reg ? t_.shiftn_r : t_.shiftn_m) + t_.shift_per_bit * count);
  }
}

// The ALU rows 00h-3Dh: the operation and the operand form from the opcode, at compile time.
template <std::uint8_t kOp, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::AluRow() {
  // The opcode splits into operation and form: 2Bh gives operation 5 (SUB) and form 3, a word
  // register from r/m. Forms 6 and 7 would land in the last branch as accumulator operations, so
  // this must not be instantiated for those opcodes.
  constexpr unsigned kOperation = kOp >> 3;
  constexpr unsigned kForm = kOp & 7;
  const bool wide = in_->operand32;
  if constexpr (kForm == 0) {
    AluRmReg<std::uint8_t, kOperation, kUse>(false);
  } else if constexpr (kForm == 1) {
    wide ? AluRmReg<std::uint32_t, kOperation, kUse>(false)
         : AluRmReg<std::uint16_t, kOperation, kUse>(false);
  } else if constexpr (kForm == 2) {
    AluRmReg<std::uint8_t, kOperation, kUse>(true);
  } else if constexpr (kForm == 3) {
    wide ? AluRmReg<std::uint32_t, kOperation, kUse>(true)
         : AluRmReg<std::uint16_t, kOperation, kUse>(true);
  } else if constexpr (kForm == 4) {
    AluAccImm<std::uint8_t, kOperation, kUse>();
  } else {
    wide ? AluAccImm<std::uint32_t, kOperation, kUse>()
         : AluAccImm<std::uint16_t, kOperation, kUse>();
  }
}

template <typename T, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::IncDecReg(bool dec) {
  // The register number is the low three bits of the opcode, as these instructions have no ModRM
  // byte.
  const unsigned r = in_->opcode & 7;
  const alu::Result res =
      dec ? alu::Dec<T>(GetReg<T>(r), s_.flags) : alu::Inc<T>(GetReg<T>(r), s_.flags);
  SetReg<T>(r, res.value);
  // The old flags were handed to Inc and Dec because these instructions leave CF alone.
  SetArith(res.flags);
  TableClk<kUse>(t_.incdec_r16);
}

template <Executor::HandlerUse kUse>
inline void Executor::Group4() {
  // FE: INC/DEC r/m8; the other reg values act on a byte as FF's would on 8086-class parts.
  const Operand o = Rm();
  // Refused before the operand is read, so neither flags nor operand change.
  if (in_->reg > 1 && model_.faults_invalid_opcode) {
    InvalidOpcode();
    return;
  }
  const std::uint32_t value = Get<std::uint8_t>(o);
  const alu::Result r = (in_->reg & 1) ? alu::Dec<std::uint8_t>(value, s_.flags)
                                       : alu::Inc<std::uint8_t>(value, s_.flags);
  SetArith(r.flags);
  Put<std::uint8_t>(o, r.value);
  TableClk<kUse>(o.is_reg ? t_.incdec_r8 : t_.incdec_m);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::DecimalAdjust() {
  const std::uint8_t op = in_->opcode;
  // The original AL and flags are kept because the second test below must see them, not the result
  // of the first correction.
  const std::uint8_t al = R8(0);
  const bool old_cf = s_.flags & kCarryFlag;
  const bool old_af = s_.flags & kAuxFlag;
  std::uint32_t v = al;
  bool cf = false, af = false;
  const bool sub = op == 0x2F;
  if ((al & 0x0F) > 9 || old_af) {
    v = sub ? v - 6 : v + 6;
    af = true;
  }
  // Tests the original AL, with a limit that depends on AF. With AF and CF clear, DAA on 9Ah
  // passes both tests: 9Ah + 6 + 60h = 100h, so AL is 0 and CF is set. With AF set and CF clear,
  // the limit is 9Fh, so 9Ah gets just the 6 and becomes A0h with CF clear.
  if (al > (old_af ? 0x9F : 0x99) || old_cf) {
    v = sub ? v - 0x60 : v + 0x60;
    cf = true;
  }
  SetR8(0, std::uint8_t(v));
  // For OF just bit 7 matters: DAA takes 7Ah to 80h, the sign turns from 0 to 1, and OF is set.
  std::uint32_t f = alu::Szp<std::uint8_t>(v) | (cf ? alu::kCf : 0) | (af ? alu::kAf : 0);
  // OF is undefined; follow the adding or subtracting of the correction.
  if (sub ? ((al ^ v) & al & 0x80) : ((al ^ v) & v & 0x80)) f |= alu::kOf;
  SetArith(f);
  TableClk<kUse>(t_.daa);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::AsciiAdjust() {
  const std::uint8_t op = in_->opcode;
  const bool sub = op == 0x3F;
  const std::uint8_t al = R8(0);
  // Starts from the old flags without CF and AF, so OF survives the instruction.
  std::uint32_t f = s_.flags & alu::kArithmetic & ~(alu::kCf | alu::kAf);
  const bool adjust = (al & 0x0F) > 9 || (s_.flags & kAuxFlag);
  if (microcoded_) MicroParam(adjust ? 8 : 9);  // the adjusting path is the shorter
  if (adjust) {
    // Later parts add to AX as a whole, so a carry out of AL reaches AH; the 8086 class adjusts
    // the two bytes apart. AX = 00FAh becomes 0200h on the former and 0100h on the latter.
    if (model_.faults_invalid_opcode) {
      s_.set_ax(std::uint16_t(s_.ax() + (sub ? -0x106 : 0x106)));
    } else {
      SetR8(0, std::uint8_t(sub ? al - 6 : al + 6));
      SetR8(4, std::uint8_t(sub ? R8(4) - 1 : R8(4) + 1));
    }
    f |= alu::kCf | alu::kAf;
  }
  // ZF, SF and PF come from AL before its high half is cleared. AL = 0Ah becomes 10h, so ZF is
  // clear although AL ends as 0.
  const std::uint8_t adjusted = R8(0);
  f = (f & ~(alu::kZf | alu::kSf | alu::kPf)) | alu::Szp<std::uint8_t>(adjusted);
  SetR8(0, adjusted & 0x0F);
  SetArith(f);
  TableClk<kUse>(t_.aaa);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::IncRegister() {
  const bool wide = in_->operand32;
  wide ? IncDecReg<std::uint32_t, kUse>(false) : IncDecReg<std::uint16_t, kUse>(false);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::DecRegister() {
  const bool wide = in_->operand32;
  wide ? IncDecReg<std::uint32_t, kUse>(true) : IncDecReg<std::uint16_t, kUse>(true);
}

// The byte form needs no width test, since an operand-size prefix does not affect it.
template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Group1Byte() {
  Group1Imm<std::uint8_t, kUse>();
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Group1Word() {
  const bool wide = in_->operand32;
  wide ? Group1Imm<std::uint32_t, kUse>() : Group1Imm<std::uint16_t, kUse>();
}

// An AND whose value is dropped: the flags are stored and neither operand is written. Opcode 84h
// is the byte form, checked first because it ignores the operand size.
template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Test() {
  const std::uint8_t op = in_->opcode;
  const bool wide = in_->operand32;
  const Operand o = Rm();
  alu::Result r;
  if (op == 0x84) {
    r = alu::Logic<std::uint8_t>(Get<std::uint8_t>(o) & GetReg<std::uint8_t>(in_->reg));
  } else if (wide) {
    r = alu::Logic<std::uint32_t>(Get<std::uint32_t>(o) & GetReg<std::uint32_t>(in_->reg));
  } else {
    r = alu::Logic<std::uint16_t>(Get<std::uint16_t>(o) & GetReg<std::uint16_t>(in_->reg));
  }
  SetArith(r.flags);
  TableClk<kUse>(o.is_reg ? t_.test_rr : t_.test_mr);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::TestAlImmediate() {
  SetArith(alu::Logic<std::uint8_t>(R8(0) & in_->immediate).flags);
  TableClk<kUse>(t_.alu_acc);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::TestAxImmediate() {
  const bool wide = in_->operand32;
  SetArith(wide ? alu::Logic<std::uint32_t>(s_.gpr[kEax] & in_->immediate).flags
                : alu::Logic<std::uint16_t>(s_.ax() & in_->immediate).flags);
  TableClk<kUse>(t_.alu_acc);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ShiftByImmediate() {
  const std::uint8_t op = in_->opcode;
  const bool wide = in_->operand32;
  // Has to return before the shift code, which would take the same bytes as a shift by an
  // immediate.
  if (c_.map == OpcodeMap::k8086) {
    // Aliases of RET n and RET.
    s_.ip = std::uint16_t(Pop<std::uint16_t>());
    // IP has just changed, so the bytes already queued belong to the old path and must go.
    c_.FlushQueue();
    // Done after the pop, which needs SP at the return address. With SP = 100h and an immediate of
    // 4, the pop leaves 102h and this makes it 106h; the cast wraps the sum at 16 bits.
    if (op == 0xC0) s_.set_sp(std::uint16_t(s_.sp() + in_->immediate));
    TableClk<kUse>(op == 0xC0 ? t_.ret_imm : t_.ret);
    return;
  }
  if (op == 0xC0) {
    ShiftGroup<std::uint8_t, kUse>(in_->immediate & 0xFF, false);
  } else {
    wide ? ShiftGroup<std::uint32_t, kUse>(in_->immediate & 0xFF, false)
         : ShiftGroup<std::uint16_t, kUse>(in_->immediate & 0xFF, false);
  }
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ShiftByOne8() {
  // The second argument picks the one-bit clocks; the count alone would not, as a shift by CL can
  // be 1 too.
  ShiftGroup<std::uint8_t, kUse>(1, true);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ShiftByOne() {
  const bool wide = in_->operand32;
  wide ? ShiftGroup<std::uint32_t, kUse>(1, true) : ShiftGroup<std::uint16_t, kUse>(1, true);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ShiftByCl8() {
  // Register 1 is CL. It is read before the shift writes anything, so shifting CL by itself uses
  // the old value as the count.
  ShiftGroup<std::uint8_t, kUse>(R8(1), false);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ShiftByCl() {
  const bool wide = in_->operand32;
  wide ? ShiftGroup<std::uint32_t, kUse>(R8(1), false)
       : ShiftGroup<std::uint16_t, kUse>(R8(1), false);
}

}  // namespace vx::pc
