// The one-byte opcode map, and one small function per instruction form for the blocks.
#include <array>
#include <cstdint>
#include <utility>

#include "pc/cpu/alu.h"
#include "pc/cpu/executor.h"
#include "pc/cpu/muldiv.h"

namespace vx::pc {

namespace {

// The cast to int8_t drops the upper bits before widening, so whatever sits above bit 7 of the
// immediate is ignored. FEh becomes FFFFFFFEh, and adding that to IP with a 16-bit cast moves two
// bytes back.
constexpr std::uint32_t SignExtend8(std::uint32_t value) {
  return std::uint32_t(std::int32_t(std::int8_t(value)));
}

}  // namespace

namespace {
// The upper three bits of cc choose a test and the lowest bit inverts it, so the conditions come
// in opposite pairs. For cc 5, cc >> 1 is 2, the zero flag, and the odd bit turns it into "not
// zero".
constexpr bool ConditionOf(std::uint32_t f, unsigned cc) {
  bool result = false;
  switch (cc >> 1) {
    case 0:
      result = f & kOverflowFlag;
      break;
    case 1:
      result = f & kCarryFlag;
      break;
    case 2:
      result = f & kZeroFlag;
      break;
    case 3:
      result = f & (kCarryFlag | kZeroFlag);
      break;
    case 4:
      result = f & kSignFlag;
      break;
    case 5:
      result = f & kParityFlag;
      break;
    case 6:
      // Signed less-than: the sign flag alone is wrong after an overflow, so it is compared with
      // OF. Both are reduced to bool first because the two flags sit at different bit positions
      // and their masked values could never be equal when set.
      result = bool(f & kSignFlag) != bool(f & kOverflowFlag);
      break;
    default:
      result = (f & kZeroFlag) || bool(f & kSignFlag) != bool(f & kOverflowFlag);
      break;
  }
  // Comparing with the low bit of cc acts as a conditional NOT, which is why the switch needs
  // eight cases for sixteen conditions.
  return result != bool(cc & 1);
}

// The five flags the conditions read, packed into bits 0-4: CF, PF, ZF, SF, OF.
[[gnu::always_inline]] constexpr unsigned ConditionIndex(std::uint32_t f) {
  // The shifts depend on the x86 flag positions: CF at bit 0, PF at 2, ZF at 6, SF at 7 and OF at
  // 11. ZF and SF are neighbours and move together. With CF and ZF set (41h) the index is 1 | 4 =
  // 5. A flag constant with another position would break the table lookup.
  return (f & kCarryFlag) | (f & kParityFlag) >> 1 | (f & (kZeroFlag | kSignFlag)) >> 4 |
         (f & kOverflowFlag) >> 7;
}

// For each condition, one bit per combination of those flags: a lookup instead of a switch.
constexpr std::array<std::uint32_t, 16> kConditions = [] {
  // Sixteen words of 32 bits, one bit for each value ConditionIndex can return. The table is
  // computed at compile time from ConditionOf, so a change to a condition belongs there and not
  // here.
  std::array<std::uint32_t, 16> table{};
  for (unsigned cc = 0; cc < 16; ++cc) {
    for (unsigned bits = 0; bits < 32; ++bits) {
      // Rebuilds a flags word from the packed index, the inverse of ConditionIndex. The bit order
      // here must match the order there, or the table would answer for a different flag
      // combination.
      const std::uint32_t f = (bits & 1 ? kCarryFlag : 0) | (bits & 2 ? kParityFlag : 0) |
                              (bits & 4 ? kZeroFlag : 0) | (bits & 8 ? kSignFlag : 0) |
                              (bits & 16 ? kOverflowFlag : 0);
      // With all five flags set the packed index must be 31. This catches a flag constant that
      // moved, and keeps the shift count in the lookup below 32.
      static_assert(
          ConditionIndex(kCarryFlag | kParityFlag | kZeroFlag | kSignFlag | kOverflowFlag) == 31);
      // For cc 4, which tests ZF, this sets the bits whose index has bit 2 set: 4 to 7, 12 to 15,
      // 20 to 23 and 28 to 31.
      if (ConditionOf(f, cc)) table[cc] |= std::uint32_t{1} << bits;
    }
  }
  return table;
}();

// Tests a condition with one table read, one shift and one mask. The mask on cc keeps the index
// inside the sixteen entries.
[[gnu::always_inline]] inline bool Condition(std::uint32_t f, unsigned cc) {
  return (kConditions[cc & 15] >> ConditionIndex(f)) & 1;
}
}  // namespace

// The shared body of the ALU opcodes with a ModRM operand. The operation is numbered as in the
// ModRM reg field of group 1: 0 ADD, 1 OR, 2 ADC, 3 SBB, 4 AND, 5 SUB, 6 XOR, 7 CMP. to_reg gives
// the direction: true stores into the register, false into the r/m operand.
template <typename T, unsigned op>
[[gnu::always_inline]] inline void Executor::AluRmReg(bool to_reg) {
  // The operand is resolved once and used for both the read and the write back, so the two go to
  // the same place even when the register being changed is part of the address.
  const Operand o = Rm();
  const std::uint32_t reg_value = GetReg<T>(in_->reg);
  const std::uint32_t rm_value = Get<T>(o);
  // The destination goes in as the left operand. The order matters for SBB, SUB and CMP, where
  // swapping the sides would change both the result and the borrow. The old flags are passed
  // because ADC and SBB take the carry in.
  const alu::Result r = to_reg ? alu::Group1<T>(op, reg_value, rm_value, s_.flags)
                               : alu::Group1<T>(op, rm_value, reg_value, s_.flags);
  SetArith(r.flags);
  // Operation 7 is CMP, a subtraction kept for its flags, so neither the register nor memory may
  // be written.
  if (op != 7) {
    if (to_reg) {
      SetReg<T>(in_->reg, r.value);
    } else {
      Put<T>(o, r.value);
    }
  }
  if (o.is_reg) {
    Clk(t_.alu_rr);
  } else if (to_reg) {
    Clk(t_.alu_rm);
  } else {
    // CMP has its own cost for a memory operand because it reads without writing back.
    Clk(op == 7 ? t_.cmp_mr : t_.alu_mr);
  }
}

// The accumulator is register number 0 at each width, so T alone selects AL, AX or EAX.
template <typename T, unsigned op>
[[gnu::always_inline]] inline void Executor::AluAccImm() {
  const alu::Result r = alu::Group1<T>(op, GetReg<T>(kEax), in_->immediate, s_.flags);
  SetArith(r.flags);
  if (op != 7) SetReg<T>(kEax, r.value);
  Clk(t_.alu_acc);
}

// Group 1 with the operation taken from the instruction at run time. Opcodes 80h to 83h arrive
// here when they were not given one of the fixed-operation forms, for example with 32-bit
// operands.
template <typename T>
[[gnu::always_inline]] inline void Executor::Group1Imm() {
  const unsigned op = in_->reg;
  const Operand o = Rm();
  // Opcode 83h carries a byte immediate for a wider operand, so FFh must become -1 here. The other
  // opcodes of the group have an immediate as wide as the operand.
  const std::uint32_t imm = in_->opcode == 0x83 ? SignExtend8(in_->immediate) : in_->immediate;
  const alu::Result r = alu::Group1<T>(op, Get<T>(o), imm, s_.flags);
  SetArith(r.flags);
  if (op != 7) Put<T>(o, r.value);
  Clk(o.is_reg ? t_.alu_ri : op == 7 ? t_.cmp_mi : t_.alu_mi);
}

// One group 1 operation with an immediate, the operation fixed at compile time.
template <typename T, unsigned op, bool sign_extend>
[[gnu::always_inline]] inline void Executor::Group1ImmOp() {
  const Operand o = Rm();
  // Does what Group1Imm does, with the opcode test replaced by a template argument. The two must
  // stay in step in flags, write back and clocks, since the same guest instruction can take either
  // route.
  const std::uint32_t imm = sign_extend ? SignExtend8(in_->immediate) : in_->immediate;
  const alu::Result r = alu::Group1<T>(op, Get<T>(o), imm, s_.flags);
  SetArith(r.flags);
  if (op != 7) Put<T>(o, r.value);
  Clk(o.is_reg ? t_.alu_ri : op == 7 ? t_.cmp_mi : t_.alu_mi);
}

// SHL and SHR by one, as the general shift computes them for a count of 1.
template <typename T, bool left>
[[gnu::always_inline]] inline void Executor::ShiftOne() {
  const Operand o = Rm();
  // The value is cut to the operand width so that the right shift cannot bring in bits from above
  // it.
  const std::uint32_t a = Get<T>(o) & alu::kMask<T>;
  std::uint32_t v = 0, cf = 0, of = 0;
  if (left) {
    cf = (a & alu::kSign<T>) ? 1 : 0;
    v = (a << 1) & alu::kMask<T>;
    // OF tells whether the sign changed. For a byte, 40h becomes 80h with CF 0, so OF is 1; C0h
    // becomes 80h with CF 1, so OF is 0.
    of = ((v & alu::kSign<T>) ? 1 : 0) ^ cf;
  } else {
    // For SHR the overflow flag is the old sign bit, and the carry is the bit shifted out. The
    // byte 81h gives 40h with CF and OF both set.
    of = (a & alu::kSign<T>) ? 1 : 0;
    cf = a & 1;
    v = a >> 1;
  }
  // AF is carried over from the old flags, while the other five arithmetic flags come from the
  // result.
  SetArith(alu::Szp<T>(v) | (s_.flags & alu::kAf) | (cf ? alu::kCf : 0) | (of ? alu::kOf : 0));
  Put<T>(o, v);
  Clk(o.is_reg ? t_.shift1_r : t_.shift1_m);
}

// The reg field selects the rotate or shift inside alu::Shift. by_one marks the opcodes with an
// implied count of 1, which have a fixed cost; a count from CL or an immediate is charged per bit,
// even if it happens to be 1.
template <typename T>
void Executor::ShiftGroup(unsigned count, bool by_one) {
  const Operand o = Rm();
  // On models that mask, a count of 33 shifts by 1 and 32 does nothing. Masking comes first
  // because the count below decides the result, the flag update and the clocks.
  if (model_.masks_shift_count) count &= 31;
  const alu::Result r =
      alu::Shift<T>(in_->reg, Get<T>(o), count, s_.flags, model_.has_186_instructions);
  // A zero count leaves the flags and the operand as they were, and memory gets no write. The
  // operand has been read all the same, and the base cost is still charged.
  if (count != 0) {
    SetArith(r.flags);
    Put<T>(o, r.value);
  }
  if (by_one) {
    Clk(o.is_reg ? t_.shift1_r : t_.shift1_m);
  } else {
    Clk((o.is_reg ? t_.shiftn_r : t_.shiftn_m) + t_.shift_per_bit * count);
  }
}

// Handles F6h and F7h, where the reg field selects TEST, NOT, NEG, MUL, IMUL, DIV or IDIV. The
// multiplications and divisions use the accumulator pair implicitly: AX for bytes, DX:AX for words
// and EDX:EAX for doublewords.
template <typename T>
void Executor::Group3() {
  const Operand o = Rm();
  const bool mem = !o.is_reg;
  const bool data_timing = t_.data_dependent_muldiv;
  constexpr bool kByte = sizeof(T) == 1;
  constexpr unsigned kBits = sizeof(T) * 8;
  const std::uint32_t value = Get<T>(o);
  const std::uint32_t extra = mem ? t_.muldiv_mem : 0;
  // The 8086 microcode negates a signed result when a REP prefix is present.
  const bool negate = in_->rep != 0 && model_.family == CpuFamily::k8086;
  switch (in_->reg) {
    // Reg value 1 behaves as TEST like value 0. The AND result is dropped and the operand is not
    // written.
    case 0:
    case 1: {
      SetArith(alu::Logic<T>(value & in_->immediate).flags);
      Clk(mem ? t_.test_mi : t_.test_ri);
      break;
    }
    case 2:
      // NOT is the one operation of this group that changes no flags, so there is no SetArith
      // here.
      Put<T>(o, ~value);
      Clk(mem ? t_.negnot_m : t_.negnot_r);
      break;
    case 3: {
      // NEG is computed as zero minus the operand, which gives the flags of a real subtraction: CF
      // ends up set for any operand but zero.
      const alu::Result r = alu::Sub<T>(0, value, 0);
      SetArith(r.flags);
      Put<T>(o, r.value);
      Clk(mem ? t_.negnot_m : t_.negnot_r);
      break;
    }
    case 4:
    case 5: {
      const std::uint32_t acc = GetReg<T>(kEax);
      const muldiv::Product p =
          in_->reg == 4 ? muldiv::Mul<T>(acc, value) : muldiv::Imul<T>(acc, value, negate);
      if constexpr (kByte) {
        // A byte product fills AX and leaves DX alone. 10h times 20h is 200h, so high is 2, low is
        // 0 and AX becomes 0200h. Wider products are split over two registers instead.
        s_.set_ax(std::uint16_t(p.high << 8 | p.low));
      } else {
        SetReg<T>(kEax, p.low);
        SetReg<T>(kEdx, p.high);
      }
      SetArith(p.flags);
      const unsigned base =
          in_->reg == 4 ? (kByte ? t_.mul8 : t_.mul16) : (kByte ? t_.imul8 : t_.imul16);
      // On models with data-dependent timing the cost also depends on the multiplier's bit
      // pattern. The operand is masked so that just the bits of its own width take part.
      Clk(base + extra +
          (data_timing ? muldiv::OneBits(value & alu::kMask<T>, kByte ? 7 : 15) : 0));
      break;
    }
    // Reg values 6 and 7, DIV and IDIV. The dividend is twice as wide as the divisor, and quotient
    // and remainder go back into the two halves it came from.
    default: {
      std::uint64_t dividend = 0;
      if constexpr (kByte) {
        dividend = s_.ax();
      } else {
        // The upper half is widened to 64 bits before the shift, since for doublewords the shift
        // count is 32. DX = 1 and AX = 0 give the dividend 10000h.
        dividend = std::uint64_t(GetReg<T>(kEdx)) << kBits | GetReg<T>(kEax);
      }
      muldiv::Quotient q;
      if (in_->reg == 6) {
        q = muldiv::Div<T>(dividend, value);
      } else {
        constexpr unsigned kWide = kBits * 2;
        std::int64_t signed_dividend = 0;
        // A 64-bit dividend needs just a cast. Narrower ones are zero-extended at this point and
        // must have their sign spread to 64 bits.
        if constexpr (kWide == 64) {
          signed_dividend = std::int64_t(dividend);
        } else {
          const std::uint64_t sign = std::uint64_t{1} << (kWide - 1);
          // Flipping the sign bit and subtracting it again sign-extends without a branch. For a
          // 16-bit dividend FFFEh: XOR 8000h gives 7FFEh, and minus 8000h gives -2.
          signed_dividend = std::int64_t((dividend ^ sign) - sign);
        }
        q = muldiv::Idiv<T>(signed_dividend, value, model_.family != CpuFamily::k8086, negate);
      }
      const unsigned base =
          in_->reg == 6 ? (kByte ? t_.div8 : t_.div16) : (kByte ? t_.idiv8 : t_.idiv16);
      // Charged before the error test, so a failed division costs time too. A division that stops
      // early uses the overflow cost, but just on models whose table has a nonzero one; the others
      // pay the full base cost.
      Clk((q.early && t_.div_overflow != 0 ? t_.div_overflow : base) + extra);
      // On an error the flags are set before the divide error is raised, and the function returns
      // with the dividend registers unchanged.
      if (q.error) {
        SetArith(q.flags);
        DivideError();
        return;
      }
      if (data_timing) Clk(muldiv::OneBits(q.quotient, 16));
      if constexpr (kByte) {
        // The byte form puts the remainder in AH and the quotient in AL: 23 divided by 5 leaves
        // 0304h in AX. The mask stops a negative quotient from spilling its upper bits into the
        // remainder.
        s_.set_ax(std::uint16_t(q.remainder << 8 | (q.quotient & 0xFF)));
      } else {
        SetReg<T>(kEax, q.quotient);
        SetReg<T>(kEdx, q.remainder);
      }
      SetArith(q.flags);
      break;
    }
  }
}

// The register number is in the low three bits of the opcode. The old flags go into Inc and Dec
// because these instructions leave the carry as it was.
template <typename T>
[[gnu::always_inline]] inline void Executor::IncDecReg(bool dec) {
  const unsigned r = in_->opcode & 7;
  const alu::Result res =
      dec ? alu::Dec<T>(GetReg<T>(r), s_.flags) : alu::Inc<T>(GetReg<T>(r), s_.flags);
  SetReg<T>(r, res.value);
  SetArith(res.flags);
  Clk(t_.incdec_r16);
}

// The signed multiply with a separate destination: the r/m operand is a source, and the reg field
// names where the result goes.
template <typename T>
void Executor::ImulImmediate(std::uint32_t imm) {
  const Operand o = Rm();
  const muldiv::Product p = muldiv::Imul<T>(Get<T>(o), imm, false);
  // Just the low half is kept; the upper half of the product is lost, and the flags are the
  // program's one sign that it mattered.
  SetReg<T>(in_->reg, p.low);
  SetArith(p.flags);
  Clk(t_.imul_imm);
}

void Executor::Group4() {
  // FE: INC/DEC r/m8; the other reg values act on a byte as FF's would on 8086-class parts.
  const Operand o = Rm();
  // Models that fault accept reg values 0 and 1 alone. On the others, the even values increment
  // and the odd ones decrement, because the code below looks at the lowest bit.
  if (in_->reg > 1 && model_.faults_invalid_opcode) {
    InvalidOpcode();
    return;
  }
  const std::uint32_t value = Get<std::uint8_t>(o);
  const alu::Result r = (in_->reg & 1) ? alu::Dec<std::uint8_t>(value, s_.flags)
                                       : alu::Inc<std::uint8_t>(value, s_.flags);
  SetArith(r.flags);
  Put<std::uint8_t>(o, r.value);
  Clk(o.is_reg ? t_.incdec_r8 : t_.incdec_m);
}

// Handles FFh: INC, DEC, near and far CALL, near and far JMP, and PUSH, chosen by the reg field.
// The control transfers set IP, and CS for the far ones, and then flush the prefetch queue, whose
// bytes belong to the old path.
void Executor::Group5() {
  const Operand o = Rm();
  const bool mem = !o.is_reg;
  switch (in_->reg) {
    case 0:
    case 1: {
      if (in_->operand32) {
        const std::uint32_t v = Get<std::uint32_t>(o);
        const alu::Result r =
            in_->reg ? alu::Dec<std::uint32_t>(v, s_.flags) : alu::Inc<std::uint32_t>(v, s_.flags);
        SetArith(r.flags);
        Put<std::uint32_t>(o, r.value);
      } else {
        const std::uint32_t v = Get<std::uint16_t>(o);
        const alu::Result r =
            in_->reg ? alu::Dec<std::uint16_t>(v, s_.flags) : alu::Inc<std::uint16_t>(v, s_.flags);
        SetArith(r.flags);
        Put<std::uint16_t>(o, r.value);
      }
      Clk(mem ? t_.incdec_m : t_.incdec_r16);
      break;
    }
    case 2: {
      // The target is read before the return address is pushed. CALL SP therefore jumps to the
      // value SP had before the push, and a target stored just below the stack top is not
      // overwritten first.
      const std::uint16_t target = std::uint16_t(Get<std::uint16_t>(o));
      Push<std::uint16_t>(s_.ip);
      s_.ip = target;
      c_.FlushQueue();
      Clk(mem ? t_.call_m : t_.call_r);
      break;
    }
    case 3: {
      if (!mem && model_.faults_invalid_opcode) return InvalidOpcode();
      const std::uint16_t offset = std::uint16_t(Load<std::uint16_t>(o.base, o.offset));
      // The segment word lies two bytes above the offset, and the cast wraps inside the segment:
      // with the pointer at FFFEh, the second word is read at 0000h.
      const std::uint16_t segment =
          std::uint16_t(Load<std::uint16_t>(o.base, std::uint16_t(o.offset + 2)));
      // CS goes first and IP second, so IP ends up on top of the stack, which is the order the far
      // return pops them in.
      Push<std::uint16_t>(s_.sreg[kCs]);
      Push<std::uint16_t>(s_.ip);
      s_.sreg[kCs] = segment;
      s_.ip = offset;
      c_.FlushQueue();
      Clk(t_.call_far_m);
      break;
    }
    case 4:
      s_.ip = std::uint16_t(Get<std::uint16_t>(o));
      c_.FlushQueue();
      Clk(mem ? t_.jmp_m : t_.jmp_r);
      break;
    case 5: {
      if (!mem && model_.faults_invalid_opcode) return InvalidOpcode();
      const std::uint16_t offset = std::uint16_t(Load<std::uint16_t>(o.base, o.offset));
      s_.sreg[kCs] = std::uint16_t(Load<std::uint16_t>(o.base, std::uint16_t(o.offset + 2)));
      s_.ip = offset;
      c_.FlushQueue();
      Clk(t_.jmp_far_m);
      break;
    }
    // Reg value 6 is PUSH. Value 7 acts as a second PUSH on models that do not fault on undefined
    // opcodes.
    default: {
      if (in_->reg == 7 && model_.faults_invalid_opcode) return InvalidOpcode();
      if (in_->operand32) {
        Push<std::uint32_t>(Get<std::uint32_t>(o));
      } else if (!mem && o.reg == kEsp && !model_.push_sp_old) {
        // On models with the old behaviour, PUSH SP stores SP as it is after the decrement. With
        // SP at 0100h, the word pushed is 00FEh. The value must be worked out here because SP has
        // not moved yet.
        Push<std::uint16_t>(std::uint16_t(s_.sp() - 2));
      } else {
        Push<std::uint16_t>(Get<std::uint16_t>(o));
      }
      Clk(mem ? t_.push_m : t_.push_r);
      break;
    }
  }
}

// Builds a stack frame: saves BP, copies the enclosing frame pointers for nested procedures, sets
// BP to the new frame and reserves size bytes. With SP = 200h, level 2 and size 10h, BP is saved
// at 1FEh, one pointer is copied to 1FCh, the new frame value 1FEh goes to 1FAh, and SP ends at
// 1EAh.
void Executor::Enter() {
  const std::uint16_t size = std::uint16_t(in_->immediate);
  // The nesting level is taken modulo 32, which also bounds the copy loop: 21h counts as level 1.
  const unsigned level = in_->immediate2 & 0x1F;
  Push<std::uint16_t>(s_.bp());
  // Taken after BP has been pushed, so the frame points at the saved BP. LEAVE depends on that.
  const std::uint16_t frame = s_.sp();
  if (level > 0) {
    std::uint16_t bp = s_.bp();
    // Copies level - 1 words downward from below the old frame. It walks a local copy, since the
    // BP register keeps its old value until the pushes are done. Level 1 copies nothing and pushes
    // just the new frame.
    for (unsigned i = 1; i < level; ++i) {
      bp = std::uint16_t(bp - 2);
      Push<std::uint16_t>(Load<std::uint16_t>(SegBase(kSs), bp));
    }
    Push<std::uint16_t>(frame);
  }
  s_.set_bp(frame);
  s_.set_sp(std::uint16_t(s_.sp() - size));
  Clk(t_.enter + 4 * level);
}

// The opcode map as one switch. With kForm at zero or above, the selector is a constant and the
// compiler keeps one case; with -1 the form is read from the instruction. Some cases return
// directly after a jump or fault, so nothing may be added behind the switch that must run for all
// of them.
template <int kForm>
[[gnu::always_inline]] inline void Executor::ExecuteForm() {
  // Still read at run time, because several cases share a body and tell their opcodes apart by
  // this value.
  const std::uint8_t op = in_->opcode;
  const bool wide = in_->operand32;
  switch (kForm >= 0 ? unsigned(kForm) : unsigned(in_->form)) {
#define VX_GROUP1_FORMS(base, T, sign_extend) \
  case base + 0:                              \
    Group1ImmOp<T, 0, sign_extend>();         \
    break;                                    \
  case base + 1:                              \
    Group1ImmOp<T, 1, sign_extend>();         \
    break;                                    \
  case base + 2:                              \
    Group1ImmOp<T, 2, sign_extend>();         \
    break;                                    \
  case base + 3:                              \
    Group1ImmOp<T, 3, sign_extend>();         \
    break;                                    \
  case base + 4:                              \
    Group1ImmOp<T, 4, sign_extend>();         \
    break;                                    \
  case base + 5:                              \
    Group1ImmOp<T, 5, sign_extend>();         \
    break;                                    \
  case base + 6:                              \
    Group1ImmOp<T, 6, sign_extend>();         \
    break;                                    \
  case base + 7:                              \
    Group1ImmOp<T, 7, sign_extend>();         \
    break;
    // Each block covers eight consecutive form numbers, base plus the reg field, so base + 7 is
    // CMP. There is no doubleword block; those instructions go through Group1Imm.
    VX_GROUP1_FORMS(kFormGroup1Byte, std::uint8_t, false)
    VX_GROUP1_FORMS(kFormGroup1Word, std::uint16_t, false)
    VX_GROUP1_FORMS(kFormGroup1Word8, std::uint16_t, true)
#undef VX_GROUP1_FORMS
    case kFormShl1Word:
      ShiftOne<std::uint16_t, true>();
      break;
    case kFormShr1Word:
      ShiftOne<std::uint16_t, false>();
      break;
    case kFormShl1Byte:
      ShiftOne<std::uint8_t, true>();
      break;
    case kFormShr1Byte:
      ShiftOne<std::uint8_t, false>();
      break;
    // ---- ALU rows: the operation is a template argument, so each row is its own code
    case 0x00:
      // The opcode divided by 8 is the operation, and bit 1 is the direction passed as the
      // argument. So 29h is row 5, SUB, into the r/m operand, and 2Bh is the same with the
      // register as destination.
      AluRmReg<std::uint8_t, 0>(false);
      break;
    case 0x01:
      wide ? AluRmReg<std::uint32_t, 0>(false) : AluRmReg<std::uint16_t, 0>(false);
      break;
    case 0x02:
      AluRmReg<std::uint8_t, 0>(true);
      break;
    case 0x03:
      wide ? AluRmReg<std::uint32_t, 0>(true) : AluRmReg<std::uint16_t, 0>(true);
      break;
    case 0x04:
      AluAccImm<std::uint8_t, 0>();
      break;
    case 0x05:
      wide ? AluAccImm<std::uint32_t, 0>() : AluAccImm<std::uint16_t, 0>();
      break;
    case 0x08:
      AluRmReg<std::uint8_t, 1>(false);
      break;
    case 0x09:
      wide ? AluRmReg<std::uint32_t, 1>(false) : AluRmReg<std::uint16_t, 1>(false);
      break;
    case 0x0A:
      AluRmReg<std::uint8_t, 1>(true);
      break;
    case 0x0B:
      wide ? AluRmReg<std::uint32_t, 1>(true) : AluRmReg<std::uint16_t, 1>(true);
      break;
    case 0x0C:
      AluAccImm<std::uint8_t, 1>();
      break;
    case 0x0D:
      wide ? AluAccImm<std::uint32_t, 1>() : AluAccImm<std::uint16_t, 1>();
      break;
    case 0x10:
      AluRmReg<std::uint8_t, 2>(false);
      break;
    case 0x11:
      wide ? AluRmReg<std::uint32_t, 2>(false) : AluRmReg<std::uint16_t, 2>(false);
      break;
    case 0x12:
      AluRmReg<std::uint8_t, 2>(true);
      break;
    case 0x13:
      wide ? AluRmReg<std::uint32_t, 2>(true) : AluRmReg<std::uint16_t, 2>(true);
      break;
    case 0x14:
      AluAccImm<std::uint8_t, 2>();
      break;
    case 0x15:
      wide ? AluAccImm<std::uint32_t, 2>() : AluAccImm<std::uint16_t, 2>();
      break;
    case 0x18:
      AluRmReg<std::uint8_t, 3>(false);
      break;
    case 0x19:
      wide ? AluRmReg<std::uint32_t, 3>(false) : AluRmReg<std::uint16_t, 3>(false);
      break;
    case 0x1A:
      AluRmReg<std::uint8_t, 3>(true);
      break;
    case 0x1B:
      wide ? AluRmReg<std::uint32_t, 3>(true) : AluRmReg<std::uint16_t, 3>(true);
      break;
    case 0x1C:
      AluAccImm<std::uint8_t, 3>();
      break;
    case 0x1D:
      wide ? AluAccImm<std::uint32_t, 3>() : AluAccImm<std::uint16_t, 3>();
      break;
    case 0x20:
      AluRmReg<std::uint8_t, 4>(false);
      break;
    case 0x21:
      wide ? AluRmReg<std::uint32_t, 4>(false) : AluRmReg<std::uint16_t, 4>(false);
      break;
    case 0x22:
      AluRmReg<std::uint8_t, 4>(true);
      break;
    case 0x23:
      wide ? AluRmReg<std::uint32_t, 4>(true) : AluRmReg<std::uint16_t, 4>(true);
      break;
    case 0x24:
      AluAccImm<std::uint8_t, 4>();
      break;
    case 0x25:
      wide ? AluAccImm<std::uint32_t, 4>() : AluAccImm<std::uint16_t, 4>();
      break;
    case 0x28:
      AluRmReg<std::uint8_t, 5>(false);
      break;
    case 0x29:
      wide ? AluRmReg<std::uint32_t, 5>(false) : AluRmReg<std::uint16_t, 5>(false);
      break;
    case 0x2A:
      AluRmReg<std::uint8_t, 5>(true);
      break;
    case 0x2B:
      wide ? AluRmReg<std::uint32_t, 5>(true) : AluRmReg<std::uint16_t, 5>(true);
      break;
    case 0x2C:
      AluAccImm<std::uint8_t, 5>();
      break;
    case 0x2D:
      wide ? AluAccImm<std::uint32_t, 5>() : AluAccImm<std::uint16_t, 5>();
      break;
    case 0x30:
      AluRmReg<std::uint8_t, 6>(false);
      break;
    case 0x31:
      wide ? AluRmReg<std::uint32_t, 6>(false) : AluRmReg<std::uint16_t, 6>(false);
      break;
    case 0x32:
      AluRmReg<std::uint8_t, 6>(true);
      break;
    case 0x33:
      wide ? AluRmReg<std::uint32_t, 6>(true) : AluRmReg<std::uint16_t, 6>(true);
      break;
    case 0x34:
      AluAccImm<std::uint8_t, 6>();
      break;
    case 0x35:
      wide ? AluAccImm<std::uint32_t, 6>() : AluAccImm<std::uint16_t, 6>();
      break;
    case 0x38:
      AluRmReg<std::uint8_t, 7>(false);
      break;
    case 0x39:
      wide ? AluRmReg<std::uint32_t, 7>(false) : AluRmReg<std::uint16_t, 7>(false);
      break;
    case 0x3A:
      AluRmReg<std::uint8_t, 7>(true);
      break;
    case 0x3B:
      wide ? AluRmReg<std::uint32_t, 7>(true) : AluRmReg<std::uint16_t, 7>(true);
      break;
    case 0x3C:
      AluAccImm<std::uint8_t, 7>();
      break;
    case 0x3D:
      wide ? AluAccImm<std::uint32_t, 7>() : AluAccImm<std::uint16_t, 7>();
      break;

    // ---- segment pushes and pops
    case 0x06:
    case 0x0E:
    case 0x16:
    case 0x1E:
      // Bits 3 and 4 of the opcode hold the segment number: 06h gives 0 for ES, 0Eh gives 1 for
      // CS, 16h gives 2 for SS and 1Eh gives 3 for DS. The pops below decode it in the same way.
      Push<std::uint16_t>(s_.sreg[op >> 3]);
      Clk(t_.push_sreg);
      break;
    case 0x07:
    case 0x0F:
    case 0x17:
    case 0x1F:
      // 0Fh is POP CS on 8086-class parts.
      LoadSegment(op >> 3, std::uint16_t(Pop<std::uint16_t>()));
      Clk(t_.pop_sreg);
      break;

    // ---- decimal adjustments
    case 0x27:
    case 0x2F: {
      // Both corrections are decided from the original AL and flags, so these are saved before v
      // changes. For DAA with AL = 9Ah and CF and AF clear, the low digit adds 6 for A0h, and 9Ah
      // above 99h adds 60h for 100h: AL becomes 00h with CF and AF set.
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
      // The limit for the upper digit is higher when AF was set on entry: AL = 9Bh is then
      // corrected by 6 alone, unless the old carry forces the 60h step as well.
      if (al > (old_af ? 0x9F : 0x99) || old_cf) {
        v = sub ? v - 0x60 : v + 0x60;
        cf = true;
      }
      SetR8(0, std::uint8_t(v));
      std::uint32_t f = alu::Szp<std::uint8_t>(v) | (cf ? alu::kCf : 0) | (af ? alu::kAf : 0);
      // OF is undefined; follow the adding or subtracting of the correction.
      if (sub ? ((al ^ v) & al & 0x80) : ((al ^ v) & v & 0x80)) f |= alu::kOf;
      SetArith(f);
      Clk(t_.daa);
      break;
    }
    case 0x37:
    case 0x3F: {
      const bool sub = op == 0x3F;
      const std::uint8_t al = R8(0);
      // Clears just CF and AF for now; they come back together if a correction is made. OF is
      // carried through unchanged.
      std::uint32_t f = s_.flags & alu::kArithmetic & ~(alu::kCf | alu::kAf);
      if ((al & 0x0F) > 9 || (s_.flags & kAuxFlag)) {
        // Models that fault on invalid opcodes adjust AX as a whole, so a carry out of AL reaches
        // AH; the others adjust the two bytes apart. AAA on 00FFh gives 0205h in the first case,
        // but AH 01h and AL 05h in the second.
        if (model_.faults_invalid_opcode) {
          s_.set_ax(std::uint16_t(s_.ax() + (sub ? -0x106 : 0x106)));
        } else {
          SetR8(0, std::uint8_t(sub ? al - 6 : al + 6));
          SetR8(4, std::uint8_t(sub ? R8(4) - 1 : R8(4) + 1));
        }
        f |= alu::kCf | alu::kAf;
      }
      const std::uint8_t adjusted = R8(0);
      // SF, ZF and PF come from AL before its upper nibble is cleared, so they can disagree with
      // the final register value.
      f = (f & ~(alu::kZf | alu::kSf | alu::kPf)) | alu::Szp<std::uint8_t>(adjusted);
      SetR8(0, adjusted & 0x0F);
      SetArith(f);
      Clk(t_.aaa);
      break;
    }

    // ---- INC, DEC, PUSH, POP registers
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x47:
      wide ? IncDecReg<std::uint32_t>(false) : IncDecReg<std::uint16_t>(false);
      break;
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F:
      wide ? IncDecReg<std::uint32_t>(true) : IncDecReg<std::uint16_t>(true);
      break;
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57: {
      const unsigned r = op & 7;
      if (wide) {
        Push<std::uint32_t>(s_.gpr[r]);
      } else if (r == kEsp && !model_.push_sp_old) {
        // The same PUSH SP rule as in Group5: the decremented value is stored on models with the
        // old behaviour.
        Push<std::uint16_t>(std::uint16_t(s_.sp() - 2));
      } else {
        Push<std::uint16_t>(s_.gpr[r]);
      }
      Clk(t_.push_r);
      break;
    }
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x5F:
      if (wide) {
        // Popped into a local first, because the pop itself moves the stack pointer. For POP ESP
        // the loaded value then replaces the incremented one; the 16-bit branch keeps the same
        // order.
        const std::uint32_t v = Pop<std::uint32_t>();
        s_.gpr[op & 7] = v;
      } else {
        const std::uint32_t v = Pop<std::uint16_t>();
        SetReg<std::uint16_t>(op & 7, v);
      }
      Clk(t_.pop_r);
      break;

    // ---- 60h-6Fh: conditional jumps on the 8086, the 80186 additions later
    case 0x60:
      // On the 8086 map this row repeats 70h to 7Fh, so the low four bits give the condition: 60h
      // jumps on overflow just as 70h does. The same test opens the other cases up to 6Fh.
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      if (wide) {
        // The stack pointer is saved before the loop, as each push lowers it and its slot must
        // hold the value from before the first push.
        const std::uint32_t sp = s_.gpr[kEsp];
        for (unsigned r = 0; r < 8; ++r) Push<std::uint32_t>(r == kEsp ? sp : s_.gpr[r]);
      } else {
        const std::uint16_t sp = s_.sp();
        for (unsigned r = 0; r < 8; ++r) Push<std::uint16_t>(r == kEsp ? sp : s_.gpr[r]);
      }
      Clk(t_.pusha);
      break;
    case 0x61:
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      // Pops in the reverse order of the pushes. The slot of the stack pointer is read and thrown
      // away; writing it back would upset the pops that follow.
      for (int r = 7; r >= 0; --r) {
        if (wide) {
          const std::uint32_t v = Pop<std::uint32_t>();
          if (r != kEsp) s_.gpr[unsigned(r)] = v;
        } else {
          const std::uint32_t v = Pop<std::uint16_t>();
          if (r != kEsp) SetReg<std::uint16_t>(unsigned(r), v);
        }
      }
      Clk(t_.popa);
      break;
    case 0x62: {
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      // The bounds are a pair of words in memory, so a register operand has no meaning here.
      if (in_->mod == 3) return InvalidOpcode();
      const Operand o = Rm();
      const std::int16_t index = std::int16_t(GetReg<std::uint16_t>(in_->reg));
      const std::int16_t low = std::int16_t(Load<std::uint16_t>(o.base, o.offset));
      const std::int16_t high =
          std::int16_t(Load<std::uint16_t>(o.base, std::uint16_t(o.offset + 2)));
      Clk(t_.bound);
      // A signed comparison with both limits allowed: for bounds 0 and 9, indexes 0 and 9 pass
      // while 10 and -1 raise interrupt 5.
      if (index < low || index > high) {
        // The saved address is the start of the instruction, so returning from the handler runs
        // BOUND again. INT and INTO save the address after themselves instead.
        Interrupt(5, StartIp());
        Clk(t_.exception);
      }
      break;
    }
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      if (model_.faults_invalid_opcode) return InvalidOpcode();
      Clk(t_.nop);
      break;
    case 0x68:
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      wide ? Push<std::uint32_t>(in_->immediate) : Push<std::uint16_t>(in_->immediate);
      Clk(t_.push_imm);
      break;
    case 0x69:
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      wide ? ImulImmediate<std::uint32_t>(in_->immediate)
           : ImulImmediate<std::uint16_t>(in_->immediate);
      break;
    case 0x6A:
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      // The byte is stretched to the full operand size before the push, so 6Ah FFh pushes FFFFh,
      // or FFFFFFFFh with 32-bit operands.
      wide ? Push<std::uint32_t>(SignExtend8(in_->immediate))
           : Push<std::uint16_t>(SignExtend8(in_->immediate));
      Clk(t_.push_imm);
      break;
    case 0x6B:
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      wide ? ImulImmediate<std::uint32_t>(SignExtend8(in_->immediate))
           : ImulImmediate<std::uint16_t>(SignExtend8(in_->immediate));
      break;
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
      if (c_.map_ == OpcodeMap::k8086)
        return Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      StringOp();
      break;

    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x78:
    case 0x79:
    case 0x7A:
    case 0x7B:
    case 0x7C:
    case 0x7D:
    case 0x7E:
    case 0x7F:
      Jump(Condition(s_.flags, op & 15), in_->immediate, false);
      break;

    // ---- group 1, TEST, XCHG, MOV
    case 0x80:
    // 82h is handled exactly as 80h. 83h shares its case with 81h, and Group1Imm separates the two
    // by looking at the opcode.
    case 0x82:
      Group1Imm<std::uint8_t>();
      break;
    case 0x81:
    case 0x83:
      wide ? Group1Imm<std::uint32_t>() : Group1Imm<std::uint16_t>();
      break;
    case 0x84:
    case 0x85: {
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
      Clk(o.is_reg ? t_.test_rr : t_.test_mr);
      break;
    }
    case 0x86: {
      // The address is fixed before either side changes, so exchanging BX with a byte or word
      // addressed through BX writes back where it read. The old value is held in a local until the
      // register has been stored.
      const Operand o = Rm();
      const std::uint32_t a = Get<std::uint8_t>(o);
      Put<std::uint8_t>(o, GetReg<std::uint8_t>(in_->reg));
      SetReg<std::uint8_t>(in_->reg, a);
      Clk(o.is_reg ? t_.xchg_rr : t_.xchg_mr);
      break;
    }
    case 0x87: {
      const Operand o = Rm();
      if (wide) {
        const std::uint32_t a = Get<std::uint32_t>(o);
        Put<std::uint32_t>(o, GetReg<std::uint32_t>(in_->reg));
        SetReg<std::uint32_t>(in_->reg, a);
      } else {
        const std::uint32_t a = Get<std::uint16_t>(o);
        Put<std::uint16_t>(o, GetReg<std::uint16_t>(in_->reg));
        SetReg<std::uint16_t>(in_->reg, a);
      }
      Clk(o.is_reg ? t_.xchg_rr : t_.xchg_mr);
      break;
    }
    case 0x88: {
      const Operand o = Rm();
      Put<std::uint8_t>(o, GetReg<std::uint8_t>(in_->reg));
      Clk(o.is_reg ? t_.mov_rr : t_.mov_mr);
      break;
    }
    case 0x89: {
      const Operand o = Rm();
      wide ? Put<std::uint32_t>(o, GetReg<std::uint32_t>(in_->reg))
           : Put<std::uint16_t>(o, GetReg<std::uint16_t>(in_->reg));
      Clk(o.is_reg ? t_.mov_rr : t_.mov_mr);
      break;
    }
    case 0x8A: {
      const Operand o = Rm();
      SetReg<std::uint8_t>(in_->reg, Get<std::uint8_t>(o));
      Clk(o.is_reg ? t_.mov_rr : t_.mov_rm);
      break;
    }
    case 0x8B: {
      const Operand o = Rm();
      wide ? SetReg<std::uint32_t>(in_->reg, Get<std::uint32_t>(o))
           : SetReg<std::uint16_t>(in_->reg, Get<std::uint16_t>(o));
      Clk(o.is_reg ? t_.mov_rr : t_.mov_rm);
      break;
    }
    case 0x8C: {
      // Models without 32-bit support ignore the top bit of the field, so 5 selects the same
      // register as 1. The 32-bit ones use all three bits, and 6 and 7 are then invalid.
      const unsigned sreg = model_.has_32bit ? in_->reg : in_->reg & 3u;
      if (sreg > 5 || (sreg > 3 && !model_.has_32bit)) return InvalidOpcode();
      const Operand o = Rm();
      Put<std::uint16_t>(o, s_.sreg[sreg]);
      Clk(o.is_reg ? t_.mov_r_sreg : t_.mov_m_sreg);
      break;
    }
    case 0x8D: {
      // LEA needs an address and a register operand has none: models that fault raise the invalid
      // opcode, the others just spend the time.
      if (in_->mod == 3) {
        if (model_.faults_invalid_opcode) return InvalidOpcode();
        Clk(t_.lea);
        break;
      }
      // The segment is there for the call alone. LEA stores the offset and touches no memory, so
      // the segment plays no part in the result.
      std::uint8_t seg = kDs;
      const std::uint16_t offset = EffectiveOffset(seg);
      SetReg<std::uint16_t>(in_->reg, offset);
      // With 32-bit operands the whole register is written, so the 16-bit offset arrives
      // zero-extended rather than leaving the old upper half.
      if (wide) s_.gpr[in_->reg] = offset;
      Clk(t_.lea);
      break;
    }
    case 0x8E: {
      const unsigned sreg = model_.has_32bit ? in_->reg : in_->reg & 3u;
      // Loading CS with MOV is refused on models that fault on invalid opcodes. On the others it
      // goes through like any other segment.
      if (model_.faults_invalid_opcode &&
          (sreg == kCs || sreg > 5 || (sreg > 3 && !model_.has_32bit))) {
        return InvalidOpcode();
      }
      const Operand o = Rm();
      LoadSegment(sreg, std::uint16_t(Get<std::uint16_t>(o)));
      Clk(o.is_reg ? t_.mov_sreg_r : t_.mov_sreg_m);
      break;
    }
    case 0x8F: {
      if (in_->reg != 0 && model_.faults_invalid_opcode) return InvalidOpcode();
      // The stack pointer moves before the destination's address is used.
      if (wide) {
        const std::uint32_t v = Pop<std::uint32_t>();
        Put<std::uint32_t>(Rm(), v);
      } else {
        const std::uint32_t v = Pop<std::uint16_t>();
        Put<std::uint16_t>(Rm(), v);
      }
      Clk(in_->mod == 3 ? t_.pop_r : t_.pop_m);
      break;
    }
    case 0x90:
      // By its encoding this would be XCHG of the accumulator with itself, which changes nothing,
      // so only the time is charged.
      Clk(t_.nop);
      break;
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x95:
    case 0x96:
    case 0x97: {
      const unsigned r = op & 7;
      if (wide) {
        std::swap(s_.gpr[0], s_.gpr[r]);
      } else {
        const std::uint16_t a = s_.ax();
        s_.set_ax(s_.r16(Reg(r)));
        s_.set_r16(Reg(r), a);
      }
      Clk(t_.xchg_acc);
      break;
    }
    case 0x98:
      if (wide) {
        s_.gpr[kEax] = std::uint32_t(std::int32_t(std::int16_t(s_.ax())));
      } else {
        // The sign of AL fills AH: 80h becomes FF80h and 7Fh becomes 007Fh. The 32-bit form does
        // the same from AX to EAX.
        s_.set_ax(std::uint16_t(std::int16_t(std::int8_t(R8(0)))));
      }
      Clk(t_.cbw);
      break;
    case 0x99:
      if (wide) {
        s_.gpr[kEdx] = (s_.gpr[kEax] & 0x80000000u) ? 0xFFFFFFFFu : 0;
      } else {
        // DX becomes a copy of the sign of AX, so that DX:AX holds the same signed value, ready
        // for a word IDIV.
        s_.set_dx((s_.ax() & 0x8000) ? 0xFFFF : 0);
      }
      Clk(t_.cwd);
      break;
    case 0x9A:
      Push<std::uint16_t>(s_.sreg[kCs]);
      Push<std::uint16_t>(s_.ip);
      // For far pointers in the instruction, immediate2 is the segment and immediate the offset.
      // The pushed IP is already past the instruction, so the return lands behind the call.
      s_.sreg[kCs] = in_->immediate2;
      s_.ip = std::uint16_t(in_->immediate);
      c_.FlushQueue();
      Clk(t_.call_far);
      break;
    case 0x9B:
      Clk(t_.wait);
      break;
    case 0x9C:
      if (wide) {
        // Bits 16 and 17, RF and VM, are cleared in the pushed image; the processor's own flags
        // are not changed.
        Push<std::uint32_t>(c_.Flags() & ~0x00030000u);
      } else {
        Push<std::uint16_t>(c_.Flags());
      }
      Clk(t_.pushf);
      break;
    case 0x9D:
      if (wide) {
        LoadFlags(Pop<std::uint32_t>());
      } else {
        // A 16-bit pop replaces the low half alone, so the upper flags are merged in from the
        // current state. IRET below does the same.
        LoadFlags((s_.flags & 0xFFFF0000u) | Pop<std::uint16_t>());
      }
      Clk(t_.popf);
      break;
    case 0x9E:
      // D5h covers SF, ZF, AF, PF and CF. OF and the control flags lie outside the mask and keep
      // their values.
      s_.flags = (s_.flags & ~0xD5u) | (R8(4) & 0xD5u);
      Clk(t_.sahf);
      break;
    case 0x9F:
      // Bit 1 of the flags reads as one on x86, so it is forced on in the image placed in AH.
      SetR8(4, std::uint8_t((c_.Flags() & 0xD5u) | 0x02u));
      Clk(t_.lahf);
      break;

    // ---- accumulator and memory, strings, TEST acc
    case 0xA0:
      // The data segment is the default, and a segment prefix replaces it. The offset is in the
      // instruction itself, with no ModRM byte.
      SetR8(0, Load<std::uint8_t>(SegBase(SegmentOr(kDs)), std::uint16_t(in_->immediate)));
      Clk(t_.mov_acc_mem);
      break;
    case 0xA1: {
      const std::uint32_t base = SegBase(SegmentOr(kDs));
      wide ? SetReg<std::uint32_t>(kEax, Load<std::uint32_t>(base, std::uint16_t(in_->immediate)))
           : SetReg<std::uint16_t>(kEax, Load<std::uint16_t>(base, std::uint16_t(in_->immediate)));
      Clk(t_.mov_acc_mem);
      break;
    }
    case 0xA2:
      Store<std::uint8_t>(SegBase(SegmentOr(kDs)), std::uint16_t(in_->immediate), R8(0));
      Clk(t_.mov_mem_acc);
      break;
    case 0xA3: {
      const std::uint32_t base = SegBase(SegmentOr(kDs));
      wide ? Store<std::uint32_t>(base, std::uint16_t(in_->immediate), s_.gpr[kEax])
           : Store<std::uint16_t>(base, std::uint16_t(in_->immediate), s_.ax());
      Clk(t_.mov_mem_acc);
      break;
    }
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA7:
    case 0xAA:
    case 0xAB:
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xAF:
      StringOp();
      break;
    case 0xA8:
      SetArith(alu::Logic<std::uint8_t>(R8(0) & in_->immediate).flags);
      Clk(t_.alu_acc);
      break;
    case 0xA9:
      SetArith(wide ? alu::Logic<std::uint32_t>(s_.gpr[kEax] & in_->immediate).flags
                    : alu::Logic<std::uint16_t>(s_.ax() & in_->immediate).flags);
      Clk(t_.alu_acc);
      break;

    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB7:
      // Byte registers 0 to 3 are the low halves AL, CL, DL and BL, and 4 to 7 the high halves AH,
      // CH, DH and BH.
      SetR8(op & 7, std::uint8_t(in_->immediate));
      Clk(t_.mov_ri);
      break;
    case 0xB8:
    case 0xB9:
    case 0xBA:
    case 0xBB:
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xBF:
      wide ? SetReg<std::uint32_t>(op & 7, in_->immediate)
           : SetReg<std::uint16_t>(op & 7, in_->immediate);
      Clk(t_.mov_ri);
      break;

    // ---- returns, shifts by immediate, LES/LDS, MOV r/m,imm, ENTER/LEAVE, interrupts
    case 0xC0:
    case 0xC1:
      if (c_.map_ == OpcodeMap::k8086) {
        // Aliases of RET n and RET.
        s_.ip = std::uint16_t(Pop<std::uint16_t>());
        c_.FlushQueue();
        if (op == 0xC0) s_.set_sp(std::uint16_t(s_.sp() + in_->immediate));
        Clk(op == 0xC0 ? t_.ret_imm : t_.ret);
        break;
      }
      if (op == 0xC0) {
        // Passed as a counted shift even when the immediate is 1, so it is charged per bit.
        ShiftGroup<std::uint8_t>(in_->immediate & 0xFF, false);
      } else {
        wide ? ShiftGroup<std::uint32_t>(in_->immediate & 0xFF, false)
             : ShiftGroup<std::uint16_t>(in_->immediate & 0xFF, false);
      }
      break;
    case 0xC2:
    case 0xC3:
      s_.ip = std::uint16_t(Pop<std::uint16_t>());
      c_.FlushQueue();
      // The arguments are dropped after the return address has been popped. RET 4 with SP at 1F0h
      // pops to 1F2h and ends at 1F6h.
      if (op == 0xC2) s_.set_sp(std::uint16_t(s_.sp() + in_->immediate));
      Clk(op == 0xC2 ? t_.ret_imm : t_.ret);
      break;
    case 0xC4:
    case 0xC5: {
      if (in_->mod == 3 && model_.faults_invalid_opcode) return InvalidOpcode();
      const Operand o = Rm();
      const std::uint16_t offset = std::uint16_t(Load<std::uint16_t>(o.base, o.offset));
      const std::uint16_t segment =
          std::uint16_t(Load<std::uint16_t>(o.base, std::uint16_t(o.offset + 2)));
      SetReg<std::uint16_t>(in_->reg, offset);
      s_.sreg[op == 0xC4 ? kEs : kDs] = segment;
      Clk(t_.lds);
      break;
    }
    case 0xC6: {
      if (in_->reg != 0 && model_.faults_invalid_opcode) return InvalidOpcode();
      const Operand o = Rm();
      Put<std::uint8_t>(o, in_->immediate);
      Clk(o.is_reg ? t_.mov_ri : t_.mov_mi);
      break;
    }
    case 0xC7: {
      if (in_->reg != 0 && model_.faults_invalid_opcode) return InvalidOpcode();
      const Operand o = Rm();
      wide ? Put<std::uint32_t>(o, in_->immediate) : Put<std::uint16_t>(o, in_->immediate);
      Clk(o.is_reg ? t_.mov_ri : t_.mov_mi);
      break;
    }
    case 0xC8:
    case 0xC9:
      if (c_.map_ == OpcodeMap::k8086) {
        // Aliases of RETF n and RETF.
        s_.ip = std::uint16_t(Pop<std::uint16_t>());
        c_.FlushQueue();
        s_.sreg[kCs] = std::uint16_t(Pop<std::uint16_t>());
        if (op == 0xC8) s_.set_sp(std::uint16_t(s_.sp() + in_->immediate));
        Clk(op == 0xC8 ? t_.retf_imm : t_.retf);
        break;
      }
      if (op == 0xC8) {
        Enter();
      } else {
        // Undoes ENTER: SP returns to the frame, which discards the locals and any copied
        // pointers, and the saved BP lies right there. With BP = 1FEh, SP ends at 200h.
        s_.set_sp(s_.bp());
        s_.set_bp(std::uint16_t(Pop<std::uint16_t>()));
        Clk(t_.leave);
      }
      break;
    case 0xCA:
    case 0xCB:
      s_.ip = std::uint16_t(Pop<std::uint16_t>());
      c_.FlushQueue();
      s_.sreg[kCs] = std::uint16_t(Pop<std::uint16_t>());
      if (op == 0xCA) s_.set_sp(std::uint16_t(s_.sp() + in_->immediate));
      Clk(op == 0xCA ? t_.retf_imm : t_.retf);
      break;
    case 0xCC:
      Interrupt(3, s_.ip);
      Clk(t_.int3);
      break;
    case 0xCD:
      // The IP saved is the one behind the instruction, so the handler's IRET continues with the
      // next one.
      Interrupt(std::uint8_t(in_->immediate), s_.ip);
      Clk(t_.int_n);
      break;
    case 0xCE:
      if (s_.flags & kOverflowFlag) {
        Interrupt(4, s_.ip);
        Clk(t_.into_taken);
      } else {
        Clk(t_.into_not);
      }
      break;
    case 0xCF: {
      // The order on the stack is IP, CS, flags. All three are popped before any is applied, so
      // the pops still run under the old state.
      const std::uint16_t ip = std::uint16_t(Pop<std::uint16_t>());
      const std::uint16_t cs = std::uint16_t(Pop<std::uint16_t>());
      const std::uint32_t flags = Pop<std::uint16_t>();
      s_.ip = ip;
      c_.FlushQueue();
      s_.sreg[kCs] = cs;
      LoadFlags((s_.flags & 0xFFFF0000u) | flags);
      Clk(t_.iret);
      break;
    }

    // ---- shifts, AAM, AAD, SALC, XLAT, ESC
    case 0xD0:
      ShiftGroup<std::uint8_t>(1, true);
      break;
    case 0xD1:
      wide ? ShiftGroup<std::uint32_t>(1, true) : ShiftGroup<std::uint16_t>(1, true);
      break;
    case 0xD2:
      ShiftGroup<std::uint8_t>(R8(1), false);
      break;
    case 0xD3:
      wide ? ShiftGroup<std::uint32_t>(R8(1), false) : ShiftGroup<std::uint16_t>(R8(1), false);
      break;
    case 0xD4: {
      // Some models use ten whatever the instruction's operand byte says; the rest divide by that
      // byte.
      const std::uint8_t base = model_.aad_ignores_base ? 10 : std::uint8_t(in_->immediate);
      Clk(t_.aam);
      // The base comes from the instruction and may be zero. That raises the divide error with AX
      // and the flags unchanged, and the time has already been charged.
      if (base == 0) {
        DivideError();
        break;
      }
      const std::uint8_t al = R8(0);
      // AL is split into two digits: 63 with base 10 leaves 6 in AH and 3 in AL.
      SetR8(4, std::uint8_t(al / base));
      SetR8(0, std::uint8_t(al % base));
      SetArith(alu::Szp<std::uint8_t>(R8(0)));
      break;
    }
    case 0xD5: {
      const std::uint8_t base = model_.aad_ignores_base ? 10 : std::uint8_t(in_->immediate);
      // The inverse of AAM: AH = 6 and AL = 3 with base 10 give 63. The product is cut to eight
      // bits before the addition, and the flags are those of that byte addition.
      const alu::Result r = alu::Add<std::uint8_t>(R8(0), std::uint8_t(R8(4) * base), 0);
      s_.set_ax(std::uint16_t(r.value & 0xFF));
      SetArith(r.flags);
      Clk(t_.aad);
      break;
    }
    case 0xD6:
      SetR8(0, (s_.flags & kCarryFlag) ? 0xFF : 0x00);
      Clk(t_.salc);
      break;
    case 0xD7:
      // The table index AL is added to BX as an unsigned byte, and the sum wraps at 64K within the
      // segment.
      SetR8(0, Load<std::uint8_t>(SegBase(SegmentOr(kDs)), std::uint16_t(s_.bx() + R8(0))));
      Clk(t_.xlat);
      break;
    case 0xD8:
    case 0xD9:
    case 0xDA:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      // No coprocessor answers: the escape only computes its address.
      if (model_.has_32bit && (s_.cr0 & 0x4)) {
        // The start of the escape is saved, so a handler can read the instruction it has to
        // emulate.
        Interrupt(7, StartIp());
        Clk(t_.exception);
        break;
      }
      if (in_->mod != 3) {
        Rm();
        Clk(t_.esc_m);
      } else {
        Clk(t_.esc_r);
      }
      break;

    // ---- loops, I/O, calls and jumps
    case 0xE0:
    case 0xE1:
    case 0xE2: {
      // The count is lowered before it is tested, and no flags change. Starting with CX = 0 wraps
      // to FFFFh and so loops 65536 times; JCXZ exists to skip that case.
      const std::uint16_t cx = std::uint16_t(s_.cx() - 1);
      s_.set_cx(cx);
      bool taken = cx != 0;
      if (op == 0xE0) taken = taken && !(s_.flags & kZeroFlag);
      if (op == 0xE1) taken = taken && (s_.flags & kZeroFlag);
      if (taken) {
        // The displacement counts from the end of the instruction, where IP already stands. FEh is
        // -2, which leads back to the start of a two-byte LOOP.
        s_.ip = std::uint16_t(s_.ip + SignExtend8(in_->immediate));
        c_.FlushQueue();
      }
      if (op == 0xE2) {
        Clk(taken ? t_.loop_taken : t_.loop_not);
      } else if (op == 0xE1) {
        Clk(taken ? t_.loopz_taken : t_.loopz_not);
      } else {
        Clk(taken ? t_.loopnz_taken : t_.loopnz_not);
      }
      break;
    }
    case 0xE3: {
      const bool taken = s_.cx() == 0;
      if (taken) {
        s_.ip = std::uint16_t(s_.ip + SignExtend8(in_->immediate));
        c_.FlushQueue();
      }
      Clk(taken ? t_.jcxz_taken : t_.jcxz_not);
      break;
    }
    case 0xE4:
      // In the port instructions the clocks are charged before the access, so they are already
      // counted when the device is reached.
      Clk(t_.in_imm);
      SetR8(0, c_.io_.In8(std::uint8_t(in_->immediate)));
      break;
    case 0xE5:
      // A word transfer costs four clocks more when bus8_ is set. The same surcharge appears in
      // all four word forms of IN and OUT.
      Clk(t_.in_imm + (bus8_ ? 4 : 0));
      s_.set_ax(c_.io_.In16(std::uint8_t(in_->immediate)));
      break;
    case 0xE6:
      Clk(t_.out_imm);
      c_.io_.Out8(std::uint8_t(in_->immediate), R8(0));
      break;
    case 0xE7:
      Clk(t_.out_imm + (bus8_ ? 4 : 0));
      c_.io_.Out16(std::uint8_t(in_->immediate), s_.ax());
      break;
    case 0xE8:
      Push<std::uint16_t>(s_.ip);
      // Relative to the address just pushed as the return address. The cast wraps inside the
      // segment: FFF0h plus 20h gives 0010h.
      s_.ip = std::uint16_t(s_.ip + in_->immediate);
      c_.FlushQueue();
      Clk(t_.call_near);
      break;
    case 0xE9:
      s_.ip = std::uint16_t(s_.ip + in_->immediate);
      c_.FlushQueue();
      Clk(t_.jmp_near);
      break;
    case 0xEA:
      s_.sreg[kCs] = in_->immediate2;
      s_.ip = std::uint16_t(in_->immediate);
      c_.FlushQueue();
      Clk(t_.jmp_far);
      break;
    case 0xEB:
      s_.ip = std::uint16_t(s_.ip + SignExtend8(in_->immediate));
      c_.FlushQueue();
      Clk(t_.jmp_short);
      break;
    case 0xEC:
      Clk(t_.in_dx);
      SetR8(0, c_.io_.In8(s_.dx()));
      break;
    case 0xED:
      Clk(t_.in_dx + (bus8_ ? 4 : 0));
      s_.set_ax(c_.io_.In16(s_.dx()));
      break;
    case 0xEE:
      Clk(t_.out_dx);
      c_.io_.Out8(s_.dx(), R8(0));
      break;
    case 0xEF:
      Clk(t_.out_dx + (bus8_ ? 4 : 0));
      c_.io_.Out16(s_.dx(), s_.ax());
      break;

    // ---- HLT, flags, groups 3, 4, 5
    case 0xF4:
      // Execution does not stop here. The flag is set first and UpdateAttention is called after
      // it, the same order as for the interrupt flag below.
      c_.hidden_.halted = true;
      c_.UpdateAttention();
      Clk(t_.hlt);
      break;
    case 0xF5:
      s_.flags ^= kCarryFlag;
      Clk(t_.flag_op);
      break;
    case 0xF6:
      Group3<std::uint8_t>();
      break;
    case 0xF7:
      wide ? Group3<std::uint32_t>() : Group3<std::uint16_t>();
      break;
    case 0xF8:
      s_.flags &= ~kCarryFlag;
      Clk(t_.flag_op);
      break;
    case 0xF9:
      s_.flags |= kCarryFlag;
      Clk(t_.flag_op);
      break;
    case 0xFA:
      s_.flags &= ~kInterruptFlag;
      c_.UpdateAttention();
      Clk(t_.flag_op);
      break;
    case 0xFB:
      s_.flags |= kInterruptFlag;
      // STI takes effect one instruction late on x86, so that STI followed by RET or HLT cannot be
      // interrupted in between. The flag must be set before UpdateAttention runs.
      c_.hidden_.inhibit = true;
      c_.UpdateAttention();
      Clk(t_.flag_op);
      break;
    case 0xFC:
      s_.flags &= ~kDirectionFlag;
      Clk(t_.flag_op);
      break;
    case 0xFD:
      s_.flags |= kDirectionFlag;
      Clk(t_.flag_op);
      break;
    case 0xFE:
      Group4();
      break;
    case 0xFF:
      Group5();
      break;
    default:
      // Prefix bytes never arrive here; anything else is an opcode this map leaves undefined.
      if (model_.faults_invalid_opcode) return InvalidOpcode();
      // Models that do not fault on undefined opcodes pass over them at the cost of a NOP.
      Clk(t_.nop);
      break;
  }
}

// The general entry: -1 makes the switch choose by the decoded form at run time.
[[gnu::always_inline]] inline void Executor::Execute() { ExecuteForm<-1>(); }

// One function per form, each the opcode map's case for it alone: a block calls them
// directly, so there is no switch and each is small enough to keep its values in registers.
template <int kForm>
void Executor::HandleForm(Executor& executor) {
  // Only plain instructions come here: no prefix, so 16-bit operands and addresses and the
  // default segments. Saying so lets the compiler drop the other paths.
  const Instruction& in = *executor.in_;
  // This is a promise to the compiler and not a check: an instruction that breaks it gives
  // undefined behaviour. HandlerFor keeps the promise by handing out these functions for plain
  // instructions alone.
  if (in.operand32 || in.address32 || in.segment != kNoSegment || in.rep != 0) {
    __builtin_unreachable();
  }
  executor.ExecuteForm<kForm>();
}

// The decoded instruction at in_, IP already past it.
void Executor::ExecuteDecoded() {
  // Plain instructions skip both tests. For the rest, prefixes are charged first, and two-byte
  // opcodes leave for their own map; a prefixed one-byte opcode still falls through to Execute.
  if (!in_->plain) [[unlikely]] {
    if (in_->prefix_count != 0) ChargePrefixes();
    if (in_->two_byte) {
      ExecuteTwoByte();
      return;
    }
  }
  Execute();
}

// Gives ExecuteDecoded the same signature as the per-form functions, so that both fit in a Handler
// pointer.
void Executor::HandleAny(Executor& executor) { executor.ExecuteDecoded(); }

namespace {
template <int... kForms>
constexpr std::array<Executor::Handler, sizeof...(kForms)> MakeHandlers(
    std::integer_sequence<int, kForms...>) {
  // The pack expands in order, so element n is the function for form n. That is what allows the
  // form number to serve directly as the index.
  return {&Executor::HandleForm<kForms>...};
}
constexpr auto kFormHandlers = MakeHandlers(std::make_integer_sequence<int, kFormCount>());
}  // namespace

// Picks the function a block calls for this instruction. The choice depends on the decoded
// instruction alone, so it can be made once and reused as long as those fields stay the same.
Executor::Handler Executor::HandlerFor(const Instruction& in) {
  // The range test stands before the table access and guards it. Instructions that are not plain,
  // or whose form lies beyond the table, go to HandleAny, which copes with prefixes and two-byte
  // opcodes.
  return in.plain && in.form < kFormCount ? kFormHandlers[in.form] : &HandleAny;
}

}  // namespace vx::pc
