/*
 * Executes decoded floating-point escape instructions on a stack of eight 80-bit registers, with
 * differences between units taken from the FpuModel. Execute records the instruction's address and
 * opcode, then hands over to RegisterForms or MemoryForms, which fetch operands with Get, compute
 * through the x87 number functions, pass exception flags to Raise and write back with Set, Push
 * and Pop. ST(i) is physical register (top_ + i) & 7, so moving top_ renames the whole stack,
 * while the tags stay with the physical registers and tell which are occupied. The clock counts
 * returned are simple multiples or fractions of the model's figure.
 */
#include "pc/cpu/x87.h"

#include <cmath>

namespace vx::pc {

using namespace x87;

namespace {

constexpr std::uint16_t kStackFault = 0x0040;
constexpr std::uint16_t kErrorSummary = 0x0080;
constexpr std::uint16_t kC0 = 0x0100, kC1 = 0x0200, kC2 = 0x0400, kC3 = 0x4000;
constexpr std::uint16_t kConditions = kC0 | kC1 | kC2 | kC3;
constexpr std::uint16_t kIem = 0x0080;  // the 8087's interrupt-enable mask

// Builds a positive number whose integer bit weighs 2^exponent. With kLg2 and -2 the significand
// reads as about 1.204, and a quarter of that is 0.301.
Real Constant(std::uint64_t significand, int exponent) {
  return {false, std::uint16_t(kBias + exponent), significand};
}

std::uint32_t Dword(X87::Operand& operand, unsigned at) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) value |= std::uint32_t(operand.Read(at + i)) << (8 * i);
  return value;
}

// Writes the low `count` bytes, lowest first, and drops the rest, so a negative integer lands in
// two's complement: -2 in two bytes becomes FE FF.
void PutBytes(X87::Operand& operand, unsigned at, std::uint64_t value, unsigned count) {
  for (unsigned i = 0; i < count; ++i) operand.Write(at + i, std::uint8_t(value >> (8 * i)));
}

std::array<std::uint8_t, 10> Tenbyte(X87::Operand& operand, unsigned at) {
  std::array<std::uint8_t, 10> bytes{};
  for (unsigned i = 0; i < 10; ++i) bytes[i] = operand.Read(at + i);
  return bytes;
}

void PutTenbyte(X87::Operand& operand, unsigned at, const std::array<std::uint8_t, 10>& bytes) {
  for (unsigned i = 0; i < 10; ++i) operand.Write(at + i, bytes[i]);
}

// Never answers kEmpty: a register that has been written counts as occupied whatever it holds.
// Emptiness is recorded by other code, such as Pop and FFREE.
std::uint8_t TagOf(const Real& value) {
  if (value.IsZero()) return 1;
  if (value.IsSpecial() || value.IsDenormal() || value.IsUnsupported()) return 2;
  return 0;
}

}  // namespace

X87::X87(const FpuModel& model) : model_(model) { Initialize(); }

void X87::Initialize() {
  control_ = model_.init_control;
  status_ = 0;
  top_ = 0;
  tags_.fill(kEmpty);
  last_ = {};
  last_opcode_ = 0;
}

// Fills bits 11 to 13 from top_, as status_ carries no TOP: with top_ at 5 it adds 0x2800. A
// status word meant for the program must come from here, not from status_.
std::uint16_t X87::status() const { return std::uint16_t((status_ & ~0x3800u) | top_ << 11); }

// Decodes the control word afresh, so an FLDCW takes effect with the next instruction. Precision 0
// means 24 bits, 2 means 53, and both 1 and 3 mean 64. Without precision control the width stays
// at Rounding's own default.
Rounding X87::RoundingNow() const {
  Rounding rounding;
  rounding.mode = std::uint8_t((control_ >> 10) & 3);
  if (model_.precision_control) {
    const unsigned precision = (control_ >> 8) & 3;
    rounding.bits = precision == 0 ? 24 : precision == 2 ? 53 : 64;
  }
  return rounding;
}

bool X87::Projective() const { return model_.projective && (control_ & 0x1000) == 0; }

