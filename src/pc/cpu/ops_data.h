// Handlers that move data: MOV, XCHG, LEA and far pointers, segment registers, the stack,
// flag transfers, string instructions, XLAT and the sign extensions. Included by the handler
// forms only.
#pragma once

#include <cstdint>
#include <utility>

#include "pc/cpu/alu.h"
#include "pc/cpu/executor.h"
#include "pc/cpu/muldiv.h"

namespace vx::pc {

template <Executor::HandlerUse kUse>
inline void Executor::Enter() {
  const std::uint16_t size = std::uint16_t(in_->immediate);
  const unsigned level = in_->immediate2 & 0x1F;
  Push<std::uint16_t>(s_.bp());
  const std::uint16_t frame = s_.sp();
  if (level > 0) {
    std::uint16_t bp = s_.bp();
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

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PushSegment() {
  const std::uint8_t op = in_->opcode;
  Push<std::uint16_t>(s_.sreg[op >> 3]);
  TableClk<kUse>(t_.push_sreg);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PopSegment() {
  const std::uint8_t op = in_->opcode;
  // 0Fh is POP CS on 8086-class parts.
  LoadSegment(op >> 3, std::uint16_t(Pop<std::uint16_t>()));
  TableClk<kUse>(t_.pop_sreg);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PushRegister() {
  const std::uint8_t op = in_->opcode;
  const bool wide = in_->operand32;
  const unsigned r = op & 7;
  if (wide) {
    Push<std::uint32_t>(s_.gpr[r]);
  } else if (r == kEsp && !model_.push_sp_old) {
    Push<std::uint16_t>(std::uint16_t(s_.sp() - 2));
  } else {
    Push<std::uint16_t>(s_.gpr[r]);
  }
  TableClk<kUse>(t_.push_r);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PopRegister() {
  const std::uint8_t op = in_->opcode;
  const bool wide = in_->operand32;
  if (wide) {
    const std::uint32_t v = Pop<std::uint32_t>();
    s_.gpr[op & 7] = v;
  } else {
    const std::uint32_t v = Pop<std::uint16_t>();
    SetReg<std::uint16_t>(op & 7, v);
  }
  TableClk<kUse>(t_.pop_r);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PushAll() {
  const bool wide = in_->operand32;
  if (wide) {
    const std::uint32_t sp = s_.gpr[kEsp];
    for (unsigned r = 0; r < 8; ++r) Push<std::uint32_t>(r == kEsp ? sp : s_.gpr[r]);
  } else {
    const std::uint16_t sp = s_.sp();
    for (unsigned r = 0; r < 8; ++r) Push<std::uint16_t>(r == kEsp ? sp : s_.gpr[r]);
  }
  TableClk<kUse>(t_.pusha);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PopAll() {
  const bool wide = in_->operand32;
  for (int r = 7; r >= 0; --r) {
    if (wide) {
      const std::uint32_t v = Pop<std::uint32_t>();
      if (r != kEsp) s_.gpr[unsigned(r)] = v;
    } else {
      const std::uint32_t v = Pop<std::uint16_t>();
      if (r != kEsp) SetReg<std::uint16_t>(unsigned(r), v);
    }
  }
  if (wide && model_.popad_erratum) PopadErratum();
  TableClk<kUse>(t_.popa);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PushImmediate() {
  const bool wide = in_->operand32;
  wide ? Push<std::uint32_t>(in_->immediate) : Push<std::uint16_t>(in_->immediate);
  TableClk<kUse>(t_.push_imm);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PushImmediate8() {
  const bool wide = in_->operand32;
  wide ? Push<std::uint32_t>(SignExtend8(in_->immediate))
       : Push<std::uint16_t>(SignExtend8(in_->immediate));
  TableClk<kUse>(t_.push_imm);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ExchangeByte() {
  const Operand o = Rm();
  const std::uint32_t a = Get<std::uint8_t>(o);
  Put<std::uint8_t>(o, GetReg<std::uint8_t>(in_->reg));
  SetReg<std::uint8_t>(in_->reg, a);
  TableClk<kUse>(o.is_reg ? t_.xchg_rr : t_.xchg_mr);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ExchangeWord() {
  const bool wide = in_->operand32;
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
  TableClk<kUse>(o.is_reg ? t_.xchg_rr : t_.xchg_mr);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovRmReg8() {
  const Operand o = Rm();
  Put<std::uint8_t>(o, GetReg<std::uint8_t>(in_->reg));
  TableClk<kUse>(o.is_reg ? t_.mov_rr : t_.mov_mr);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovRmReg() {
  const bool wide = in_->operand32;
  const Operand o = Rm();
  wide ? Put<std::uint32_t>(o, GetReg<std::uint32_t>(in_->reg))
       : Put<std::uint16_t>(o, GetReg<std::uint16_t>(in_->reg));
  TableClk<kUse>(o.is_reg ? t_.mov_rr : t_.mov_mr);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovRegRm8() {
  const Operand o = Rm();
  SetReg<std::uint8_t>(in_->reg, Get<std::uint8_t>(o));
  TableClk<kUse>(o.is_reg ? t_.mov_rr : t_.mov_rm);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovRegRm() {
  const bool wide = in_->operand32;
  const Operand o = Rm();
  wide ? SetReg<std::uint32_t>(in_->reg, Get<std::uint32_t>(o))
       : SetReg<std::uint16_t>(in_->reg, Get<std::uint16_t>(o));
  TableClk<kUse>(o.is_reg ? t_.mov_rr : t_.mov_rm);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovRmSegment() {
  const unsigned sreg = model_.has_32bit ? in_->reg : in_->reg & 3u;
  if (sreg > 5 || (sreg > 3 && !model_.has_32bit)) return InvalidOpcode();
  const Operand o = Rm();
  Put<std::uint16_t>(o, s_.sreg[sreg]);
  TableClk<kUse>(o.is_reg ? t_.mov_r_sreg : t_.mov_m_sreg);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Lea() {
  const bool wide = in_->operand32;
  if (in_->mod == 3) {
    if (model_.faults_invalid_opcode) return InvalidOpcode();
    TableClk<kUse>(t_.lea);
    return;
  }
  std::uint8_t seg = kDs;
  const std::uint16_t offset = EffectiveOffset(seg);
  SetReg<std::uint16_t>(in_->reg, offset);
  if (wide) s_.gpr[in_->reg] = offset;
  TableClk<kUse>(t_.lea);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovSegmentRm() {
  const unsigned sreg = model_.has_32bit ? in_->reg : in_->reg & 3u;
  if (model_.faults_invalid_opcode &&
      (sreg == kCs || sreg > 5 || (sreg > 3 && !model_.has_32bit))) {
    return InvalidOpcode();
  }
  const Operand o = Rm();
  LoadSegment(sreg, std::uint16_t(Get<std::uint16_t>(o)));
  TableClk<kUse>(o.is_reg ? t_.mov_sreg_r : t_.mov_sreg_m);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::PopRm() {
  const bool wide = in_->operand32;
  if (in_->reg != 0 && model_.faults_invalid_opcode) return InvalidOpcode();
  // The stack pointer moves before the destination's address is used.
  if (wide) {
    const std::uint32_t v = Pop<std::uint32_t>();
    Put<std::uint32_t>(Rm(), v);
  } else {
    const std::uint32_t v = Pop<std::uint16_t>();
    Put<std::uint16_t>(Rm(), v);
  }
  TableClk<kUse>(in_->mod == 3 ? t_.pop_r : t_.pop_m);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ExchangeAccumulator() {
  const std::uint8_t op = in_->opcode;
  const bool wide = in_->operand32;
  const unsigned r = op & 7;
  if (wide) {
    std::swap(s_.gpr[0], s_.gpr[r]);
  } else {
    const std::uint16_t a = s_.ax();
    s_.set_ax(s_.r16(Reg(r)));
    s_.set_r16(Reg(r), a);
  }
  TableClk<kUse>(t_.xchg_acc);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Cbw() {
  const bool wide = in_->operand32;
  if (wide) {
    s_.gpr[kEax] = std::uint32_t(std::int32_t(std::int16_t(s_.ax())));
  } else {
    s_.set_ax(std::uint16_t(std::int16_t(std::int8_t(R8(0)))));
  }
  TableClk<kUse>(t_.cbw);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Cwd() {
  const bool wide = in_->operand32;
  if (wide) {
    s_.gpr[kEdx] = (s_.gpr[kEax] & 0x80000000u) ? 0xFFFFFFFFu : 0;
  } else {
    s_.set_dx((s_.ax() & 0x8000) ? 0xFFFF : 0);
  }
  if (microcoded_) MicroParam((s_.ax() & 0x8000) ? 6 : 5);
  TableClk<kUse>(t_.cwd);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Pushf() {
  const bool wide = in_->operand32;
  if (wide) {
    Push<std::uint32_t>(c_.Flags() & ~0x00030000u);
  } else {
    Push<std::uint16_t>(c_.Flags());
  }
  TableClk<kUse>(t_.pushf);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Popf() {
  const bool wide = in_->operand32;
  if (wide) {
    LoadFlags(Pop<std::uint32_t>());
  } else {
    LoadFlags((s_.flags & 0xFFFF0000u) | Pop<std::uint16_t>());
  }
  TableClk<kUse>(t_.popf);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Sahf() {
  s_.flags = (s_.flags & ~0xD5u) | (R8(4) & 0xD5u);
  TableClk<kUse>(t_.sahf);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Lahf() {
  SetR8(4, std::uint8_t((c_.Flags() & 0xD5u) | 0x02u));
  TableClk<kUse>(t_.lahf);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovAlMemory() {
  SetR8(0, Load<std::uint8_t>(SegBase(SegmentOr(kDs)), std::uint16_t(in_->immediate)));
  TableClk<kUse>(t_.mov_acc_mem);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovAxMemory() {
  const bool wide = in_->operand32;
  const std::uint32_t base = SegBase(SegmentOr(kDs));
  wide ? SetReg<std::uint32_t>(kEax, Load<std::uint32_t>(base, std::uint16_t(in_->immediate)))
       : SetReg<std::uint16_t>(kEax, Load<std::uint16_t>(base, std::uint16_t(in_->immediate)));
  TableClk<kUse>(t_.mov_acc_mem);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovMemoryAl() {
  Store<std::uint8_t>(SegBase(SegmentOr(kDs)), std::uint16_t(in_->immediate), R8(0));
  TableClk<kUse>(t_.mov_mem_acc);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovMemoryAx() {
  const bool wide = in_->operand32;
  const std::uint32_t base = SegBase(SegmentOr(kDs));
  wide ? Store<std::uint32_t>(base, std::uint16_t(in_->immediate), s_.gpr[kEax])
       : Store<std::uint16_t>(base, std::uint16_t(in_->immediate), s_.ax());
  TableClk<kUse>(t_.mov_mem_acc);
}

// One iteration without a repeat prefix, in the order the repeated form does it.
template <StringKind kKind, typename T, Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::StringOnce() {
  const std::uint16_t step =
      std::uint16_t((s_.flags & kDirectionFlag) ? -int(sizeof(T)) : int(sizeof(T)));
  const std::uint32_t source_base = SegBase(SegmentOr(kDs));
  const std::uint32_t es_base = SegBase(kEs);
  const std::uint16_t si = s_.si(), di = s_.di();
  const std::uint32_t accumulator = GetReg<T>(kEax);
  if constexpr (kKind == StringKind::kMovs) {
    TableClk<kUse>(t_.movs);
    Store<T>(es_base, di, Load<T>(source_base, si));
  } else if constexpr (kKind == StringKind::kCmps) {
    TableClk<kUse>(t_.cmps);
    const std::uint32_t a = Load<T>(source_base, si);
    SetArith(alu::Sub<T>(a, Load<T>(es_base, di), 0).flags);
  } else if constexpr (kKind == StringKind::kStos) {
    TableClk<kUse>(t_.stos);
    Store<T>(es_base, di, accumulator);
  } else if constexpr (kKind == StringKind::kLods) {
    TableClk<kUse>(t_.lods);
    SetReg<T>(kEax, Load<T>(source_base, si));
  } else {
    TableClk<kUse>(t_.scas);
    SetArith(alu::Sub<T>(accumulator, Load<T>(es_base, di), 0).flags);
  }
  if constexpr (kKind != StringKind::kStos && kKind != StringKind::kScas) {
    s_.set_si(std::uint16_t(si + step));
  }
  if constexpr (kKind != StringKind::kLods) s_.set_di(std::uint16_t(di + step));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::StringInstruction() {
  if (in_->rep != 0 || in_->operand32) return StringOp();
  switch (in_->opcode) {
    case 0xA4:
      return StringOnce<StringKind::kMovs, std::uint8_t, kUse>();
    case 0xA5:
      return StringOnce<StringKind::kMovs, std::uint16_t, kUse>();
    case 0xA6:
      return StringOnce<StringKind::kCmps, std::uint8_t, kUse>();
    case 0xA7:
      return StringOnce<StringKind::kCmps, std::uint16_t, kUse>();
    case 0xAA:
      return StringOnce<StringKind::kStos, std::uint8_t, kUse>();
    case 0xAB:
      return StringOnce<StringKind::kStos, std::uint16_t, kUse>();
    case 0xAC:
      return StringOnce<StringKind::kLods, std::uint8_t, kUse>();
    case 0xAD:
      return StringOnce<StringKind::kLods, std::uint16_t, kUse>();
    case 0xAE:
      return StringOnce<StringKind::kScas, std::uint8_t, kUse>();
    case 0xAF:
      return StringOnce<StringKind::kScas, std::uint16_t, kUse>();
    default:
      return StringOp();  // INS, OUTS
  }
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovReg8Immediate() {
  const std::uint8_t op = in_->opcode;
  SetR8(op & 7, std::uint8_t(in_->immediate));
  TableClk<kUse>(t_.mov_ri);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovRegImmediate() {
  const std::uint8_t op = in_->opcode;
  const bool wide = in_->operand32;
  wide ? SetReg<std::uint32_t>(op & 7, in_->immediate)
       : SetReg<std::uint16_t>(op & 7, in_->immediate);
  TableClk<kUse>(t_.mov_ri);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::LoadFarPointer() {
  const std::uint8_t op = in_->opcode;
  if (in_->mod == 3 && model_.faults_invalid_opcode) return InvalidOpcode();
  const Operand o = Rm();
  const std::uint16_t offset = std::uint16_t(Load<std::uint16_t>(o.base, o.offset));
  const std::uint16_t segment =
      std::uint16_t(Load<std::uint16_t>(o.base, std::uint16_t(o.offset + 2)));
  SetReg<std::uint16_t>(in_->reg, offset);
  s_.sreg[op == 0xC4 ? kEs : kDs] = segment;
  TableClk<kUse>(t_.lds);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovRmImmediate8() {
  if (in_->reg != 0 && model_.faults_invalid_opcode) return InvalidOpcode();
  const Operand o = Rm();
  Put<std::uint8_t>(o, in_->immediate);
  TableClk<kUse>(o.is_reg ? t_.mov_ri : t_.mov_mi);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::MovRmImmediate() {
  const bool wide = in_->operand32;
  if (in_->reg != 0 && model_.faults_invalid_opcode) return InvalidOpcode();
  const Operand o = Rm();
  wide ? Put<std::uint32_t>(o, in_->immediate) : Put<std::uint16_t>(o, in_->immediate);
  TableClk<kUse>(o.is_reg ? t_.mov_ri : t_.mov_mi);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::EnterOrLeave() {
  const std::uint8_t op = in_->opcode;
  if (c_.map == OpcodeMap::k8086) {
    // Aliases of RETF n and RETF.
    s_.ip = std::uint16_t(Pop<std::uint16_t>());
    c_.FlushQueue();
    s_.sreg[kCs] = std::uint16_t(Pop<std::uint16_t>());
    if (op == 0xC8) s_.set_sp(std::uint16_t(s_.sp() + in_->immediate));
    TableClk<kUse>(op == 0xC8 ? t_.retf_imm : t_.retf);
    return;
  }
  if (op == 0xC8) {
    Enter();
  } else {
    s_.set_sp(s_.bp());
    s_.set_bp(std::uint16_t(Pop<std::uint16_t>()));
    TableClk<kUse>(t_.leave);
  }
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Salc() {
  SetR8(0, (s_.flags & kCarryFlag) ? 0xFF : 0x00);
  if (microcoded_) MicroParam((s_.flags & kCarryFlag) ? 4 : 3);
  TableClk<kUse>(t_.salc);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Xlat() {
  SetR8(0, Load<std::uint8_t>(SegBase(SegmentOr(kDs)), std::uint16_t(s_.bx() + R8(0))));
  TableClk<kUse>(t_.xlat);
}

}  // namespace vx::pc
