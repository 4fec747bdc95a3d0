// The handler forms the blocks call, made at compile time from the opcode map: for plain
// instructions and those with only segment prefixes, each told whether its ModR/M byte names
// a register or memory, and for each use of a block's handler. The remembered sets are made
// in a file of their own, so that they compile beside the others.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "pc/cpu/ops_arithmetic.h"
#include "pc/cpu/ops_control.h"
#include "pc/cpu/ops_data.h"
#include "pc/cpu/ops_muldiv.h"

namespace vx::pc {

template <void (Executor::*kOp)()>
void Executor::Call(Executor& executor) {
  (executor.*kOp)();
}

// What a block's handler may take for granted besides its form: the chained ones are only
// ever table-timed; the remembered ones start under a remembered outcome on a microcoded bus
// unit, whose table clocks are all zero, of the bus width they were made for. Saying so lets
// the compiler drop the other paths.
template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline bool Executor::Assumed() const {
  if constexpr (kUse == HandlerUse::kChained) return TableOnly();
  if constexpr (Remembered(kUse)) {
    return bus_.has_value() && microcoded_ && memo_ == MemoState::kFast && &t_ == &kNoTiming &&
           in_->ea_clocks == 0 && bus8_ == (kUse == HandlerUse::kRememberedBus8);
  }
  return true;
}

// Only plain instructions come here: no prefix, so 16-bit operands and addresses and the
// default segments.
template <void (Executor::*kOp)(), Executor::HandlerUse kUse>
void Executor::CallPlain(Executor& executor) {
  const Instruction& in = *executor.in_;
  if (in.operand32 || in.address32 || in.segment != kNoSegment || in.rep != 0 ||
      !executor.Assumed<kUse>()) {
    __builtin_unreachable();
  }
  (executor.*kOp)();
  if constexpr (kUse == HandlerUse::kChained) executor.Chain();
}

// Plain instructions with a ModR/M byte, told whether it names a register or memory.
template <void (Executor::*kOp)(), bool kRegister, Executor::HandlerUse kUse>
void Executor::CallPlainModrm(Executor& executor) {
  const Instruction& in = *executor.in_;
  if (in.operand32 || in.address32 || in.segment != kNoSegment || in.rep != 0 ||
      (in.mod == 3) != kRegister || !executor.Assumed<kUse>()) {
    __builtin_unreachable();
  }
  (executor.*kOp)();
  if constexpr (kUse == HandlerUse::kChained) executor.Chain();
}

// Segment-override forms: only segment prefixes, so 16-bit operands and addresses and no REP,
// and only their clocks to charge before the form's own (none where the microcode times them).
template <void (Executor::*kOp)(), Executor::HandlerUse kUse>
void Executor::CallOverridden(Executor& executor) {
  const Instruction& in = *executor.in_;
  if (in.operand32 || in.address32 || in.segment == kNoSegment || in.rep != 0 ||
      !executor.Assumed<kUse>()) {
    __builtin_unreachable();
  }
  if constexpr (!Remembered(kUse)) executor.ChargePrefixes();
  (executor.*kOp)();
  if constexpr (kUse == HandlerUse::kChained) executor.Chain();
}

// The same with a ModR/M byte, told whether it names a register or memory.
template <void (Executor::*kOp)(), bool kRegister, Executor::HandlerUse kUse>
void Executor::CallOverriddenModrm(Executor& executor) {
  const Instruction& in = *executor.in_;
  if (in.operand32 || in.address32 || in.segment == kNoSegment || in.rep != 0 ||
      (in.mod == 3) != kRegister || !executor.Assumed<kUse>()) {
    __builtin_unreachable();
  }
  if constexpr (!Remembered(kUse)) executor.ChargePrefixes();
  (executor.*kOp)();
  if constexpr (kUse == HandlerUse::kChained) executor.Chain();
}

template <Executor::HandlerUse kUse>
void Executor::CallAny(Executor& executor) {
  executor.ExecuteDecoded();
  if constexpr (kUse == HandlerUse::kChained) executor.Chain();
}

struct OpcodeTable {
  using Op = void (Executor::*)();
  using Ops = std::array<Op, kFormCount>;