// Flags stick until FNCLEX, an initialization or a loaded environment replaces them. The mask 0x3F
// keeps the test to the six exception bits, so kStackFault at bit 6 does not set the summary by
// itself.
void X87::Raise(std::uint16_t flags) {
  status_ |= flags;
  // An exception the control word leaves unmasked is flagged; the default result stands.
  if ((flags & ~control_ & 0x3F) != 0) status_ |= kErrorSummary | 0x8000;
}

// An empty register clears C1 to mark underflow, where the overflow in Push sets it. The register
// stays empty and the instruction carries on with the indefinite. With top_ at 6, ST(3) is
// register 9 & 7 = 1.
Real X87::Get(unsigned i) {
  const unsigned physical = (top_ + i) & 7;
  if (tags_[physical] == kEmpty) {
    status_ &= ~kC1;
    Raise(kInvalid | kStackFault);
    return Indefinite();
  }
  return registers_[physical];
}

void X87::Set(unsigned i, const Real& value) {
  const unsigned physical = (top_ + i) & 7;
  registers_[physical] = value;
  tags_[physical] = TagOf(value);
}

// The top moves before the check, and so also when the push overflows; the mask takes it from 0 to
// 7. On overflow the indefinite replaces the old contents and the pushed value is dropped.
void X87::Push(const Real& value) {
  top_ = (top_ - 1) & 7;
  if (tags_[top_] != kEmpty) {
    status_ |= kC1;
    Raise(kInvalid | kStackFault);
    Set(0, Indefinite());
    return;
  }
  Set(0, value);
}

// The tag is changed first, while top_ still names the register. The contents remain, so FNSAVE
// would still write them out.
void X87::Pop() {
  tags_[top_] = kEmpty;
  top_ = (top_ + 1) & 7;
}

// Takes the answer of Compare: -1 for less, 0 for equal, 1 for greater, 2 for unordered. Greater
// leaves the four condition bits clear.
void X87::SetCompare(int order) {
  status_ &= ~kConditions;
  if (order < 0) status_ |= kC0;
  if (order == 0) status_ |= kC3;
  if (order == 2) status_ |= kC0 | kC2 | kC3;
}

// Fields follow the physical register number, not ST(i), so register 7 fills bits 14 and 15
// wherever the top is. An empty stack reads 0xFFFF.
std::uint16_t X87::TagWord() const {
  std::uint16_t word = 0;
  for (unsigned i = 0; i < 8; ++i) word |= std::uint16_t(tags_[i] << (2 * i));
  return word;
}

// Takes from the word just whether a register is empty and works out the other classes from its
// contents: a tag of 0 over a register holding zero becomes 1. The registers must therefore be
// loaded before the tags.
void X87::SetTagWord(std::uint16_t tags) {
  for (unsigned i = 0; i < 8; ++i) {
    const std::uint8_t tag = (tags >> (2 * i)) & 3;
    tags_[i] = tag == kEmpty ? std::uint8_t(kEmpty) : TagOf(registers_[i]);
  }
}

// `op` is the reg field of the instruction; 5 and 7 swap the operands. Callers must handle the
// compares 2 and 3 themselves, because the default branch would divide for them.
Result X87::Arithmetic(unsigned op, const Real& left, const Real& right) {
  const Rounding rounding = RoundingNow();
  const bool denormals = model_.denormal_flag;
  switch (op) {
    case 0:
      return Add(left, right, rounding, denormals);
    case 1:
      return Multiply(left, right, rounding, denormals);
    case 4:
      return Subtract(left, right, rounding, denormals);
    case 5:
      return Subtract(right, left, rounding, denormals);
    case 6:
      return Divide(left, right, rounding, denormals);
    default:
      return Divide(right, left, rounding, denormals);
  }
}

// ST(0) op a memory operand already loaded; FCOM and FCOMP compare instead.
void X87::ArithmeticMemory(unsigned op, const Result& loaded) {
  Raise(loaded.flags);
  const Real st = Get(0);
  if (op == 2 || op == 3) {
    std::uint16_t flags = 0;
    SetCompare(Compare(st, loaded.value, Projective(), flags));
    Raise(flags);
    if (op == 3) Pop();
    return;
  }
  const Result result = Arithmetic(op, st, loaded.value);
  Raise(result.flags);
  Set(0, result.value);
}

