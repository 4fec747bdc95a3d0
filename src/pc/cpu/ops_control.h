// Handlers of control transfer and the processor's own state: jumps, calls, returns,
// interrupts, loops, I/O, HLT, flag operations, the escape to a coprocessor, group 5 and the
// undefined opcodes. Included by the handler forms only.
#pragma once

#include <cstdint>
#include <utility>

#include "pc/cpu/alu.h"
#include "pc/cpu/executor.h"
#include "pc/cpu/muldiv.h"

namespace vx::pc {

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
      result = bool(f & kSignFlag) != bool(f & kOverflowFlag);
      break;
    default:
      result = (f & kZeroFlag) || bool(f & kSignFlag) != bool(f & kOverflowFlag);
      break;
  }
  return result != bool(cc & 1);
}

// The five flags the conditions read, packed into bits 0-4: CF, PF, ZF, SF, OF.
[[gnu::always_inline]] constexpr unsigned ConditionIndex(std::uint32_t f) {
  return (f & kCarryFlag) | (f & kParityFlag) >> 1 | (f & (kZeroFlag | kSignFlag)) >> 4 |
         (f & kOverflowFlag) >> 7;
}

// For each condition, one bit per combination of those flags: a lookup instead of a switch.
constexpr std::array<std::uint32_t, 16> kConditions = [] {
  std::array<std::uint32_t, 16> table{};
  for (unsigned cc = 0; cc < 16; ++cc) {
    for (unsigned bits = 0; bits < 32; ++bits) {
      const std::uint32_t f = (bits & 1 ? kCarryFlag : 0) | (bits & 2 ? kParityFlag : 0) |
                              (bits & 4 ? kZeroFlag : 0) | (bits & 8 ? kSignFlag : 0) |
                              (bits & 16 ? kOverflowFlag : 0);
      static_assert(
          ConditionIndex(kCarryFlag | kParityFlag | kZeroFlag | kSignFlag | kOverflowFlag) == 31);
      if (ConditionOf(f, cc)) table[cc] |= std::uint32_t{1} << bits;
    }
  }
  return table;
}();

[[gnu::always_inline]] inline bool Condition(std::uint32_t f, unsigned cc) {
  return (kConditions[cc & 15] >> ConditionIndex(f)) & 1;
}

template <void (Executor::*kOp)(), Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Aliased() {
  if (c_.map == OpcodeMap::k8086) {
    return Jump<kUse>(Condition(s_.flags, in_->opcode & 15), in_->immediate, false);
  }
  (this->*kOp)();
}