  static constexpr void Fill(Ops& ops, unsigned first, unsigned last, Op op) {
    for (unsigned form = first; form <= last; ++form) ops[form] = op;
  }
  using HandlerUse = Executor::HandlerUse;
  template <HandlerUse kUse, std::uint8_t kRow, std::uint8_t... kForms>
  static constexpr void AluRow(Ops& ops, std::integer_sequence<std::uint8_t, kForms...>) {
    ((ops[kRow * 8 + kForms] = &Executor::AluRow<std::uint8_t(kRow * 8 + kForms), kUse>), ...);
  }
  template <HandlerUse kUse, typename T, bool kSignExtend, unsigned... kOperations>
  static constexpr void Group1(Ops& ops, unsigned base,
                               std::integer_sequence<unsigned, kOperations...>) {
    ((ops[base + kOperations] = &Executor::Group1ImmOp<T, kOperations, kSignExtend, kUse>), ...);
  }
  template <HandlerUse kUse, std::uint8_t... kRows>
  static constexpr void AluRows(Ops& ops, std::integer_sequence<std::uint8_t, kRows...>) {
    (AluRow<kUse, kRows>(ops, std::make_integer_sequence<std::uint8_t, 6>()), ...);
  }

  // The remembered handlers' own bodies, which know that their table clocks are all zero;
  // the others share theirs.
  template <HandlerUse kUse>
  static constexpr Ops Make() {
    constexpr HandlerUse kBody =
        Executor::Remembered(kUse) ? HandlerUse::kRemembered : HandlerUse::kLoop;
    Ops ops{};
    Fill(ops, 0, kFormCount - 1, &Executor::Undefined<kBody>);
    AluRows<kBody>(ops, std::make_integer_sequence<std::uint8_t, 8>());
    ops[0x06] = &Executor::PushSegment<kBody>;
    ops[0x0E] = &Executor::PushSegment<kBody>;
    ops[0x16] = &Executor::PushSegment<kBody>;
    ops[0x1E] = &Executor::PushSegment<kBody>;
    ops[0x07] = &Executor::PopSegment<kBody>;
    ops[0x0F] = &Executor::PopSegment<kBody>;
    ops[0x17] = &Executor::PopSegment<kBody>;
    ops[0x1F] = &Executor::PopSegment<kBody>;
    ops[0x27] = &Executor::DecimalAdjust<kBody>;
    ops[0x2F] = &Executor::DecimalAdjust<kBody>;
    ops[0x37] = &Executor::AsciiAdjust<kBody>;
    ops[0x3F] = &Executor::AsciiAdjust<kBody>;
    Fill(ops, 0x40, 0x47, &Executor::IncRegister<kBody>);
    Fill(ops, 0x48, 0x4F, &Executor::DecRegister<kBody>);
    Fill(ops, 0x50, 0x57, &Executor::PushRegister<kBody>);
    Fill(ops, 0x58, 0x5F, &Executor::PopRegister<kBody>);
    ops[0x60] = &Executor::Aliased<&Executor::PushAll<kBody>, kBody>;
    ops[0x61] = &Executor::Aliased<&Executor::PopAll<kBody>, kBody>;
    ops[0x62] = &Executor::Aliased<&Executor::Bound<kBody>, kBody>;
    Fill(ops, 0x63, 0x67, &Executor::Aliased<&Executor::Undefined<kBody>, kBody>);
    ops[0x68] = &Executor::Aliased<&Executor::PushImmediate<kBody>, kBody>;
    ops[0x69] = &Executor::Aliased<&Executor::ImulByImmediate<kBody>, kBody>;
    ops[0x6A] = &Executor::Aliased<&Executor::PushImmediate8<kBody>, kBody>;
    ops[0x6B] = &Executor::Aliased<&Executor::ImulByImmediate8<kBody>, kBody>;
    Fill(ops, 0x6C, 0x6F, &Executor::Aliased<&Executor::StringInstruction<kBody>, kBody>);
    Fill(ops, 0x70, 0x7F, &Executor::JumpIf<kBody>);
    ops[0x80] = &Executor::Group1Byte<kBody>;
    ops[0x82] = &Executor::Group1Byte<kBody>;
    ops[0x81] = &Executor::Group1Word<kBody>;
    ops[0x83] = &Executor::Group1Word<kBody>;
    Fill(ops, 0x84, 0x85, &Executor::Test<kBody>);
    ops[0x86] = &Executor::ExchangeByte<kBody>;
    ops[0x87] = &Executor::ExchangeWord<kBody>;
    ops[0x88] = &Executor::MovRmReg8<kBody>;
    ops[0x89] = &Executor::MovRmReg<kBody>;
    ops[0x8A] = &Executor::MovRegRm8<kBody>;
    ops[0x8B] = &Executor::MovRegRm<kBody>;
    ops[0x8C] = &Executor::MovRmSegment<kBody>;
    ops[0x8D] = &Executor::Lea<kBody>;
    ops[0x8E] = &Executor::MovSegmentRm<kBody>;
    ops[0x8F] = &Executor::PopRm<kBody>;
    ops[0x90] = &Executor::Nop<kBody>;
    Fill(ops, 0x91, 0x97, &Executor::ExchangeAccumulator<kBody>);
    ops[0x98] = &Executor::Cbw<kBody>;
    ops[0x99] = &Executor::Cwd<kBody>;
    ops[0x9A] = &Executor::CallFar<kBody>;
    ops[0x9B] = &Executor::Wait<kBody>;
    ops[0x9C] = &Executor::Pushf<kBody>;
    ops[0x9D] = &Executor::Popf<kBody>;
    ops[0x9E] = &Executor::Sahf<kBody>;
    ops[0x9F] = &Executor::Lahf<kBody>;
    ops[0xA0] = &Executor::MovAlMemory<kBody>;
    ops[0xA1] = &Executor::MovAxMemory<kBody>;
    ops[0xA2] = &Executor::MovMemoryAl<kBody>;
    ops[0xA3] = &Executor::MovMemoryAx<kBody>;
    Fill(ops, 0xA4, 0xA7, &Executor::StringInstruction<kBody>);
    Fill(ops, 0xAA, 0xAF, &Executor::StringInstruction<kBody>);
    ops[0xA8] = &Executor::TestAlImmediate<kBody>;
    ops[0xA9] = &Executor::TestAxImmediate<kBody>;
    Fill(ops, 0xB0, 0xB7, &Executor::MovReg8Immediate<kBody>);
    Fill(ops, 0xB8, 0xBF, &Executor::MovRegImmediate<kBody>);
    Fill(ops, 0xC0, 0xC1, &Executor::ShiftByImmediate<kBody>);
    Fill(ops, 0xC2, 0xC3, &Executor::ReturnNear<kBody>);
    Fill(ops, 0xC4, 0xC5, &Executor::LoadFarPointer<kBody>);
    ops[0xC6] = &Executor::MovRmImmediate8<kBody>;
    ops[0xC7] = &Executor::MovRmImmediate<kBody>;
    Fill(ops, 0xC8, 0xC9, &Executor::EnterOrLeave<kBody>);
    Fill(ops, 0xCA, 0xCB, &Executor::ReturnFar<kBody>);
    ops[0xCC] = &Executor::Int3<kBody>;
    ops[0xCD] = &Executor::IntN<kBody>;
    ops[0xCE] = &Executor::Into<kBody>;
    ops[0xCF] = &Executor::Iret<kBody>;
    ops[0xD0] = &Executor::ShiftByOne8<kBody>;
    ops[0xD1] = &Executor::ShiftByOne<kBody>;
    ops[0xD2] = &Executor::ShiftByCl8<kBody>;
    ops[0xD3] = &Executor::ShiftByCl<kBody>;
    ops[0xD4] = &Executor::Aam<kBody>;
    ops[0xD5] = &Executor::Aad<kBody>;
    ops[0xD6] = &Executor::Salc<kBody>;
    ops[0xD7] = &Executor::Xlat<kBody>;
    Fill(ops, 0xD8, 0xDF, &Executor::Escape<kBody>);
    Fill(ops, 0xE0, 0xE2, &Executor::Loop<kBody>);
    ops[0xE3] = &Executor::Jcxz<kBody>;
    ops[0xE4] = &Executor::InAlImmediate<kBody>;
    ops[0xE5] = &Executor::InAxImmediate<kBody>;
    ops[0xE6] = &Executor::OutImmediateAl<kBody>;
    ops[0xE7] = &Executor::OutImmediateAx<kBody>;
    ops[0xE8] = &Executor::CallNear<kBody>;
    ops[0xE9] = &Executor::JumpNear<kBody>;
    ops[0xEA] = &Executor::JumpFar<kBody>;
    ops[0xEB] = &Executor::JumpShort<kBody>;
    ops[0xEC] = &Executor::InAlDx<kBody>;
    ops[0xED] = &Executor::InAxDx<kBody>;
    ops[0xEE] = &Executor::OutDxAl<kBody>;
    ops[0xEF] = &Executor::OutDxAx<kBody>;
    ops[0xF4] = &Executor::Hlt<kBody>;
    ops[0xF5] = &Executor::Cmc<kBody>;
    ops[0xF6] = &Executor::Group3Byte<kBody>;
    ops[0xF7] = &Executor::Group3Word<kBody>;
    ops[0xF8] = &Executor::Clc<kBody>;
    ops[0xF9] = &Executor::Stc<kBody>;
    ops[0xFA] = &Executor::Cli<kBody>;
    ops[0xFB] = &Executor::Sti<kBody>;
    ops[0xFC] = &Executor::Cld<kBody>;
    ops[0xFD] = &Executor::Std<kBody>;
    ops[0xFE] = &Executor::Group4<kBody>;
    ops[0xFF] = &Executor::Group5<kBody>;

    constexpr auto kEight = std::make_integer_sequence<unsigned, 8>();
    Group1<kBody, std::uint8_t, false>(ops, kFormGroup1Byte, kEight);
    Group1<kBody, std::uint16_t, false>(ops, kFormGroup1Word, kEight);
    Group1<kBody, std::uint16_t, true>(ops, kFormGroup1Word8, kEight);
    ops[kFormShl1Word] = &Executor::ShiftOne<std::uint16_t, true, kBody>;
    ops[kFormShr1Word] = &Executor::ShiftOne<std::uint16_t, false, kBody>;
    ops[kFormShl1Byte] = &Executor::ShiftOne<std::uint8_t, true, kBody>;
    ops[kFormShr1Byte] = &Executor::ShiftOne<std::uint8_t, false, kBody>;
    return ops;
  }
};

template <Executor::HandlerUse kUse>
constexpr OpcodeTable::Ops kOps = OpcodeTable::Make<kUse>();

using HandlerUse = Executor::HandlerUse;
template <HandlerUse kUse, int... kForms>
constexpr std::array<Executor::Handler, kFormCount> PlainHandlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::CallPlain<kOps<kUse>[kForms], kUse>...};
}
template <bool kRegister, HandlerUse kUse, int... kForms>
constexpr std::array<Executor::Handler, kFormCount> PlainModrmHandlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::CallPlainModrm<kOps<kUse>[kForms], kRegister, kUse>...};
}
template <HandlerUse kUse, int... kForms>
constexpr std::array<Executor::Handler, kFormCount> OverriddenHandlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::CallOverridden<kOps<kUse>[kForms], kUse>...};
}
template <bool kRegister, HandlerUse kUse, int... kForms>
constexpr std::array<Executor::Handler, kFormCount> OverriddenModrmHandlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::CallOverriddenModrm<kOps<kUse>[kForms], kRegister, kUse>...};
}
// The handlers a block calls: one set returning to the block's loop, one going on to the
// next instruction's handler itself, and one for runs under a remembered outcome on each bus
// width.
struct BlockHandlers {
  std::array<Executor::Handler, kFormCount> plain, plain_register, plain_memory, overridden,
      overridden_register, overridden_memory;
  Executor::Handler any;
};
template <HandlerUse kUse>
constexpr BlockHandlers MakeBlockHandlers() {
  constexpr auto kForms = std::make_integer_sequence<int, kFormCount>();
  return {PlainHandlers<kUse>(kForms),
          PlainModrmHandlers<true, kUse>(kForms),
          PlainModrmHandlers<false, kUse>(kForms),
          OverriddenHandlers<kUse>(kForms),
          OverriddenModrmHandlers<true, kUse>(kForms),
          OverriddenModrmHandlers<false, kUse>(kForms),
          &Executor::CallAny<kUse>};
}
// The remembered sets (remembered_handlers.cpp).
extern const BlockHandlers kRememberedHandlers;
extern const BlockHandlers kRememberedBus8Handlers;

}  // namespace vx::pc