// In range means a magnitude of at most 1, whatever the sign: an exponent below kBias, or exactly
// 1.0. Beyond that the model decides the answer, and the two halving cases turn 3.0 into 1.5 by
// lowering the exponent.
Real X87::F2xm1(const Real& value) {
  const bool in_range =
      value.exponent < kBias || (value.exponent == kBias && value.significand == kIntegerBit);
  if (in_range || value.IsSpecial()) {
    const Result result = TwoToXMinusOne(value);
    Raise(result.flags);
    return result.value;
  }
  switch (model_.f2xm1) {
    case F2xm1Beyond::kComputed: {
      const Result result = ThroughDouble(value, [](double x) { return std::exp2(x) - 1.0; });
      Raise(result.flags);
      return result.value;
    }
    case F2xm1Beyond::kHalfSingle: {
      std::uint16_t flags = 0;
      Real half = value;
      --half.exponent;
      const std::uint32_t single = ToFloat32(half, {24, 0}, flags);
      return FromFloat32(single).value;
    }
    case F2xm1Beyond::kHalf: {
      Real half = value;
      --half.exponent;
      return half;
    }
  }
  return value;
}

// Constants are dealt with before the shared Get(0) further down, because loading one onto an
// empty stack must not count as a stack underflow.
unsigned X87::ConstantsAndFunctions(unsigned reg, unsigned rm) {
  const unsigned clocks = model_.clocks;
  if (reg == 4) {
    Real st = Get(0);
    switch (rm) {
      case 0:  // FCHS
        st.sign = !st.sign;
        Set(0, st);
        break;
      case 1:  // FABS
        st.sign = false;
        Set(0, st);
        break;
      case 4: {  // FTST
        std::uint16_t flags = 0;
        // The projective argument is false, so an infinity is ordered against zero even when the
        // control word selects projective infinity.
        SetCompare(Compare(st, Zero(), false, flags));
        Raise(flags);
        break;
      }
      case 5: {  // FXAM
        status_ &= ~kConditions;
        if (st.sign) status_ |= kC1;
        if (tags_[top_] == kEmpty) {
          status_ |= kC3 | kC0;
        } else if (st.IsNan()) {
          status_ |= kC0;
        } else if (st.IsInfinity()) {
          status_ |= kC2 | kC0;
        } else if (st.IsZero()) {
          status_ |= kC3;
        } else if (st.IsDenormal()) {
          status_ |= kC3 | kC2;
        } else if (!st.IsUnsupported()) {
          status_ |= kC2;
        }
        break;
      }
      default:
        break;
    }
    return clocks / 3;
  }
  if (reg == 5) {
    constexpr std::uint64_t kL2T = 0xD49A784BCD1B8AFEull, kL2E = 0xB8AA3B295C17F0BCull,
                            kLg2 = 0x9A209A84FBCFF799ull, kLn2 = 0xB17217F7D1CF79ACull;
    static const Real kConstants[7] = {One(), Constant(kL2T, 1),  Constant(kL2E, 0),
                                       Pi(),  Constant(kLg2, -2), Constant(kLn2, -1),
                                       Zero()};
    if (rm < 7) Push(kConstants[rm]);
    return clocks / 2;
  }
  const Real st = Get(0);
  const Rounding rounding = RoundingNow();
  auto replace = [this](const Result& result) {
    Raise(result.flags);
    Set(0, result.value);
  };
  if (reg == 6) {
    switch (rm) {
      case 0:  // F2XM1
        Set(0, F2xm1(st));
        break;
      case 1: {  // FYL2X: ST(1) * log2 ST(0), pop
        // After Pop the old ST(1) is the top, so Set(0) overwrites y with the product: 8 in ST(0)
        // and 2 in ST(1) leave 3 * 2 = 6. The logarithm goes through a double, but the
        // multiplication keeps the current rounding.
        const Real y = Get(1);
        const Result log = ThroughDouble(st, [](double x) { return std::log2(x); });
        const Result product = Multiply(y, log.value, rounding, model_.denormal_flag);
        Raise(std::uint16_t(log.flags | product.flags));
        Pop();
        Set(0, product.value);
        break;
      }
      case 2:  // FPTAN: tan ST(0), then 1
        replace(ThroughDouble(st, [](double x) { return std::tan(x); }));
        Push(One());
        break;
      case 3: {  // FPATAN: atan(ST(1) / ST(0)), pop
        const double angle = std::atan2(ToDouble(Get(1)), ToDouble(st));
        Pop();
        Set(0, FromDouble(angle));
        Raise(kPrecision);
        break;
      }
      case 4: {  // FXTRACT: exponent, then significand
        // 12 is 1.5 * 2^3, so 3 replaces ST(0) and 1.5 is pushed above it. Setting the exponent
        // field to kBias scales the significand to between 1 and 2.
        Real significand = st;
        const int exponent = st.IsZero() ? 0 : int(st.exponent) - kBias;
        significand.exponent = st.IsZero() ? 0 : std::uint16_t(kBias);
        Set(0, FromInteger(exponent));
        Push(significand);
        break;
      }
      case 5:    // FPREM1
      case 6:    // FDECSTP
      case 7: {  // FINCSTP
        if (rm == 6) top_ = (top_ - 1) & 7;
        if (rm == 7) top_ = (top_ + 1) & 7;
        if (rm == 5) {
          // std::remainder uses the nearest quotient, where the fmod of FPREM truncates it: 5 by 3
          // leaves -1 here and 2 there.
          const double y = ToDouble(Get(1));
          Set(0, FromDouble(std::remainder(ToDouble(st), y)));
          status_ &= ~kC2;
        }
        break;
      }
      default:
        break;
    }
    return clocks * 3;
  }
  switch (rm) {  // reg 7
    case 0: {    // FPREM
      const double y = ToDouble(Get(1));
      Set(0, FromDouble(std::fmod(ToDouble(st), y)));
      // The whole reduction is done in one step, so C2 is cleared and a program looping while C2
      // is set stops after one pass.
      status_ &= ~kC2;
      break;
    }
    case 1: {  // FYL2XP1
      const Real y = Get(1);
      const Result log = ThroughDouble(st, [](double x) { return std::log2(1.0 + x); });
      const Result product = Multiply(y, log.value, rounding, model_.denormal_flag);
      Raise(std::uint16_t(log.flags | product.flags));
      Pop();
      Set(0, product.value);
      break;
    }
    case 2:  // FSQRT
      replace(SquareRoot(st, rounding, model_.denormal_flag));
      break;
    case 3:  // FSINCOS: sine, then cosine on top
      replace(ThroughDouble(st, [](double x) { return std::sin(x); }));
      // `st` still holds the angle from before the sine replaced ST(0), so both functions see the
      // same operand.
      Push(FromDouble(std::cos(ToDouble(st))));
      break;
    case 4:  // FRNDINT
      replace(RoundToInteger(st, rounding.mode));
      break;
    case 5:  // FSCALE
      replace(Scale(st, Get(1)));
      break;
    case 6:  // FSIN
      replace(ThroughDouble(st, [](double x) { return std::sin(x); }));
      break;
    default:  // FCOS
      replace(ThroughDouble(st, [](double x) { return std::cos(x); }));
      break;
  }
  return clocks * 3;
}

