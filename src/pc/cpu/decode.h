// Instruction decoding: a constexpr table of opcode shapes and a decoder that reads from any
// byte source (the CPU's fetch path, a test's byte array, a disassembler). Decoding reads the
// prefixes, the opcode, ModR/M, displacement and immediates; it does not execute anything.
#pragma once

#include <array>
#include <cstdint>

namespace vx::pc {

// What follows an opcode byte.
enum class Operands : std::uint8_t {
  kNone,
  kModrm,        // ModR/M (and displacement)
  kModrmImm8,    // ModR/M, then an 8-bit immediate
  kModrmImmV,    // ModR/M, then an immediate of the operand size
  kModrmGroup3,  // F6/F7: ModR/M, immediate only for TEST (reg 0 and 1)
  kImm8,         // an 8-bit immediate or relative displacement
  kImmV,         // an immediate of the operand size (or a near displacement)
  kImm16,        // always 16 bits (RET n, INT-less words)
  kImm16Imm8,    // ENTER
  kFarPointer,   // offset (operand size) then segment
  kMoffs,        // a 16-bit memory offset (MOV AL/AX to and from memory)
  kPrefix,
};

// Which opcode map a processor decodes with.
enum class OpcodeMap : std::uint8_t {
  k8086,   // 60h-6Fh alias the conditional jumps, C0h/C1h/C8h/C9h alias the returns
  k80186,  // the 80186 additions (also the NEC V-series)
  k80286,  // plus the 0Fh escape
  k80386,  // plus the 66h and 67h prefixes and FS/GS
};

struct OpcodeShape {
  Operands operands = Operands::kNone;
};

namespace decode_detail {

constexpr std::array<OpcodeShape, 256> MakeTable(OpcodeMap map) {
  std::array<OpcodeShape, 256> table{};
  auto set = [&table](int first, int last, Operands operands) {
    for (int op = first; op <= last; ++op) table[std::size_t(op)].operands = operands;
  };
  // The eight ALU rows: r/m,r; r,r/m; AL,imm8; AX,imm.
  for (int row = 0; row < 8; ++row) {
    const int base = row * 8;
    set(base, base + 3, Operands::kModrm);
    set(base + 4, base + 4, Operands::kImm8);
    set(base + 5, base + 5, Operands::kImmV);
  }
  set(0x26, 0x26, Operands::kPrefix);
  set(0x2E, 0x2E, Operands::kPrefix);
  set(0x36, 0x36, Operands::kPrefix);
  set(0x3E, 0x3E, Operands::kPrefix);
  set(0x70, 0x7F, Operands::kImm8);
  if (map == OpcodeMap::k8086) {
    set(0x60, 0x6F, Operands::kImm8);
  } else {
    set(0x62, 0x62, Operands::kModrm);      // BOUND
    set(0x68, 0x68, Operands::kImmV);       // PUSH imm
    set(0x69, 0x69, Operands::kModrmImmV);  // IMUL r, r/m, imm
    set(0x6A, 0x6A, Operands::kImm8);       // PUSH imm8
    set(0x6B, 0x6B, Operands::kModrmImm8);  // IMUL r, r/m, imm8
  }
  if (map == OpcodeMap::k80386) {
    set(0x64, 0x67, Operands::kPrefix);
  }
  set(0x80, 0x80, Operands::kModrmImm8);
  set(0x81, 0x81, Operands::kModrmImmV);
  set(0x82, 0x83, Operands::kModrmImm8);
  set(0x84, 0x8F, Operands::kModrm);
  set(0x9A, 0x9A, Operands::kFarPointer);
  set(0xA0, 0xA3, Operands::kMoffs);
  set(0xA8, 0xA8, Operands::kImm8);
  set(0xA9, 0xA9, Operands::kImmV);
  set(0xB0, 0xB7, Operands::kImm8);
  set(0xB8, 0xBF, Operands::kImmV);
  if (map == OpcodeMap::k8086) {
    set(0xC0, 0xC0, Operands::kImm16);
    set(0xC8, 0xC8, Operands::kImm16);
  } else {
    set(0xC0, 0xC1, Operands::kModrmImm8);  // shifts by imm8
    set(0xC8, 0xC8, Operands::kImm16Imm8);  // ENTER
  }
  set(0xC2, 0xC2, Operands::kImm16);
  set(0xC4, 0xC5, Operands::kModrm);
  set(0xC6, 0xC6, Operands::kModrmImm8);
  set(0xC7, 0xC7, Operands::kModrmImmV);
  set(0xCA, 0xCA, Operands::kImm16);
  set(0xCD, 0xCD, Operands::kImm8);
  set(0xD0, 0xD3, Operands::kModrm);
  set(0xD4, 0xD5, Operands::kImm8);
  set(0xD8, 0xDF, Operands::kModrm);
  set(0xE0, 0xE7, Operands::kImm8);
  set(0xE8, 0xE9, Operands::kImmV);
  set(0xEA, 0xEA, Operands::kFarPointer);
  set(0xEB, 0xEB, Operands::kImm8);
  set(0xF0, 0xF3, Operands::kPrefix);
  set(0xF6, 0xF7, Operands::kModrmGroup3);
  set(0xFE, 0xFF, Operands::kModrm);
  return table;
}

// The 0Fh page as far as this machine implements it.
constexpr std::array<OpcodeShape, 256> MakeTwoByteTable() {
  std::array<OpcodeShape, 256> table{};
  table[0x00].operands = Operands::kModrm;  // SLDT.. group
  table[0x01].operands = Operands::kModrm;  // SMSW group
  for (int op = 0x10; op <= 0x13; ++op) table[std::size_t(op)].operands = Operands::kModrm;  // UMOV
  table[0x20].operands = Operands::kModrm;  // MOV r32, CRn
  table[0x22].operands = Operands::kModrm;  // MOV CRn, r32
  for (int op = 0x80; op <= 0x8F; ++op) table[std::size_t(op)].operands = Operands::kImmV;
  table[0xB6].operands = Operands::kModrm;  // MOVZX
  table[0xB7].operands = Operands::kModrm;
  table[0xBE].operands = Operands::kModrm;  // MOVSX
  table[0xBF].operands = Operands::kModrm;
  table[0xAF].operands = Operands::kModrm;  // IMUL r, r/m
  return table;
}

}  // namespace decode_detail

inline constexpr auto kOpcodes8086 = decode_detail::MakeTable(OpcodeMap::k8086);
inline constexpr auto kOpcodes80186 = decode_detail::MakeTable(OpcodeMap::k80186);
inline constexpr auto kOpcodes80386 = decode_detail::MakeTable(OpcodeMap::k80386);
inline constexpr auto kOpcodes0F = decode_detail::MakeTwoByteTable();

inline constexpr std::uint8_t kNoSegment = 0xFF;

struct MicroOp;
class Executor;

// One decoded instruction.
// What the executor switches on: the opcode, or for the common group forms one value per
// operation, so that they take a single dispatch.
inline constexpr std::uint16_t kFormGroup1Byte = 0x100;   // 80h/82h: + reg
inline constexpr std::uint16_t kFormGroup1Word = 0x108;   // 81h, 16-bit: + reg
inline constexpr std::uint16_t kFormGroup1Word8 = 0x110;  // 83h, 16-bit: + reg
inline constexpr std::uint16_t kFormShl1Word = 0x118;     // D1h /4
inline constexpr std::uint16_t kFormShr1Word = 0x119;     // D1h /5
inline constexpr std::uint16_t kFormShl1Byte = 0x11A;     // D0h /4
inline constexpr std::uint16_t kFormShr1Byte = 0x11B;     // D0h /5
inline constexpr int kFormCount = 0x11C;

struct Instruction {
  std::uint8_t opcode = 0;
  std::uint16_t form = 0;
  bool two_byte = false;              // opcode is from the 0Fh page
  std::uint8_t length = 0;            // bytes including prefixes
  std::uint8_t prefix_count = 0;      // bytes before the opcode (0Fh not counted)
  std::uint8_t segment = kNoSegment;  // override: 0 ES, 1 CS, 2 SS, 3 DS, 4 FS, 5 GS
  std::uint8_t rep = 0;               // 0, F2h or F3h
  bool lock = false;
  bool operand32 = false;  // 66h seen on a processor that knows it
  bool has_modrm = false;
  std::uint8_t mod = 0, reg = 0, rm = 0;
  bool address32 = false;  // 67h: 32-bit ModR/M addressing (386 on)
  std::uint8_t sib = 0;
  std::uint32_t displacement = 0;
  std::uint32_t immediate = 0;   // sign handling is the executor's (imm8 is raw)
  std::uint16_t immediate2 = 0;  // segment of a far pointer; ENTER's level
  bool truncated = false;        // more than 15 bytes of prefixes
  bool plain = false;            // no prefixes, one-byte opcode: the executor's fast case
  // A 16-bit memory operand's parts: base and index register numbers (8: none), the default
  // segment (2 SS when BP is the base, else 3 DS) and the 8086's effective-address clocks.
  std::uint8_t ea_base = 8, ea_index = 8, ea_segment = 3, ea_clocks = 0;
  std::uint8_t place = 0;  // in a block of chained handlers: how many come before it
  // The 8086 family's microcode program for it (microcode.h), set by the executor.
  const MicroOp* micro = nullptr;
  // The handler a block of chained handlers runs it with, or on a microcoded bus unit the one
  // for runs under a remembered outcome; set by the executor.
  void (*handler)(Executor&) = nullptr;