template <Executor::HandlerUse kUse>
inline void Executor::Group5() {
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
      TableClk<kUse>(mem ? t_.incdec_m : t_.incdec_r16);
      break;
    }
    case 2: {
      const std::uint16_t target = std::uint16_t(Get<std::uint16_t>(o));
      BranchTo(s_.sreg[kCs], target);
      Push<std::uint16_t>(s_.ip);
      s_.ip = target;
      c_.FlushQueue();
      TableClk<kUse>(mem ? t_.call_m : t_.call_r);
      break;
    }
    case 3: {
      if (!mem && model_.faults_invalid_opcode) return InvalidOpcode();
      const std::uint16_t offset = std::uint16_t(Load<std::uint16_t>(o.base, o.offset));
      const std::uint16_t segment =
          std::uint16_t(Load<std::uint16_t>(o.base, std::uint16_t(o.offset + 2)));
      BranchTo(segment, offset);
      Push<std::uint16_t>(s_.sreg[kCs]);
      Push<std::uint16_t>(s_.ip);
      s_.sreg[kCs] = segment;
      s_.ip = offset;
      c_.FlushQueue();
      TableClk<kUse>(t_.call_far_m);
      break;
    }
    case 4:
      s_.ip = std::uint16_t(Get<std::uint16_t>(o));
      c_.FlushQueue();
      TableClk<kUse>(mem ? t_.jmp_m : t_.jmp_r);
      break;
    case 5: {
      if (!mem && model_.faults_invalid_opcode) return InvalidOpcode();
      const std::uint16_t offset = std::uint16_t(Load<std::uint16_t>(o.base, o.offset));
      s_.sreg[kCs] = std::uint16_t(Load<std::uint16_t>(o.base, std::uint16_t(o.offset + 2)));
      s_.ip = offset;
      c_.FlushQueue();
      TableClk<kUse>(t_.jmp_far_m);
      break;
    }
    default: {
      if (in_->reg == 7 && model_.faults_invalid_opcode) return InvalidOpcode();
      if (in_->operand32) {
        Push<std::uint32_t>(Get<std::uint32_t>(o));
      } else if (!mem && o.reg == kEsp && !model_.push_sp_old) {
        Push<std::uint16_t>(std::uint16_t(s_.sp() - 2));
      } else {
        Push<std::uint16_t>(Get<std::uint16_t>(o));
      }
      TableClk<kUse>(mem ? t_.push_m : t_.push_r);
      break;
    }
  }
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Bound() {
  if (in_->mod == 3) return InvalidOpcode();
  const Operand o = Rm();
  const std::int16_t index = std::int16_t(GetReg<std::uint16_t>(in_->reg));
  const std::int16_t low = std::int16_t(Load<std::uint16_t>(o.base, o.offset));
  const std::int16_t high = std::int16_t(Load<std::uint16_t>(o.base, std::uint16_t(o.offset + 2)));
  TableClk<kUse>(t_.bound);
  if (index < low || index > high) {
    Interrupt(5, StartIp());
    TableClk<kUse>(t_.exception);
  }
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::JumpIf() {
  const std::uint8_t op = in_->opcode;
  Jump<kUse>(Condition(s_.flags, op & 15), in_->immediate, false);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Nop() {
  TableClk<kUse>(t_.nop);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::CallFar() {
  BranchTo(in_->immediate2, std::uint16_t(in_->immediate));
  Push<std::uint16_t>(s_.sreg[kCs]);
  Push<std::uint16_t>(s_.ip);
  s_.sreg[kCs] = in_->immediate2;
  s_.ip = std::uint16_t(in_->immediate);
  c_.FlushQueue();
  TableClk<kUse>(t_.call_far);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Wait() {
  TableClk<kUse>(t_.wait);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ReturnNear() {
  const std::uint8_t op = in_->opcode;
  s_.ip = std::uint16_t(Pop<std::uint16_t>());
  c_.FlushQueue();
  if (op == 0xC2) s_.set_sp(std::uint16_t(s_.sp() + in_->immediate));
  TableClk<kUse>(op == 0xC2 ? t_.ret_imm : t_.ret);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ReturnFar() {
  const std::uint8_t op = in_->opcode;
  s_.ip = std::uint16_t(Pop<std::uint16_t>());
  c_.FlushQueue();
  s_.sreg[kCs] = std::uint16_t(Pop<std::uint16_t>());
  if (op == 0xCA) s_.set_sp(std::uint16_t(s_.sp() + in_->immediate));
  TableClk<kUse>(op == 0xCA ? t_.retf_imm : t_.retf);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Int3() {
  Interrupt(3, s_.ip);
  TableClk<kUse>(t_.int3);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::IntN() {
  Interrupt(std::uint8_t(in_->immediate), s_.ip);
  TableClk<kUse>(t_.int_n);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Into() {
  if (s_.flags & kOverflowFlag) {
    if (microcoded_) {
      MicroParam(10);
      MicroSwitch(Micro::kTaken);
    }
    Interrupt(4, s_.ip);
    TableClk<kUse>(t_.into_taken);
  } else {
    if (microcoded_) MicroParam(4);
    TableClk<kUse>(t_.into_not);
  }
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Iret() {
  const std::uint16_t ip = std::uint16_t(Pop<std::uint16_t>());
  const std::uint16_t cs = std::uint16_t(Pop<std::uint16_t>());
  BranchTo(cs, ip);  // the queue refills there before FLAGS are read
  const std::uint32_t flags = Pop<std::uint16_t>();
  s_.ip = ip;
  c_.FlushQueue();
  s_.sreg[kCs] = cs;
  LoadFlags((s_.flags & 0xFFFF0000u) | flags);
  TableClk<kUse>(t_.iret);
}

// The floating-point unit's instructions (escape.cpp).
template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Escape() {
  ExecuteEscape();
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Loop() {
  const std::uint8_t op = in_->opcode;
  const std::uint16_t cx = std::uint16_t(s_.cx() - 1);
  s_.set_cx(cx);
  bool taken = cx != 0;
  if (op == 0xE0) taken = taken && !(s_.flags & kZeroFlag);
  if (op == 0xE1) taken = taken && (s_.flags & kZeroFlag);
  if (taken) {
    s_.ip = std::uint16_t(s_.ip + SignExtend8(in_->immediate));
    c_.FlushQueue();
    if (microcoded_) MicroSwitch(Micro::kTaken);
  }
  if (op == 0xE2) {
    TableClk<kUse>(taken ? t_.loop_taken : t_.loop_not);
  } else if (op == 0xE1) {
    TableClk<kUse>(taken ? t_.loopz_taken : t_.loopz_not);
  } else {
    TableClk<kUse>(taken ? t_.loopnz_taken : t_.loopnz_not);
  }
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Jcxz() {
  const bool taken = s_.cx() == 0;
  if (taken) {
    s_.ip = std::uint16_t(s_.ip + SignExtend8(in_->immediate));
    c_.FlushQueue();
    if (microcoded_) MicroSwitch(Micro::kTaken);
  }
  TableClk<kUse>(taken ? t_.jcxz_taken : t_.jcxz_not);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::InAlImmediate() {
  TableClk<kUse>(t_.in_imm);
  SetR8(0, PortIn8(std::uint8_t(in_->immediate)));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::InAxImmediate() {
  TableClk<kUse>(t_.in_imm);
  s_.set_ax(PortIn16(std::uint8_t(in_->immediate)));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::OutImmediateAl() {
  TableClk<kUse>(t_.out_imm);
  PortOut8(std::uint8_t(in_->immediate), R8(0));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::OutImmediateAx() {
  TableClk<kUse>(t_.out_imm);
  PortOut16(std::uint8_t(in_->immediate), s_.ax());
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::CallNear() {
  BranchTo(s_.sreg[kCs], std::uint16_t(s_.ip + in_->immediate));
  Push<std::uint16_t>(s_.ip);
  s_.ip = std::uint16_t(s_.ip + in_->immediate);
  c_.FlushQueue();
  TableClk<kUse>(t_.call_near);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::JumpNear() {
  s_.ip = std::uint16_t(s_.ip + in_->immediate);
  c_.FlushQueue();
  TableClk<kUse>(t_.jmp_near);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::JumpFar() {
  s_.sreg[kCs] = in_->immediate2;
  s_.ip = std::uint16_t(in_->immediate);
  c_.FlushQueue();
  TableClk<kUse>(t_.jmp_far);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::JumpShort() {
  s_.ip = std::uint16_t(s_.ip + SignExtend8(in_->immediate));
  c_.FlushQueue();
  TableClk<kUse>(t_.jmp_short);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::InAlDx() {
  TableClk<kUse>(t_.in_dx);
  SetR8(0, PortIn8(s_.dx()));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::InAxDx() {
  TableClk<kUse>(t_.in_dx);
  s_.set_ax(PortIn16(s_.dx()));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::OutDxAl() {
  TableClk<kUse>(t_.out_dx);
  PortOut8(s_.dx(), R8(0));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::OutDxAx() {
  TableClk<kUse>(t_.out_dx);
  PortOut16(s_.dx(), s_.ax());
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Hlt() {
  c_.hidden.halted = true;
  c_.UpdateAttention();
  TableClk<kUse>(t_.hlt);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Cmc() {
  s_.flags ^= kCarryFlag;
  TableClk<kUse>(t_.flag_op);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Clc() {
  s_.flags &= ~kCarryFlag;
  TableClk<kUse>(t_.flag_op);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Stc() {
  s_.flags |= kCarryFlag;
  TableClk<kUse>(t_.flag_op);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Cli() {
  s_.flags &= ~kInterruptFlag;
  c_.UpdateAttention();
  TableClk<kUse>(t_.flag_op);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Sti() {
  s_.flags |= kInterruptFlag;
  c_.hidden.inhibit = true;
  c_.UpdateAttention();
  TableClk<kUse>(t_.flag_op);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Cld() {
  s_.flags &= ~kDirectionFlag;
  TableClk<kUse>(t_.flag_op);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Std() {
  s_.flags |= kDirectionFlag;
  TableClk<kUse>(t_.flag_op);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Undefined() {
  // Prefix bytes never arrive here; anything else is an opcode this map leaves undefined.
  if (model_.faults_invalid_opcode) return InvalidOpcode();
  TableClk<kUse>(t_.nop);
}

}  // namespace vx::pc