unsigned X87::RegisterForms(unsigned escape, unsigned reg, unsigned rm, std::uint16_t& ax) {
  const unsigned clocks = model_.clocks;
  switch (escape) {
    case 0:  // D8: ST(0) op ST(i)
      if (reg == 2 || reg == 3) {
        std::uint16_t flags = 0;
        SetCompare(Compare(Get(0), Get(rm), Projective(), flags));
        Raise(flags);
        if (reg == 3) Pop();
      } else {
        const Result result = Arithmetic(reg, Get(0), Get(rm));
        Raise(result.flags);
        Set(0, result.value);
      }
      return clocks;
    case 1:  // D9
      switch (reg) {
        case 0: {  // FLD ST(i)
          // Read before Push moves the top; afterwards rm would name a different register.
          const Real value = Get(rm);
          Push(value);
          return clocks / 3;
        }
        case 1: {  // FXCH
          const Real a = Get(0), b = Get(rm);
          Set(0, b);
          Set(rm, a);
          return clocks / 3;
        }
        case 2:  // FNOP
          return clocks / 3;
        case 3:  // FSTP ST(i), an alias
          // The copy must come before the pop, as rm counts from the old top. With rm 0 the value
          // is simply discarded.
          Set(rm, Get(0));
          Pop();
          return clocks / 3;
        default:
          return ConstantsAndFunctions(reg, rm);
      }
    case 2:  // DA: FUCOMPP
      if (reg == 5 && rm == 1) {
        std::uint16_t flags = 0;
        SetCompare(Compare(Get(0), Get(1), false, flags));
        // Compare reports a NaN as invalid; the mask drops that flag, so an unordered pair shows
        // in the condition bits alone.
        Raise(std::uint16_t(flags & ~kInvalid));
        Pop();
        Pop();
      }
      return clocks;
    case 3:  // DB: control
      if (reg == 4) {
        switch (rm) {
          case 0:  // FENI
            if (model_.disi) control_ &= ~kIem;
            break;
          case 1:  // FDISI
            if (model_.disi) control_ |= kIem;
            break;
          case 2:  // FNCLEX
            status_ &= ~(0x80FFu);
            break;
          case 3:  // FNINIT
            Initialize();
            break;
          default:  // FSETPM and the like: nothing a real-mode program sees
            break;
        }
      }
      return clocks / 3;
    case 4:    // DC: ST(i) op ST(0), with the subtractions and divisions reversed
    case 6: {  // DE: the same, then pop
      if (escape == 6 && reg == 3) {
        if (rm == 1) {  // FCOMPP
          std::uint16_t flags = 0;
          SetCompare(Compare(Get(0), Get(1), Projective(), flags));
          Raise(flags);
          Pop();
          Pop();
        }
        return clocks;
      }
      if (reg == 2 || reg == 3) {
        std::uint16_t flags = 0;
        SetCompare(Compare(Get(0), Get(rm), Projective(), flags));
        Raise(flags);
        if (reg == 3 || escape == 6) Pop();
        return clocks;
      }
      // The destination ST(i) is passed as left here. Flipping the low bit swaps 4 with 5 and 6
      // with 7: reg 5 becomes op 4, ST(i) - ST(0), and reg 4 becomes op 5, ST(0) - ST(i).
      const unsigned op = reg >= 4 ? reg ^ 1 : reg;
      const Result result = Arithmetic(op, Get(rm), Get(0));
      Raise(result.flags);
      Set(rm, result.value);
      if (escape == 6) Pop();
      return clocks;
    }
    case 5:  // DD
      switch (reg) {
        case 0:  // FFREE
          tags_[(top_ + rm) & 7] = kEmpty;
          break;
        case 1: {  // FXCH, an alias
          const Real a = Get(0), b = Get(rm);
          Set(0, b);
          Set(rm, a);
          break;
        }
        case 2:  // FST ST(i)
          Set(rm, Get(0));
          break;
        case 3:  // FSTP ST(i)
          Set(rm, Get(0));
          Pop();
          break;
        case 4:
        case 5: {  // FUCOM, FUCOMP
          std::uint16_t flags = 0;
          SetCompare(Compare(Get(0), Get(rm), false, flags));
          Raise(std::uint16_t(flags & ~kInvalid));
          if (reg == 5) Pop();
          break;
        }
        default:
          break;
      }
      return clocks / 3;
    default:                      // DF
      if (reg == 4 && rm == 0) {  // FNSTSW AX
        ax = status();
      } else if (reg == 7 && rm == 4 && model_.iit_extension) {
        ax = status();
      } else if (reg == 0) {  // FFREEP
        tags_[(top_ + rm) & 7] = kEmpty;
        Pop();
      } else if (reg == 1) {  // FXCH, an alias
        const Real a = Get(0), b = Get(rm);
        Set(0, b);
        Set(rm, a);
      } else if (reg == 2 || reg == 3) {  // FSTP ST(i), aliases
        Set(rm, Get(0));
        Pop();
      }
      return clocks / 3;
  }
}