  // Back to the initial values, field by field (cheaper than a temporary in a hot loop).
  constexpr void Clear() {
    opcode = 0, form = 0, two_byte = false, length = 0, prefix_count = 0, segment = kNoSegment,
    rep = 0;
    lock = false, operand32 = false, has_modrm = false, mod = 0, reg = 0, rm = 0;
    address32 = false, sib = 0, displacement = 0, immediate = 0, immediate2 = 0;
    truncated = false, plain = false;
    ea_base = 8, ea_index = 8, ea_segment = 3, ea_clocks = 0, place = 0;
    micro = nullptr;
    handler = nullptr;
  }
};

// A byte source yields successive instruction bytes: `std::uint8_t Next()`. Decodes into
// `in`, which must be freshly initialised.
template <typename Source>
constexpr void DecodeInto(Source& source, OpcodeMap map, Instruction& in) {
  const auto& table = map == OpcodeMap::k8086    ? kOpcodes8086
                      : map == OpcodeMap::k80386 ? kOpcodes80386
                                                 : kOpcodes80186;
  std::uint8_t op = source.Next();
  ++in.length;
  while (table[op].operands == Operands::kPrefix) {
    switch (op) {
      case 0x26:
        in.segment = 0;
        break;
      case 0x2E:
        in.segment = 1;
        break;
      case 0x36:
        in.segment = 2;
        break;
      case 0x3E:
        in.segment = 3;
        break;
      case 0x64:
        in.segment = 4;
        break;
      case 0x65:
        in.segment = 5;
        break;
      case 0x66:
        in.operand32 = true;
        break;
      case 0x67:
        in.address32 = true;
        break;
      case 0xF0:
      case 0xF1:
        in.lock = true;
        break;
      default:
        in.rep = op;
        break;
    }
    ++in.prefix_count;
    if (in.prefix_count >= 15) {
      in.truncated = true;
      break;
    }
    op = source.Next();
    ++in.length;
  }
  Operands operands = table[op].operands;
  if (op == 0x0F && (map == OpcodeMap::k80286 || map == OpcodeMap::k80386)) {
    in.two_byte = true;
    op = source.Next();
    ++in.length;
    operands = kOpcodes0F[op].operands;
  }
  in.opcode = op;
  const bool wide = in.operand32;
  auto byte = [&]() __attribute__((always_inline))->std::uint32_t {
    ++in.length;
    return source.Next();
  };
  auto word = [&]() __attribute__((always_inline))->std::uint32_t {
    const std::uint32_t low = byte();
    return low | byte() << 8;
  };
  auto vword = [&]() __attribute__((always_inline))->std::uint32_t {
    const std::uint32_t low = word();
    return wide ? low | word() << 16 : low;
  };
  auto modrm = [&]() __attribute__((always_inline)) {
    const std::uint32_t value = byte();
    in.has_modrm = true;
    in.mod = std::uint8_t(value >> 6);
    in.reg = std::uint8_t(value >> 3 & 7);
    in.rm = std::uint8_t(value & 7);
    if (in.mod == 3) return;
    if (in.address32) {
      bool disp32 = in.mod == 2 || (in.mod == 0 && in.rm == 5);
      if (in.rm == 4) {
        in.sib = std::uint8_t(byte());
        if (in.mod == 0 && (in.sib & 7) == 5) disp32 = true;
      }
      if (in.mod == 1) {
        in.displacement = std::uint32_t(std::int32_t(std::int8_t(byte())));
      } else if (disp32) {
        const std::uint32_t low = word();
        in.displacement = low | word() << 16;
      }
      return;
    }
    if (in.mod == 1) {
      in.displacement = std::uint16_t(std::int8_t(byte()));
    } else if (in.mod == 2 || (in.mod == 0 && in.rm == 6)) {
      in.displacement = std::uint16_t(word());
    }
    // BX+SI, BX+DI, BP+SI, BP+DI, SI, DI, BP (or direct), BX; 3 BX, 5 BP, 6 SI, 7 DI.
    constexpr std::uint8_t kBase[8] = {3, 3, 5, 5, 6, 7, 5, 3};
    constexpr std::uint8_t kIndex[8] = {6, 7, 6, 7, 8, 8, 8, 8};
    constexpr std::uint8_t kClocks[8] = {7, 8, 8, 7, 5, 5, 5, 5};
    const bool direct = in.mod == 0 && in.rm == 6;
    in.ea_base = direct ? 8 : kBase[in.rm];
    in.ea_index = kIndex[in.rm];
    in.ea_segment = in.ea_base == 5 ? 2 : 3;
    const std::uint8_t clocks = kClocks[in.rm];
    in.ea_clocks = direct ? 6 : in.mod == 0 ? clocks : clocks == 5 ? 9 : std::uint8_t(clocks + 4);
  };
  switch (operands) {
    case Operands::kNone:
    case Operands::kPrefix:
      break;
    case Operands::kModrm:
      modrm();
      break;
    case Operands::kModrmImm8:
      modrm();
      in.immediate = byte();
      break;
    case Operands::kModrmImmV:
      modrm();
      in.immediate = (op & 1) || in.two_byte || op == 0x69 ? vword() : byte();
      break;
    case Operands::kModrmGroup3:
      modrm();
      if (in.reg < 2) in.immediate = (op & 1) ? vword() : byte();
      break;
    case Operands::kImm8:
      in.immediate = byte();
      break;
    case Operands::kImmV:
      in.immediate = vword();
      break;
    case Operands::kImm16:
      in.immediate = word();
      break;
    case Operands::kImm16Imm8:
      in.immediate = word();
      in.immediate2 = std::uint16_t(byte());
      break;
    case Operands::kFarPointer:
      in.immediate = vword();
      in.immediate2 = std::uint16_t(word());
      break;
    case Operands::kMoffs:
      in.immediate = word();
      break;
  }
  in.plain = in.prefix_count == 0 && !in.two_byte;
  in.form = in.opcode;
  if (in.two_byte) return;
  switch (in.opcode) {
    case 0x80:
    case 0x82:
      in.form = std::uint16_t(kFormGroup1Byte + in.reg);
      break;
    case 0x81:
      if (!in.operand32) in.form = std::uint16_t(kFormGroup1Word + in.reg);
      break;
    case 0x83:
      if (!in.operand32) in.form = std::uint16_t(kFormGroup1Word8 + in.reg);
      break;
    case 0xD0:
      if (in.reg == 4) in.form = kFormShl1Byte;
      if (in.reg == 5) in.form = kFormShr1Byte;
      break;
    case 0xD1:
      if (in.operand32) break;
      if (in.reg == 4) in.form = kFormShl1Word;
      if (in.reg == 5) in.form = kFormShr1Word;
      break;
    default:
      break;
  }
}

template <typename Source>
constexpr Instruction Decode(Source& source, OpcodeMap map) {
  Instruction in;
  DecodeInto(source, map, in);
  return in;
}

}  // namespace vx::pc
