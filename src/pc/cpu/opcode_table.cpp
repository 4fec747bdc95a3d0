// The opcode map: which handler each instruction form runs, in tables made at compile time,
// one calling the handler as it is and the others for the blocks: plain instructions and those
// with only segment prefixes, each told whether its ModR/M byte names a register or memory.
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
// unit, whose table clocks are all zero. Saying so lets the compiler drop the other paths.
template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline bool Executor::Assumed() const {
  if constexpr (kUse == HandlerUse::kChained) return TableOnly();
  if constexpr (kUse == HandlerUse::kRemembered) {
    return bus_.has_value() && microcoded_ && memo_ == MemoState::kFast && &t_ == &kNoTiming &&
           in_->ea_clocks == 0;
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
  if constexpr (kUse != HandlerUse::kRemembered) executor.ChargePrefixes();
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
  if constexpr (kUse != HandlerUse::kRemembered) executor.ChargePrefixes();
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
  template <std::uint8_t kRow, std::uint8_t... kForms>
  static constexpr void AluRow(Ops& ops, std::integer_sequence<std::uint8_t, kForms...>) {
    ((ops[kRow * 8 + kForms] = &Executor::AluRow<std::uint8_t(kRow * 8 + kForms)>), ...);
  }
  template <typename T, bool kSignExtend, unsigned... kOperations>
  static constexpr void Group1(Ops& ops, unsigned base,
                               std::integer_sequence<unsigned, kOperations...>) {
    ((ops[base + kOperations] = &Executor::Group1ImmOp<T, kOperations, kSignExtend>), ...);
  }
  template <std::uint8_t... kRows>
  static constexpr void AluRows(Ops& ops, std::integer_sequence<std::uint8_t, kRows...>) {
    (AluRow<kRows>(ops, std::make_integer_sequence<std::uint8_t, 6>()), ...);
  }

  static constexpr Ops Make() {
    Ops ops{};
    Fill(ops, 0, kFormCount - 1, &Executor::Undefined);
    AluRows(ops, std::make_integer_sequence<std::uint8_t, 8>());
    ops[0x06] = &Executor::PushSegment;
    ops[0x0E] = &Executor::PushSegment;
    ops[0x16] = &Executor::PushSegment;
    ops[0x1E] = &Executor::PushSegment;
    ops[0x07] = &Executor::PopSegment;
    ops[0x0F] = &Executor::PopSegment;
    ops[0x17] = &Executor::PopSegment;
    ops[0x1F] = &Executor::PopSegment;
    ops[0x27] = &Executor::DecimalAdjust;
    ops[0x2F] = &Executor::DecimalAdjust;
    ops[0x37] = &Executor::AsciiAdjust;
    ops[0x3F] = &Executor::AsciiAdjust;
    Fill(ops, 0x40, 0x47, &Executor::IncRegister);
    Fill(ops, 0x48, 0x4F, &Executor::DecRegister);
    Fill(ops, 0x50, 0x57, &Executor::PushRegister);
    Fill(ops, 0x58, 0x5F, &Executor::PopRegister);
    ops[0x60] = &Executor::Aliased<&Executor::PushAll>;
    ops[0x61] = &Executor::Aliased<&Executor::PopAll>;
    ops[0x62] = &Executor::Aliased<&Executor::Bound>;
    Fill(ops, 0x63, 0x67, &Executor::Aliased<&Executor::Undefined>);
    ops[0x68] = &Executor::Aliased<&Executor::PushImmediate>;
    ops[0x69] = &Executor::Aliased<&Executor::ImulByImmediate>;
    ops[0x6A] = &Executor::Aliased<&Executor::PushImmediate8>;
    ops[0x6B] = &Executor::Aliased<&Executor::ImulByImmediate8>;
    Fill(ops, 0x6C, 0x6F, &Executor::Aliased<&Executor::StringInstruction>);
    Fill(ops, 0x70, 0x7F, &Executor::JumpIf);
    ops[0x80] = &Executor::Group1Byte;
    ops[0x82] = &Executor::Group1Byte;
    ops[0x81] = &Executor::Group1Word;
    ops[0x83] = &Executor::Group1Word;
    Fill(ops, 0x84, 0x85, &Executor::Test);
    ops[0x86] = &Executor::ExchangeByte;
    ops[0x87] = &Executor::ExchangeWord;
    ops[0x88] = &Executor::MovRmReg8;
    ops[0x89] = &Executor::MovRmReg;
    ops[0x8A] = &Executor::MovRegRm8;
    ops[0x8B] = &Executor::MovRegRm;
    ops[0x8C] = &Executor::MovRmSegment;
    ops[0x8D] = &Executor::Lea;
    ops[0x8E] = &Executor::MovSegmentRm;
    ops[0x8F] = &Executor::PopRm;
    ops[0x90] = &Executor::Nop;
    Fill(ops, 0x91, 0x97, &Executor::ExchangeAccumulator);
    ops[0x98] = &Executor::Cbw;
    ops[0x99] = &Executor::Cwd;
    ops[0x9A] = &Executor::CallFar;
    ops[0x9B] = &Executor::Wait;
    ops[0x9C] = &Executor::Pushf;
    ops[0x9D] = &Executor::Popf;
    ops[0x9E] = &Executor::Sahf;
    ops[0x9F] = &Executor::Lahf;
    ops[0xA0] = &Executor::MovAlMemory;
    ops[0xA1] = &Executor::MovAxMemory;
    ops[0xA2] = &Executor::MovMemoryAl;
    ops[0xA3] = &Executor::MovMemoryAx;
    ops[0xA4] = &Executor::StringInstruction;
    ops[0xA5] = &Executor::StringInstruction;
    ops[0xA6] = &Executor::StringInstruction;
    ops[0xA7] = &Executor::StringInstruction;
    ops[0xAA] = &Executor::StringInstruction;
    ops[0xAB] = &Executor::StringInstruction;
    ops[0xAC] = &Executor::StringInstruction;
    ops[0xAD] = &Executor::StringInstruction;
    ops[0xAE] = &Executor::StringInstruction;
    ops[0xAF] = &Executor::StringInstruction;
    ops[0xA8] = &Executor::TestAlImmediate;
    ops[0xA9] = &Executor::TestAxImmediate;
    Fill(ops, 0xB0, 0xB7, &Executor::MovReg8Immediate);
    Fill(ops, 0xB8, 0xBF, &Executor::MovRegImmediate);
    Fill(ops, 0xC0, 0xC1, &Executor::ShiftByImmediate);
    Fill(ops, 0xC2, 0xC3, &Executor::ReturnNear);
    Fill(ops, 0xC4, 0xC5, &Executor::LoadFarPointer);
    ops[0xC6] = &Executor::MovRmImmediate8;
    ops[0xC7] = &Executor::MovRmImmediate;
    Fill(ops, 0xC8, 0xC9, &Executor::EnterOrLeave);
    Fill(ops, 0xCA, 0xCB, &Executor::ReturnFar);
    ops[0xCC] = &Executor::Int3;
    ops[0xCD] = &Executor::IntN;
    ops[0xCE] = &Executor::Into;
    ops[0xCF] = &Executor::Iret;
    ops[0xD0] = &Executor::ShiftByOne8;
    ops[0xD1] = &Executor::ShiftByOne;
    ops[0xD2] = &Executor::ShiftByCl8;
    ops[0xD3] = &Executor::ShiftByCl;
    ops[0xD4] = &Executor::Aam;
    ops[0xD5] = &Executor::Aad;
    ops[0xD6] = &Executor::Salc;
    ops[0xD7] = &Executor::Xlat;
    Fill(ops, 0xD8, 0xDF, &Executor::Escape);
    Fill(ops, 0xE0, 0xE2, &Executor::Loop);
    ops[0xE3] = &Executor::Jcxz;
    ops[0xE4] = &Executor::InAlImmediate;
    ops[0xE5] = &Executor::InAxImmediate;
    ops[0xE6] = &Executor::OutImmediateAl;
    ops[0xE7] = &Executor::OutImmediateAx;
    ops[0xE8] = &Executor::CallNear;
    ops[0xE9] = &Executor::JumpNear;
    ops[0xEA] = &Executor::JumpFar;
    ops[0xEB] = &Executor::JumpShort;
    ops[0xEC] = &Executor::InAlDx;
    ops[0xED] = &Executor::InAxDx;
    ops[0xEE] = &Executor::OutDxAl;
    ops[0xEF] = &Executor::OutDxAx;
    ops[0xF4] = &Executor::Hlt;
    ops[0xF5] = &Executor::Cmc;
    ops[0xF6] = &Executor::Group3Byte;
    ops[0xF7] = &Executor::Group3Word;
    ops[0xF8] = &Executor::Clc;
    ops[0xF9] = &Executor::Stc;
    ops[0xFA] = &Executor::Cli;
    ops[0xFB] = &Executor::Sti;
    ops[0xFC] = &Executor::Cld;
    ops[0xFD] = &Executor::Std;
    ops[0xFE] = &Executor::Group4;
    ops[0xFF] = &Executor::Group5;

    constexpr auto kEight = std::make_integer_sequence<unsigned, 8>();
    Group1<std::uint8_t, false>(ops, kFormGroup1Byte, kEight);
    Group1<std::uint16_t, false>(ops, kFormGroup1Word, kEight);
    Group1<std::uint16_t, true>(ops, kFormGroup1Word8, kEight);
    ops[kFormShl1Word] = &Executor::ShiftOne<std::uint16_t, true>;
    ops[kFormShr1Word] = &Executor::ShiftOne<std::uint16_t, false>;
    ops[kFormShl1Byte] = &Executor::ShiftOne<std::uint8_t, true>;
    ops[kFormShr1Byte] = &Executor::ShiftOne<std::uint8_t, false>;
    return ops;
  }
};

constexpr OpcodeTable::Ops kOps = OpcodeTable::Make();

template <int... kForms>
constexpr std::array<Executor::Handler, kFormCount> Handlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::Call<kOps[kForms]>...};
}
using HandlerUse = Executor::HandlerUse;
template <HandlerUse kUse, int... kForms>
constexpr std::array<Executor::Handler, kFormCount> PlainHandlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::CallPlain<kOps[kForms], kUse>...};
}
template <bool kRegister, HandlerUse kUse, int... kForms>
constexpr std::array<Executor::Handler, kFormCount> PlainModrmHandlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::CallPlainModrm<kOps[kForms], kRegister, kUse>...};
}
template <HandlerUse kUse, int... kForms>
constexpr std::array<Executor::Handler, kFormCount> OverriddenHandlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::CallOverridden<kOps[kForms], kUse>...};
}
template <bool kRegister, HandlerUse kUse, int... kForms>
constexpr std::array<Executor::Handler, kFormCount> OverriddenModrmHandlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::CallOverriddenModrm<kOps[kForms], kRegister, kUse>...};
}
constexpr auto kHandlers = Handlers(std::make_integer_sequence<int, kFormCount>());