void X87::StoreEnvironment(Operand& operand) {
  // The real-mode layout: control, status, tags, then the 20-bit instruction and operand
  // addresses with the opcode.
  const std::uint32_t ip = last_.instruction, data = last_.operand;
  // An address is split over two words: instruction address 0x12345 gives 0x2345, then 1 in the
  // top four bits of the next word, above the 11 opcode bits.
  const std::uint16_t words[7] = {control_,
                                  status(),
                                  TagWord(),
                                  std::uint16_t(ip),
                                  std::uint16_t((ip >> 16 & 0xF) << 12 | (last_opcode_ & 0x7FF)),
                                  std::uint16_t(data),
                                  std::uint16_t((data >> 16 & 0xF) << 12)};
  for (unsigned i = 0; i < 7; ++i) PutBytes(operand, 2 * i, words[i], 2);
}

// Splits the status word into top_ and status_, the reverse of status(). The tags are judged by
// the registers as they stand, which is why FRSTOR sets them again once it has loaded new
// contents.
void X87::LoadEnvironment(Operand& operand) {
  const std::uint32_t first = Dword(operand, 0);
  control_ = std::uint16_t(first) & model_.control_mask;
  const std::uint16_t status_word = std::uint16_t(first >> 16);
  top_ = (status_word >> 11) & 7;
  status_ = status_word & ~0x3800u;
  SetTagWord(std::uint16_t(Dword(operand, 4)));
}

