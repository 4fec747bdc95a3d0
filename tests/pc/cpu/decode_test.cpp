/*
 * Feeds hand-assembled bytes to Decode through a small in-memory source and checks the instruction
 * that comes back. The opcode map passed with the bytes decides how they are read, so one opcode
 * can have different lengths. Lengths are checked twice, as the decoder reports them and as the
 * source counts bytes taken.
 */
#include "pc/cpu/decode.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::pc {
namespace {

struct Bytes {
  std::vector<std::uint8_t> data;
  std::size_t at = 0;
  // Past the end it supplies 90h (NOP) without moving `at`, so reading too far shows in the
  // decoded length, not in `at`.
  std::uint8_t Next() { return at < data.size() ? data[at++] : 0x90; }
};

struct LengthCase {
  std::vector<std::uint8_t> bytes;
  OpcodeMap map;
  int length;
};

TEST(Decode, InstructionLengths) {
  const LengthCase cases[] = {
      {{0x90}, OpcodeMap::k8086, 1},
      {{0x8B, 0xC6}, OpcodeMap::k8086, 2},
      {{0x8A, 0x06, 0x34, 0x12}, OpcodeMap::k8086, 4},  // direct address
      {{0x8A, 0x47, 0x10}, OpcodeMap::k8086, 3},        // disp8
      {{0xC7, 0x87, 0x00, 0x01, 0x34, 0x12}, OpcodeMap::k8086, 6},
      {{0xF6, 0xC3, 0x01}, OpcodeMap::k8086, 3},  // TEST BL,1
      {{0xF6, 0xE3}, OpcodeMap::k8086, 2},        // MUL BL: no immediate
      {{0x26, 0xF3, 0xA4}, OpcodeMap::k8086, 3},
      {{0x9A, 0x00, 0x10, 0x00, 0xF0}, OpcodeMap::k8086, 5},
      {{0x60, 0x05}, OpcodeMap::k8086, 2},               // JO alias
      {{0x60}, OpcodeMap::k80186, 1},                    // PUSHA
      {{0xC0, 0x10, 0x00}, OpcodeMap::k8086, 3},         // RET n alias
      {{0xC0, 0xE0, 0x04}, OpcodeMap::k80186, 3},        // SHL AL,4
      {{0xC8, 0x10, 0x00, 0x01}, OpcodeMap::k80186, 4},  // ENTER
      {{0x0F, 0x01, 0xE0}, OpcodeMap::k80286, 3},        // SMSW AX
      {{0x0F}, OpcodeMap::k8086, 1},                     // POP CS
      {{0x66, 0xB8, 1, 2, 3, 4}, OpcodeMap::k80386, 6},
      {{0x66, 0x81, 0xC0, 1, 2, 3, 4}, OpcodeMap::k80386, 7},
      {{0x67, 0x66, 0x8B, 0x0C, 0x3A}, OpcodeMap::k80386, 5},  // MOV ECX,[EDX+EDI]
      {{0x67, 0x8B, 0x05, 1, 2, 3, 4}, OpcodeMap::k80386, 7},  // disp32
  };
  for (const auto& c : cases) {
    Bytes source{c.bytes};
    const Instruction in = Decode(source, c.map);
    EXPECT_EQ(in.length, c.length) << "first byte " << int(c.bytes[0]);
    EXPECT_EQ(source.at, std::size_t(c.length));
  }
}

TEST(Decode, PrefixesAreRecorded) {
  Bytes source{{0xF3, 0x26, 0xAC}};
  const Instruction in = Decode(source, OpcodeMap::k8086);
  EXPECT_EQ(in.opcode, 0xAC);
  EXPECT_EQ(in.rep, 0xF3);
  // 26h is the ES override, and 0 is the number of ES in x86 encoding.
  EXPECT_EQ(in.segment, 0);
  EXPECT_EQ(in.prefix_count, 2);
}

TEST(Decode, EndlessPrefixesStopAtFifteen) {
  // Forty prefixes outlast the limit of 15, so the decoder must stop by itself before the source
  // falls back to NOP.
  Bytes source{std::vector<std::uint8_t>(40, 0x26)};
  const Instruction in = Decode(source, OpcodeMap::k8086);
  EXPECT_TRUE(in.truncated);
  EXPECT_EQ(in.length, 15);
}

TEST(Decode, TheTableIsAConstantExpression) {
  // Checked while compiling: 68h takes a byte in the 8086 map but an operand-sized immediate in
  // the 80186 one.
  static_assert(kOpcodes8086[0x8B].operands == Operands::kModrm);
  static_assert(kOpcodes80186[0x68].operands == Operands::kImmV);
  static_assert(kOpcodes8086[0x68].operands == Operands::kImm8);
  SUCCEED();
}

}  // namespace
}  // namespace vx::pc