// The handlers a block calls: one set returning to the block's loop, one going on to the
// next instruction's handler itself, and one for runs under a remembered outcome.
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
constexpr BlockHandlers kLoopHandlers = MakeBlockHandlers<HandlerUse::kLoop>();
constexpr BlockHandlers kChainedHandlers = MakeBlockHandlers<HandlerUse::kChained>();
constexpr BlockHandlers kRememberedHandlers = MakeBlockHandlers<HandlerUse::kRemembered>();

// The decoded instruction at in_, IP already past it.
void Executor::ExecuteDecoded() {
  if (!in_->plain) [[unlikely]] {
    if (in_->prefix_count != 0) ChargePrefixes();
    if (in_->two_byte) {
      ExecuteTwoByte();
      return;
    }
  }
  kHandlers[in_->form](*this);
}

Executor::Handler Executor::HandlerFor(const Instruction& in, HandlerUse use) {
  const BlockHandlers& handlers = use == HandlerUse::kChained      ? kChainedHandlers
                                  : use == HandlerUse::kRemembered ? kRememberedHandlers
                                                                   : kLoopHandlers;
  if (in.form >= kFormCount || in.two_byte || in.truncated) return handlers.any;
  if (in.plain && in.has_modrm) {
    return in.mod == 3 ? handlers.plain_register[in.form] : handlers.plain_memory[in.form];
  }
  if (in.plain) return handlers.plain[in.form];
  const bool overridden_only =
      in.segment != kNoSegment && in.rep == 0 && !in.lock && !in.operand32 && !in.address32;
  if (!overridden_only) return handlers.any;
  if (!in.has_modrm) return handlers.overridden[in.form];
  return in.mod == 3 ? handlers.overridden_register[in.form] : handlers.overridden_memory[in.form];
}

}  // namespace vx::pc