unsigned X87::MemoryForms(unsigned escape, unsigned reg, Operand& operand) {
  const unsigned clocks = model_.clocks;
  const Rounding rounding = RoundingNow();
  std::uint16_t flags = 0;
  switch (escape) {
    case 0:  // D8: 32-bit real operand
      ArithmeticMemory(reg, FromFloat32(Dword(operand, 0)));
      return clocks;
    case 4:  // DC: 64-bit real operand
      ArithmeticMemory(reg,
                       FromFloat64(Dword(operand, 0) | std::uint64_t(Dword(operand, 4)) << 32));
      return clocks;
    case 2:  // DA: 32-bit integer operand
      ArithmeticMemory(reg, {FromInteger(std::int32_t(Dword(operand, 0))), 0});
      return clocks;
    case 6:  // DE: 16-bit integer operand
      ArithmeticMemory(reg, {FromInteger(std::int16_t(operand.Read(0) | operand.Read(1) << 8)), 0});
      return clocks;
    case 1:  // D9
      switch (reg) {
        case 0: {  // FLD m32
          const Result loaded = FromFloat32(Dword(operand, 0));
          Raise(loaded.flags);
          Push(loaded.value);
          return clocks / 2;
        }
        case 2:
        case 3:  // FST, FSTP m32
          // Only the mode of `rounding` matters for a store, since the target format sets the
          // width.
          PutBytes(operand, 0, ToFloat32(Get(0), rounding, flags), 4);
          Raise(flags);
          if (reg == 3) Pop();
          return clocks / 2;
        case 4:  // FLDENV
          LoadEnvironment(operand);
          return clocks;
        case 5:  // FLDCW
          control_ = std::uint16_t(operand.Read(0) | operand.Read(1) << 8) & model_.control_mask;
          return clocks / 3;
        case 6:  // FNSTENV: then every exception is masked
          // The image is written before the masks are set, so memory receives the control word as
          // the program had it.
          StoreEnvironment(operand);
          control_ |= 0x3F;
          return clocks;
        case 7:  // FNSTCW
          PutBytes(operand, 0, control_, 2);
          return clocks / 3;
        default:
          return clocks / 3;
      }
    case 3:  // DB
      switch (reg) {
        case 0:  // FILD m32
          Push(FromInteger(std::int32_t(Dword(operand, 0))));
          return clocks / 2;
        case 2:
        case 3:  // FIST, FISTP m32
          PutBytes(operand, 0, std::uint64_t(ToInteger(Get(0), 32, rounding.mode, flags)), 4);
          Raise(flags);
          if (reg == 3) Pop();
          return clocks / 2;
        case 5: {  // FLD m80
          Push(FromBytes(Tenbyte(operand, 0)));
          return clocks / 2;
        }
        case 7:  // FSTP m80
          PutTenbyte(operand, 0, ToBytes(Get(0)));
          Pop();
          return clocks / 2;
        default:
          return clocks / 3;
      }
    case 5:  // DD
      switch (reg) {
        case 0: {  // FLD m64
          const Result loaded =
              FromFloat64(Dword(operand, 0) | std::uint64_t(Dword(operand, 4)) << 32);
          Raise(loaded.flags);
          Push(loaded.value);
          return clocks / 2;
        }
        case 2:
        case 3:  // FST, FSTP m64
          PutBytes(operand, 0, ToFloat64(Get(0), rounding, flags), 8);
          Raise(flags);
          if (reg == 3) Pop();
          return clocks / 2;
        case 4:  // FRSTOR
          // Must come first: the image lists registers from ST(0) up, and the loaded top_ decides
          // where each belongs.
          LoadEnvironment(operand);
          for (unsigned i = 0; i < 8; ++i) {
            // The environment takes 14 bytes and each register ten, so ST(1) starts at offset 24
            // and ST(7) ends at 93.
            registers_[(top_ + i) & 7] = FromBytes(Tenbyte(operand, 14 + 10 * i));
          }
          // LoadEnvironment judged the tags by the old contents, so they are worked out again from
          // the loaded ones.
          SetTagWord(std::uint16_t(Dword(operand, 4)));
          return clocks * 3;
        case 6:  // FNSAVE: then as FNINIT
          StoreEnvironment(operand);
          for (unsigned i = 0; i < 8; ++i) {
            PutTenbyte(operand, 14 + 10 * i, ToBytes(registers_[(top_ + i) & 7]));
          }
          // Comes last, since it resets the top_ that orders the saved registers.
          Initialize();
          return clocks * 3;
        case 7:  // FNSTSW m16
          PutBytes(operand, 0, status(), 2);
          return clocks / 3;
        default:
          return clocks / 3;
      }
    default:  // DF
      switch (reg) {
        case 0:  // FILD m16
          Push(FromInteger(std::int16_t(operand.Read(0) | operand.Read(1) << 8)));
          return clocks / 2;
        case 2:
        case 3:  // FIST, FISTP m16
          PutBytes(operand, 0, std::uint64_t(ToInteger(Get(0), 16, rounding.mode, flags)), 2);
          Raise(flags);
          if (reg == 3) Pop();
          return clocks / 2;
        case 4: {  // FBLD
          // Eighteen decimal digits fit in a 64-bit significand, so the load is exact and there
          // are no flags to raise.
          const Result loaded = FromBcd(Tenbyte(operand, 0));
          Push(loaded.value);
          return clocks;
        }
        case 5:  // FILD m64
          Push(FromInteger(
              std::int64_t(Dword(operand, 0) | std::uint64_t(Dword(operand, 4)) << 32)));
          return clocks / 2;
        case 6:  // FBSTP
          PutTenbyte(operand, 0, ToBcd(Get(0), rounding.mode, flags, model_.bcd_indefinite_byte7));
          Raise(flags);
          Pop();
          return clocks * 2;
        case 7:  // FISTP m64
          PutBytes(operand, 0, std::uint64_t(ToInteger(Get(0), 64, rounding.mode, flags)), 8);
          Raise(flags);
          Pop();
          return clocks / 2;
        default:
          return clocks / 3;
      }
  }
}

// Control instructions leave the recorded pointers alone, so that FNSTENV and FNSAVE report the
// last other instruction and not themselves. The opcode is packed into 11 bits, without the five
// bits that escapes share: D9 FA has escape 1, mod 3, reg 7 and rm 2, giving 0x1FA.
unsigned X87::Execute(unsigned escape, unsigned mod, unsigned reg, unsigned rm, Operand* operand,
                      std::uint16_t& ax, Pointers pointers) {
  const bool control = (escape == 1 && mod != 3 && reg >= 4) || (escape == 3 && mod == 3) ||
                       (escape == 5 && mod != 3 && reg >= 4) || (escape == 7 && mod == 3);
  if (!control) {
    last_ = pointers;
    last_opcode_ = std::uint16_t((escape << 8) | (mod << 6) | (reg << 3) | rm);
  }
  // A null operand goes to the register forms even when mod is not 3, so the dereference below is
  // reached with an operand present.
  if (mod == 3 || operand == nullptr) return RegisterForms(escape, reg, rm, ax);
  return MemoryForms(escape, reg, *operand);
}

}  // namespace vx::pc
