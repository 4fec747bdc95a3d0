// Handlers of multiplication and division: group 3 (TEST, NOT, NEG, MUL, IMUL, DIV, IDIV),
// IMUL by an immediate, AAM and AAD. Included by the handler forms only.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "pc/cpu/alu.h"
#include "pc/cpu/executor.h"
#include "pc/cpu/muldiv.h"

namespace vx::pc {

// Carries out the multiply, divide and decimal-adjust instructions for the decoded instruction in
// in_. The wrappers pick the operand width, from operand32 where it varies, and call Group3 or
// ImulImmediate, which fetch the operand through Rm and Get, leave the arithmetic to alu and
// muldiv, then store registers, flags and clocks. Where microcoded_ is set, a data-dependent count
// also goes to MicroParam beside the table charge. A division that fails sets its flags first,
// then calls DivideError and returns without writing a result.
template <typename T>
void Executor::Group3() {
  const Operand o = Rm();
  const bool mem = !o.is_reg;
  const bool data_timing = t_.data_dependent_muldiv;
  constexpr bool kByte = sizeof(T) == 1;
  constexpr unsigned kBits = sizeof(T) * 8;
  const std::uint32_t value = Get<T>(o);
  // Only the multiply and divide cases add this; TEST, NOT and NEG have memory entries of their
  // own in the timing table.
  const std::uint32_t extra = mem ? t_.muldiv_mem : 0;
  // The 8086 microcode negates a signed result when a REP prefix is present.
  const bool negate = in_->rep != 0 && model_.family == CpuFamily::k8086;
  switch (in_->reg) {
    case 0:
    case 1: {
      // Both encodings run the same TEST: the AND is not written back and only its flags are kept.
      SetArith(alu::Logic<T>(value & in_->immediate).flags);
      Clk(mem ? t_.test_mi : t_.test_ri);
      break;
    }
    case 2:
      // NOT leaves the flags alone, unlike NEG below, so there is no SetArith here.
      Put<T>(o, ~value);
      Clk(mem ? t_.negnot_m : t_.negnot_r);
      break;
    case 3: {
      // Subtracting from zero gives the negation and its flags together: a byte 01h becomes FFh
      // with carry set, while 00h stays 00h with carry clear.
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
      // A byte product fills AX instead of a register pair: 10h times 20h is 0200h, so AH gets 02h
      // and AL gets 00h.
      if constexpr (kByte) {
        s_.set_ax(std::uint16_t(p.high << 8 | p.low));
      } else {
        SetReg<T>(kEax, p.low);
        SetReg<T>(kEdx, p.high);
      }
      SetArith(p.flags);
      if (microcoded_) {
        MicroParam(MultiplyClocks(!kByte, in_->reg == 5, acc, value, (p.flags & alu::kCf) != 0) -
                   (mem ? 0 : 2));
      }
      const unsigned base =
          in_->reg == 4 ? (kByte ? t_.mul8 : t_.mul16) : (kByte ? t_.imul8 : t_.imul16);
      Clk(base + extra +
          (data_timing ? muldiv::OneBits(value & alu::kMask<T>, kByte ? 7 : 15) : 0));
      break;
    }
    default: {
      std::uint64_t dividend = 0;
      if constexpr (kByte) {
        dividend = s_.ax();
      } else {
        // The upper half is widened to 64 bits before the shift, since a 32-bit operand moves it
        // up by 32.
        dividend = std::uint64_t(GetReg<T>(kEdx)) << kBits | GetReg<T>(kEax);
      }
      muldiv::Quotient q;
      if (in_->reg == 6) {
        q = muldiv::Div<T>(dividend, value);
      } else {
        constexpr unsigned kWide = kBits * 2;
        std::int64_t signed_dividend = 0;
        if constexpr (kWide == 64) {
          signed_dividend = std::int64_t(dividend);
        } else {
          // Sign-extends the 16-bit or 32-bit dividend by flipping its top bit and subtracting it
          // again: FFFEh becomes 7FFEh, and less 8000h that is -2.
          const std::uint64_t sign = std::uint64_t{1} << (kWide - 1);
          signed_dividend = std::int64_t((dividend ^ sign) - sign);
        }
        q = muldiv::Idiv<T>(signed_dividend, value, model_.family != CpuFamily::k8086, negate);
      }
      if (microcoded_) {
        const DivideTiming timing =
            DivideClocks(!kByte, in_->reg == 7, dividend, value & alu::kMask<T>);
        MicroParam(timing.clocks - (mem ? 0 : 2));
        if (timing.error) MicroSwitch(Micro::kDivideError);
      }
      const unsigned base =
          in_->reg == 6 ? (kByte ? t_.div8 : t_.div16) : (kByte ? t_.idiv8 : t_.idiv16);
      if (sizeof(T) == 2 && in_->reg == 6 && !mem && model_.div_pair_256ths != 0) {
        // The part's own register division, with the register move before it, to the
        // fraction of a clock that its pipeline averages.
        c_.div_fraction += model_.div_pair_256ths - 256u * t_.mov_rr;
        // div_fraction carries the unpaid 1/256 clocks from one division to the next. With a net
        // 640 each time, the first charges 2 and keeps 128, the next reaches 768 and charges 3.
        Clk(c_.div_fraction >> 8);
        c_.div_fraction &= 0xFF;
      } else {
        Clk((q.early && t_.div_overflow != 0 ? t_.div_overflow : base) + extra);
      }
      if (q.error) {
        // The flags must be in place before DivideError, because the exception pushes them. The
        // divide_flags choice further down covers only divisions that complete.
        SetArith(q.flags);
        DivideError();
        return;
      }
      if (data_timing) Clk(muldiv::OneBits(q.quotient, 16));
      if constexpr (kByte) {
        // 0064h divided by 7 gives quotient 14 and remainder 2, so AX becomes 020Eh. The mask
        // keeps higher quotient bits out of AH.
        s_.set_ax(std::uint16_t(q.remainder << 8 | (q.quotient & 0xFF)));
      } else {
        SetReg<T>(kEax, q.quotient);
        SetReg<T>(kEdx, q.remainder);
      }
      if (model_.divide_flags == DivideFlags::kComputed) {
        SetArith(q.flags);
      } else if (model_.divide_flags == DivideFlags::kKeepZero) {
        // Takes every computed flag except ZF, which is copied from the flags as they stood;
        // kUnchanged matches neither branch and so writes nothing.
        SetArith((q.flags & ~alu::kZf) | (s_.flags & alu::kZf));
      }
      break;
    }
  }
}

// The r/m operand is the source and the reg field names the destination. The high half is dropped:
// 300 times 300 in 16 bits stores 5F90h.
template <typename T>
void Executor::ImulImmediate(std::uint32_t imm) {
  const Operand o = Rm();
  const muldiv::Product p = muldiv::Imul<T>(Get<T>(o), imm, false);
  SetReg<T>(in_->reg, p.low);
  SetArith(p.flags);
  Clk(t_.imul_imm);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ImulByImmediate() {
  const bool wide = in_->operand32;
  wide ? ImulImmediate<std::uint32_t>(in_->immediate)
       : ImulImmediate<std::uint16_t>(in_->immediate);
}

// The immediate is a signed byte, so FEh multiplies by -2 at either width.
template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::ImulByImmediate8() {
  const bool wide = in_->operand32;
  wide ? ImulImmediate<std::uint32_t>(SignExtend8(in_->immediate))
       : ImulImmediate<std::uint16_t>(SignExtend8(in_->immediate));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Aam() {
  // With the base forced to 10 the zero test below cannot succeed, whatever the immediate holds.
  const std::uint8_t base = model_.aad_ignores_base ? 10 : std::uint8_t(in_->immediate);
  TableClk<kUse>(t_.aam);
  const std::uint8_t al = R8(0);
  if (base == 0) {
    // The division's first test (no room for a quotient) fails: its flags go on the stack.
    SetArith(alu::Sub<std::uint8_t>(0, 0, 0).flags);
    if (microcoded_) {
      MicroParam(12);
      MicroSwitch(Micro::kDivideError);
    }
    DivideError();
    return;
  }
  if (microcoded_) MicroParam(AamClocks(al, base));
  // AL = 63 with base 10 gives AH = 6 and AL = 3; the flags then follow AL alone.
  SetR8(4, std::uint8_t(al / base));
  SetR8(0, std::uint8_t(al % base));
  SetArith(alu::Szp<std::uint8_t>(R8(0)));
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Aad() {
  const std::uint8_t base = model_.aad_ignores_base ? 10 : std::uint8_t(in_->immediate);
  // Undoes AAM: AH = 6, AL = 3 and base 10 give 63. The product is cut to 8 bits before the
  // addition, and the flags are those of that byte addition.
  const alu::Result r = alu::Add<std::uint8_t>(R8(0), std::uint8_t(R8(4) * base), 0);
  // Writing all of AX also clears AH.
  s_.set_ax(std::uint16_t(r.value & 0xFF));
  SetArith(r.flags);
  // The multiplication loop runs over the immediate's bits.
  if (microcoded_)
    MicroParam(57u + unsigned(std::popcount(unsigned(std::uint8_t(in_->immediate)))));
  TableClk<kUse>(t_.aad);
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Group3Byte() {
  Group3<std::uint8_t>();
}

template <Executor::HandlerUse kUse>
[[gnu::always_inline]] inline void Executor::Group3Word() {
  const bool wide = in_->operand32;
  wide ? Group3<std::uint32_t>() : Group3<std::uint16_t>();
}

}  // namespace vx::pc
