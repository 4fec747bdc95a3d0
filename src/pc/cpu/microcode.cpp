/*
 * Chooses the list of bus, queue and clock steps that times an 8086 instruction, and computes the
 * clocks of multiplications, divisions and AAM, which depend on their operands. MicroProgram picks
 * the list by opcode and hands forms with a ModR/M byte to ModrmProgram, which separates register
 * from memory operands and, in the group opcodes, looks at the reg field. For conditional
 * instructions it gives the path not taken; MicroVariant gives the taken path, the divide errors
 * and the interrupt and exception sequences. The lists are constant tables with static lifetime,
 * so callers hold plain pointers, free nothing and find the end by the kEnd step. The clock
 * functions work from their arguments alone and share no state with the tables.
 */
#include "pc/cpu/microcode.h"

#include <array>
#include <bit>
#include <cstddef>

namespace vx::pc {

namespace {

// In the tables below kF, kQ, kD, kData and kWr can carry a number. kP stands without one, since
// its length varies with the operands or flags and cannot be written into a constant table.
constexpr Mop kF = Mop::kFirst, kQ = Mop::kQueue, kD = Mop::kClocks, kEa = Mop::kAddress,
              kR = Mop::kRead, kW = Mop::kWrite, kIr = Mop::kIoRead, kIw = Mop::kIoWrite,
              kIa = Mop::kAcknowledge, kData = Mop::kData, kWr = Mop::kWritten,
              kSusp = Mop::kSuspend, kFlush = Mop::kFlush, kP = Mop::kParam, kEnd = Mop::kEnd;

// Entering an interrupt: the vector's offset and segment, FLAGS and CS pushed, the queue
// flushed at the handler, the return offset pushed.
constexpr std::array<MicroOp, 13> kEntry = {{{kR},
                                             {kData, 2},
                                             {kR},
                                             {kData, 3},
                                             {kW},
                                             {kWr, 5},
                                             {kW},
                                             {kWr, 4},
                                             {kFlush},
                                             {kD, 3},
                                             {kW},
                                             {kWr},
                                             {kEnd}}};

// Steps followed by the interrupt's entry.
template <std::size_t kSize>
constexpr std::array<MicroOp, kSize + kEntry.size()> ThenEntry(
    const std::array<MicroOp, kSize>& steps) {
  // The steps passed in have no kEnd of their own: the one closing kEntry ends the joined list,
  // and an earlier one would cut the entry off. Callers spell out kSize because it cannot be
  // deduced from a nested brace list. ThenEntry<3> gives 3 + 13 = 16 steps.
  std::array<MicroOp, kSize + kEntry.size()> program{};
  for (std::size_t i = 0; i < kSize; ++i) program[i] = steps[i];
  for (std::size_t i = 0; i < kEntry.size(); ++i) program[kSize + i] = kEntry[i];
  return program;
}

// Forms with a ModR/M byte: the byte at +1, then for memory the effective address.
constexpr MicroOp kAluRmwReg[] = {{kF, 1}, {kQ, 1}, {kD, 1}, {kEnd}};
// A memory destination is read, changed and written back, so one instruction makes two memory
// accesses with the computation's clocks on the kData step between them.
constexpr MicroOp kAluRmwMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData, 6}, {kW}, {kWr}, {kEnd}};
// The same opening as the read-modify-write form but with no kW: the result goes to a register, or
// to the flags alone for CMP and TEST.
constexpr MicroOp kAluReadMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData, 4}, {kEnd}};
constexpr MicroOp kXchgReg[] = {{kF, 1}, {kQ, 1}, {kD, 2}, {kEnd}};
constexpr MicroOp kXchgMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData, 7}, {kW}, {kWr}, {kEnd}};
constexpr MicroOp kModrmReg[] = {{kF, 1}, {kQ, 1}, {kEnd}};
constexpr MicroOp kStoreMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kD, 4}, {kW}, {kWr}, {kEnd}};
constexpr MicroOp kLoadMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData, 3}, {kEnd}};
constexpr MicroOp kStoreSregMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kD, 3}, {kW}, {kWr}, {kEnd}};
constexpr MicroOp kLeaMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kD, 2}, {kEnd}};
// A far pointer takes two reads, one for the offset and one for the segment.
constexpr MicroOp kLoadFarMem[] = {{kF, 1},    {kQ, 1}, {kEa},      {kR},
                                   {kData, 5}, {kR},    {kData, 1}, {kEnd}};
constexpr MicroOp kPopRmReg[] = {{kF, 1}, {kQ, 1}, {kD, 1}, {kR}, {kData, 2}, {kEnd}};
// The effective address is worked out before the stack is read, and the popped value is then
// written to it.
constexpr MicroOp kPopRmMem[] = {{kF, 1},    {kQ, 1}, {kEa}, {kD, 3}, {kR},
                                 {kData, 4}, {kW},    {kWr}, {kEnd}};
constexpr MicroOp kMovImm8Reg[] = {{kF, 1}, {kQ, 1}, {kQ, 2}, {kEnd}};
// The immediate follows any displacement in the instruction bytes, so its queue step comes after
// kEa and before the write.
constexpr MicroOp kMovImm8Mem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kD, 2}, {kQ, 3}, {kW}, {kWr}, {kEnd}};
constexpr MicroOp kMovImm16Reg[] = {{kF, 1}, {kQ, 1}, {kQ, 1}, {kQ, 1}, {kEnd}};
constexpr MicroOp kMovImm16Mem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kD, 2}, {kQ, 1},
                                    {kQ, 2}, {kW},    {kWr}, {kEnd}};
constexpr MicroOp kGroup1Imm8Reg[] = {{kF, 1}, {kQ, 1}, {kQ, 2}, {kEnd}};
// The operand is read before the immediate is taken from the queue, the reverse of what the
// instruction's byte order alone might suggest. The 16-bit list below differs by a second queue
// step for the immediate's other byte.
constexpr MicroOp kGroup1Imm8Mem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR},  {kData, 3},
                                      {kQ, 1}, {kD, 3}, {kW},  {kWr}, {kEnd}};
// CMP leaves its operand alone, so this is the group's list without kW and kWr and with its own
// closing clocks.
constexpr MicroOp kCmpImm8Mem[] = {{kF, 1},    {kQ, 1}, {kEa},   {kR},
                                   {kData, 3}, {kQ, 1}, {kD, 2}, {kEnd}};
constexpr MicroOp kGroup1Imm16Mem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR},  {kData, 3}, {kQ, 1},
                                       {kQ, 1}, {kD, 2}, {kW},  {kWr}, {kEnd}};
constexpr MicroOp kCmpImm16Mem[] = {{kF, 1}, {kQ, 1}, {kEa},   {kR},  {kData, 3},
                                    {kQ, 1}, {kQ, 1}, {kD, 1}, {kEnd}};
constexpr MicroOp kShiftMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData, 5}, {kW}, {kWr}, {kEnd}};
// The fixed part of a shift by CL; kP stands for the part that grows with the count. In the memory
// form it falls between the read and the write.
constexpr MicroOp kShiftClReg[] = {{kF, 1}, {kQ, 1}, {kD, 6}, {kP}, {kEnd}};
constexpr MicroOp kShiftClMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR},  {kData, 10},
                                   {kP},    {kW},    {kWr}, {kEnd}};
constexpr MicroOp kTestImm8Reg[] = {{kF, 1}, {kQ, 1}, {kD, 1}, {kQ, 2}, {kEnd}};
constexpr MicroOp kTestImm16Reg[] = {{kF, 1}, {kQ, 1}, {kD, 1}, {kQ, 1}, {kQ, 1}, {kEnd}};
constexpr MicroOp kTestImm8Mem[] = {{kF, 1},    {kQ, 1}, {kEa},   {kR},
                                    {kData, 3}, {kQ, 1}, {kD, 2}, {kEnd}};
constexpr MicroOp kTestImm16Mem[] = {{kF, 1}, {kQ, 1}, {kEa},   {kR},  {kData, 3},
                                     {kQ, 1}, {kQ, 0}, {kD, 2}, {kEnd}};
constexpr MicroOp kUnaryMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData, 5}, {kW}, {kWr}, {kEnd}};
// Serves multiplication and division alike, whose running time is the kP step. A division that
// fails uses kDivErrorReg or kDivErrorMem, which open with the same steps and go on into the
// interrupt entry.
constexpr MicroOp kLoopReg[] = {{kF, 1}, {kQ, 1}, {kP}, {kEnd}};
constexpr MicroOp kLoopMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData}, {kP}, {kEnd}};
constexpr auto kDivErrorReg = ThenEntry<3>({{{kF, 1}, {kQ, 1}, {kP}}});
constexpr auto kDivErrorMem = ThenEntry<6>({{{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData}, {kP}}});
constexpr MicroOp kPushRmReg[] = {{kF, 1}, {kQ, 1}, {kD, 4}, {kW}, {kWr}, {kEnd}};
constexpr MicroOp kPushRmMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData, 6}, {kW}, {kWr}, {kEnd}};
constexpr MicroOp kJumpRmReg[] = {{kF, 1}, {kQ, 1}, {kSusp}, {kD, 2}, {kFlush}, {kEnd}};
constexpr MicroOp kJumpRmMem[] = {{kF, 1}, {kQ, 1}, {kEa},    {kR},  {kData, 2},
                                  {kSusp}, {kD, 2}, {kFlush}, {kEnd}};
// The queue is flushed before the return offset is pushed, so the kW step follows kFlush. The
// other near call lists keep this order.
constexpr MicroOp kCallRmReg[] = {{kF, 1}, {kQ, 1}, {kSusp}, {kD, 5}, {kFlush},
                                  {kD, 3}, {kW},    {kWr},   {kEnd}};
constexpr MicroOp kCallRmMem[] = {{kF, 1}, {kQ, 1},  {kEa},   {kR}, {kData, 2}, {kSusp},
                                  {kD, 5}, {kFlush}, {kD, 3}, {kW}, {kWr},      {kEnd}};
// Two reads fetch the target's offset and segment. CS is pushed before the flush and the return
// offset after it, as in kCallFar and kEntry.
constexpr MicroOp kCallFarRmMem[] = {{kF, 1}, {kQ, 1}, {kEa},      {kR},  {kData, 3}, {kSusp},
                                     {kD, 1}, {kR},    {kData, 5}, {kW},  {kWr, 4},   {kFlush},
                                     {kD, 3}, {kW},    {kWr},      {kEnd}};
constexpr MicroOp kJumpFarRmMem[] = {{kF, 1}, {kQ, 1}, {kEa},      {kR},     {kData, 3}, {kSusp},
                                     {kD, 2}, {kR},    {kData, 1}, {kFlush}, {kEnd}};
constexpr MicroOp kEscapeMem[] = {{kF, 1}, {kQ, 1}, {kEa}, {kR}, {kData, 3}, {kEnd}};

// Forms without a ModR/M byte.
constexpr MicroOp kImm8[] = {{kF, 2}, {kQ, 2}, {kEnd}};
constexpr MicroOp kImm16[] = {{kF, 2}, {kQ, 1}, {kQ, 1}, {kEnd}};
constexpr MicroOp kTwo[] = {{kF, 2}, {kEnd}};
constexpr MicroOp kThree[] = {{kF, 3}, {kEnd}};
constexpr MicroOp kFour[] = {{kF, 4}, {kEnd}};
// For instructions whose length depends on the register values, such as CWD or AAA: everything
// beyond the opening step is left to kP.
constexpr MicroOp kByParam[] = {{kF}, {kP}, {kEnd}};
constexpr MicroOp kPush[] = {{kF, 5}, {kW}, {kWr}, {kEnd}};
constexpr MicroOp kPop[] = {{kF, 2}, {kR}, {kData, 1}, {kEnd}};
constexpr MicroOp kLoadAcc[] = {{kF, 2}, {kQ, 1}, {kQ, 1}, {kR}, {kData, 1}, {kEnd}};
constexpr MicroOp kStoreAcc[] = {{kF, 2}, {kQ, 1}, {kQ, 3}, {kW}, {kWr}, {kEnd}};
constexpr MicroOp kXlat[] = {{kF, 5}, {kR}, {kData, 1}, {kEnd}};
constexpr MicroOp kInDx[] = {{kF, 2}, {kIr}, {kData, 1}, {kEnd}};
constexpr MicroOp kOutDx[] = {{kF, 3}, {kIw}, {kWr}, {kEnd}};
constexpr MicroOp kInImm[] = {{kF, 2}, {kQ, 2}, {kIr}, {kData, 1}, {kEnd}};
constexpr MicroOp kOutImm[] = {{kF, 2}, {kQ, 4}, {kIw}, {kWr}, {kEnd}};
constexpr MicroOp kJumpShort[] = {{kF, 2}, {kQ, 1}, {kSusp}, {kD, 5}, {kFlush}, {kEnd}};
// The conditional jumps have two lists that open with the same steps. The taken one goes on with
// kSusp, the clocks for the new address and kFlush.
constexpr MicroOp kJccNot[] = {{kF, 2}, {kQ, 2}, {kEnd}};
constexpr MicroOp kJccTaken[] = {{kF, 2}, {kQ, 2}, {kSusp}, {kD, 5}, {kFlush}, {kEnd}};
constexpr MicroOp kJumpNear[] = {{kF, 2}, {kQ, 1}, {kQ}, {kSusp}, {kD, 5}, {kFlush}, {kEnd}};
constexpr MicroOp kCallNear[] = {{kF, 2},  {kQ, 1}, {kQ}, {kSusp}, {kD, 5},
                                 {kFlush}, {kD, 3}, {kW}, {kWr},   {kEnd}};
constexpr MicroOp kJumpFar[] = {{kF, 2}, {kQ, 1}, {kQ, 1},  {kQ, 1}, {kQ},
                                {kSusp}, {kD, 3}, {kFlush}, {kEnd}};
constexpr MicroOp kCallFar[] = {{kF, 2}, {kQ, 1},  {kQ, 1},  {kQ, 1}, {kQ, 1}, {kSusp}, {kD, 4},
                                {kW},    {kWr, 4}, {kFlush}, {kD, 3}, {kW},    {kWr},   {kEnd}};
// Here kSusp sits between the read and its data step, not before the read as in the jumps through
// memory, whose operand is already in by then.
constexpr MicroOp kReturn[] = {{kF, 2}, {kR}, {kSusp}, {kData, 2}, {kFlush}, {kEnd}};
constexpr MicroOp kReturnImm[] = {{kF, 2}, {kQ, 1},    {kQ, 2},  {kR},
                                  {kSusp}, {kData, 3}, {kFlush}, {kEnd}};
constexpr MicroOp kReturnFar[] = {{kF, 4}, {kR},       {kSusp},  {kData, 4},
                                  {kR},    {kData, 1}, {kFlush}, {kEnd}};
constexpr MicroOp kReturnFarImm[] = {{kF, 2}, {kQ, 1}, {kQ, 2}, {kR},     {kSusp}, {kData, 4},
                                     {kR},    {kData}, {kD, 1}, {kFlush}, {kEnd}};
// The three reads take the offset, the segment and FLAGS off the stack in that order. The flush
// comes as soon as the new address is complete, so the FLAGS read follows it.
constexpr MicroOp kIret[] = {{kF, 4},  {kR},    {kSusp}, {kData, 4}, {kR},  {kData, 1},
                             {kFlush}, {kD, 1}, {kR},    {kData, 1}, {kEnd}};
constexpr auto kInt3 = ThenEntry<1>({{{kF, 9}}});
constexpr auto kIntN = ThenEntry<4>({{{kF, 2}, {kQ, 2}, {kSusp}, {kD, 4}}});
constexpr MicroOp kIntoNot[] = {{kF}, {kP}, {kEnd}};
// Opens with the same two steps as kIntoNot, then runs the interrupt entry in place of ending.
constexpr auto kIntoTaken = ThenEntry<2>({{{kF}, {kP}}});
constexpr MicroOp kLoopzNot[] = {{kF, 4}, {kQ, 2}, {kEnd}};
constexpr MicroOp kLoopzTaken[] = {{kF, 4}, {kQ, 2}, {kSusp}, {kD, 5}, {kFlush}, {kEnd}};
// Unlike the LOOPZ pair, the two LOOP lists differ in the number on their queue step as well as in
// what follows; the JCXZ pair does too. Change one list of a pair without assuming the other
// shares its numbers.
constexpr MicroOp kLoopNot[] = {{kF, 4}, {kQ}, {kEnd}};
constexpr MicroOp kLoopTaken[] = {{kF, 4}, {kQ, 1}, {kSusp}, {kD, 5}, {kFlush}, {kEnd}};
constexpr MicroOp kJcxzNot[] = {{kF, 4}, {kQ, 2}, {kEnd}};
constexpr MicroOp kJcxzTaken[] = {{kF, 4}, {kQ, 1}, {kSusp}, {kD, 6}, {kFlush}, {kEnd}};
// Used for both AAM and AAD. kAamError repeats these steps before the interrupt entry, for AAM
// with a zero base.
constexpr MicroOp kAdjustByImm[] = {{kF, 2}, {kQ}, {kP}, {kEnd}};
constexpr auto kAamError = ThenEntry<3>({{{kF, 2}, {kQ}, {kP}}});
constexpr MicroOp kString[] = {{kF}, {kEnd}};  // repeated: the iterations' steps are its own
constexpr MicroOp kMovsOnce[] = {{kF, 3}, {kR}, {kData, 3}, {kW}, {kWr, 2}, {kEnd}};
constexpr MicroOp kCmpsOnce[] = {{kF, 4}, {kR}, {kData, 3}, {kR}, {kData, 5}, {kEnd}};
constexpr MicroOp kStosOnce[] = {{kF, 3}, {kW}, {kWr, 3}, {kEnd}};
constexpr MicroOp kLodsOnce[] = {{kF, 3}, {kR}, {kData, 4}, {kEnd}};
constexpr MicroOp kScasOnce[] = {{kF, 5}, {kR}, {kData, 5}, {kEnd}};
// A hardware interrupt runs two acknowledge cycles, and the vector number arrives with the second,
// before the entry reads the vector. kException has no acknowledge cycles because its vector is
// already known.
constexpr auto kInterrupt =
    ThenEntry<6>({{{kSusp}, {kD, 1}, {kIa}, {kData, 1}, {kIa}, {kData, 4}}});
constexpr auto kException = ThenEntry<2>({{{kSusp}, {kD, 9}}});

// A mod field of 3 names a register. has_modrm is tested first so that an instruction without the
// byte counts as having no memory operand, whatever its mod field holds.
bool IsMemory(const Instruction& in) { return in.has_modrm && in.mod != 3; }

// Expects an instruction with a ModR/M byte, which MicroProgram checks. Opcode 01h with mod 0
// gives kAluRmwMem; with mod 3 it gives kAluRmwReg.
const MicroOp* ModrmProgram(const Instruction& in) {
  const bool mem = IsMemory(in);
  const std::uint8_t op = in.opcode;
  if (op < 0x40) {
    switch (op & 7) {
      case 0:
      case 1:  // r/m, reg: CMP only reads
        // Bits 3 to 5 select the operation, and 7 is CMP: 39h & 38h is 38h, so it takes the list
        // without a write, while 01h & 38h is 0 and takes the one with it.
        return !mem ? kAluRmwReg : (op & 0x38) == 0x38 ? kAluReadMem : kAluRmwMem;
      default:  // reg, r/m
        return mem ? kAluReadMem : kAluRmwReg;
    }
  }
  switch (op) {
    case 0x84:
    case 0x85:
      return mem ? kAluReadMem : kAluRmwReg;
    case 0x86:
    case 0x87:
      return mem ? kXchgMem : kXchgReg;
    case 0x88:
    case 0x89:
      return mem ? kStoreMem : kModrmReg;
    case 0x8A:
    case 0x8B:
    case 0x8E:
      return mem ? kLoadMem : kModrmReg;
    case 0x8C:
      return mem ? kStoreSregMem : kModrmReg;
    case 0x8D:
      return mem ? kLeaMem : kModrmReg;
    case 0xC4:
    case 0xC5:
      return mem ? kLoadFarMem : kModrmReg;
    case 0x8F:
      return mem ? kPopRmMem : kPopRmReg;
    case 0xC6:
      return mem ? kMovImm8Mem : kMovImm8Reg;
    case 0xC7:
      return mem ? kMovImm16Mem : kMovImm16Reg;
    case 0x80:
    case 0x82:
    case 0x83:
      if (!mem) return kGroup1Imm8Reg;
      return in.reg == 7 ? kCmpImm8Mem : kGroup1Imm8Mem;
    case 0x81:
      // The register form needs the same steps as a move of a 16-bit immediate, so that list is
      // shared.
      if (!mem) return kMovImm16Reg;
      return in.reg == 7 ? kCmpImm16Mem : kGroup1Imm16Mem;
    case 0xD0:
    case 0xD1:
      return mem ? kShiftMem : kModrmReg;
    case 0xD2:
    case 0xD3:
      return mem ? kShiftClMem : kShiftClReg;
    case 0xF6:
    case 0xF7:
      // The reg field selects the operation: 0 and 1 are TEST, which alone here has an immediate,
      // 2 and 3 are NOT and NEG, and 4 to 7 are the multiplications and divisions.
      switch (in.reg) {
        case 0:
        case 1:
          if (op == 0xF6) return mem ? kTestImm8Mem : kTestImm8Reg;
          return mem ? kTestImm16Mem : kTestImm16Reg;
        case 2:
        case 3:
          return mem ? kUnaryMem : kAluRmwReg;
        default:
          return mem ? kLoopMem : kLoopReg;
      }
    case 0xFE:
    case 0xFF:
      // Opcode FEh keeps only the low bit of reg, so it always lands on the INC and DEC steps: reg
      // 6 becomes 0. FFh uses all eight values.
      switch (op == 0xFE ? in.reg & 1 : in.reg) {
        case 0:
        case 1:
          return mem ? kUnaryMem : kAluRmwReg;
        case 2:
          return mem ? kCallRmMem : kCallRmReg;
        case 3:
          return mem ? kCallFarRmMem : kModrmReg;
        case 4:
          return mem ? kJumpRmMem : kJumpRmReg;
        case 5:
          return mem ? kJumpFarRmMem : kModrmReg;
        default:
          return mem ? kPushRmMem : kPushRmReg;
      }
    default:  // the coprocessor escapes
      return mem ? kEscapeMem : kModrmReg;
  }
}

}  // namespace

// Returns a list for every opcode, never null, since each switch has a default. The range tests
// run in ascending order and rely on the earlier ones having returned: op < 0x58 means 50h to 57h
// here.
const MicroOp* MicroProgram(const Instruction& in) {
  if (in.has_modrm) return ModrmProgram(in);
  const std::uint8_t op = in.opcode;
  if (op < 0x40) {
    switch (op & 7) {
      case 4:
        return kImm8;
      case 5:
        return kImm16;
      case 6:  // PUSH segment register (the others are prefixes)
        return kPush;
      case 7:
        if (op < 0x20) return kPop;                          // POP segment register, 0Fh POP CS
        return op == 0x27 || op == 0x2F ? kFour : kByParam;  // DAA, DAS; AAA, AAS
      default:
        return kTwo;
    }
  }
  if (op < 0x50) return kTwo;
  if (op < 0x58) return kPush;
  if (op < 0x60) return kPop;
  if (op < 0x80) return kJccNot;  // 60h-6Fh are the conditional jumps again
  if (op >= 0x90 && op <= 0x97) return kThree;
  // The gap between the two ranges leaves out A8h and A9h, TEST with an immediate, which are
  // handled further down.
  if ((op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF)) {
    // A repeated string instruction gets just the opening step here, as its iterations cannot be
    // listed in a table of fixed length.
    if (in.rep != 0) return kString;
    // Clearing bit 0 folds the byte and word forms together, so A5h is looked up as A4h.
    switch (op & 0xFE) {
      case 0xA4:
        return kMovsOnce;
      case 0xA6:
        return kCmpsOnce;
      case 0xAA:
        return kStosOnce;
      case 0xAC:
        return kLodsOnce;
      default:
        return kScasOnce;
    }
  }
  if (op >= 0xB0 && op <= 0xB7) return kImm8;
  if (op >= 0xB8 && op <= 0xBF) return kImm16;
  switch (op) {
    case 0x98:
    case 0x9F:
    case 0xF4:
    case 0xF5:
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
      return kTwo;
    case 0x99:  // CWD: one more with AX negative
    case 0xD6:  // SALC
      return kByParam;
    case 0x9A:
      return kCallFar;
    case 0x9B:
      return kThree;
    case 0x9C:
      return kPush;
    case 0x9D:
      return kPop;
    case 0x9E:
      return kFour;
    case 0xA0:
    case 0xA1:
      return kLoadAcc;
    case 0xA2:
    case 0xA3:
      return kStoreAcc;
    case 0xA8:
      return kImm8;
    case 0xA9:
      return kImm16;
    case 0xC0:  // RET n and RET again
    case 0xC2:
      return kReturnImm;
    case 0xC1:
    case 0xC3:
      return kReturn;
    case 0xC8:  // RETF n and RETF again
    case 0xCA:
      return kReturnFarImm;
    case 0xC9:
    case 0xCB:
      return kReturnFar;
    case 0xCC:
      return kInt3.data();
    case 0xCD:
      return kIntN.data();
    case 0xCE:
      // Like the conditional jumps and loops, INTO gets its not-taken list here; MicroVariant
      // supplies the other.
      return kIntoNot;
    case 0xCF:
      return kIret;
    case 0xD4:
    case 0xD5:
      return kAdjustByImm;
    case 0xD7:
      return kXlat;
    case 0xE0:
    case 0xE1:
      return kLoopzNot;
    case 0xE2:
      return kLoopNot;
    case 0xE3:
      return kJcxzNot;
    case 0xE4:
    case 0xE5:
      return kInImm;
    case 0xE6:
    case 0xE7:
      return kOutImm;
    case 0xE8:
      return kCallNear;
    case 0xE9:
      return kJumpNear;
    case 0xEA:
      return kJumpFar;
    case 0xEB:
      return kJumpShort;
    case 0xEC:
    case 0xED:
      return kInDx;
    case 0xEE:
    case 0xEF:
      return kOutDx;
    default:
      return kTwo;
  }
}

// The instruction is dereferenced for kTaken and kDivideError only, so in may be null for the
// other variants. kNone yields a null pointer, which callers must not walk as a list.
const MicroOp* MicroVariant(const Instruction* in, Micro variant) {
  switch (variant) {
    case Micro::kTaken:
      switch (in->opcode) {
        case 0xCE:
          return kIntoTaken.data();
        case 0xE0:
        case 0xE1:
          return kLoopzTaken;
        case 0xE2:
          return kLoopTaken;
        case 0xE3:
          return kJcxzTaken;
        // Every opcode not named above gets the conditional jump's list, so an instruction with a
        // different taken path needs a case of its own.
        default:
          return kJccTaken;
      }
    case Micro::kDivideError:
      // AAM divides by an immediate and has no ModR/M byte, so it is picked by opcode before the
      // operand's kind is looked at.
      if (in->opcode == 0xD4) return kAamError.data();
      return IsMemory(*in) ? kDivErrorMem.data() : kDivErrorReg.data();
    case Micro::kInterrupt:
      return kInterrupt.data();
    case Micro::kException:
      return kException.data();
    case Micro::kNone:
      break;
  }
  return nullptr;
}

const MicroOp* MicroInterruptEntry() { return kEntry.data(); }

// Counts the clocks without multiplying; the caller says through high_half_used whether the
// product needed its upper half. The accumulator must hold no bits above the operand width, since
// bits there would be counted too. The operand matters only for its sign, and only in the signed
// form.
unsigned MultiplyClocks(bool word, bool is_signed, std::uint32_t accumulator, std::uint32_t operand,
                        bool high_half_used) {
  // Each one bit of the accumulator adds once more; a product that fits the low half takes a
  // clock more to say so.
  if (!is_signed) {
    // For a byte multiply with AL = 3, two bits are set: 69 + 2 = 71 clocks, or 72 when the
    // product fits the low half.
    return (word ? 117u : 69u) + unsigned(std::popcount(accumulator)) + (high_half_used ? 0 : 1);
  }
  const unsigned bits = word ? 16 : 8;
  const std::uint32_t sign = 1u << (bits - 1);
  const bool negative_acc = (accumulator & sign) != 0;
  const bool negative_op = (operand & sign) != 0;
  const std::uint32_t mask = (1u << bits) - 1;
  // The signed form works on the magnitude, so the bits counted are those of the negated value:
  // FEh as a byte is -2, whose magnitude 2 has one bit set.
  const std::uint32_t magnitude = negative_acc ? (0u - accumulator) & mask : accumulator;
  // The signs' paths through the microcode.
  unsigned signs = 0;
  // One negative factor means the product must be negated, and which factor it is changes the
  // cost. With AL = -2 times 3, signs is 14, and the total is 79 + 1 + 1 + 14 = 95.
  if (negative_acc != negative_op) signs = negative_acc ? 14 : 11;
  if (negative_acc && negative_op) signs = 1;
  return (word ? 127u : 79u) + unsigned(std::popcount(magnitude)) + (high_half_used ? 0 : 1) +
         signs;
}

namespace {

// The division loop: a quotient bit that the trial subtraction gives costs a clock more than
// one forced by the bit shifted out of the top; an odd quotient two more at the end.
unsigned DivisionLoop(std::uint64_t dividend, std::uint32_t divisor, unsigned bits,
                      std::uint32_t* quotient) {
  // The dividend is split into two halves of the divisor's width. Callers make sure that high
  // starts below the divisor; otherwise the quotient would not fit in the given bits.
  const std::uint32_t mask = std::uint32_t((std::uint64_t{1} << bits) - 1);
  std::uint32_t high = std::uint32_t(dividend >> bits) & mask;
  std::uint32_t low = std::uint32_t(dividend) & mask;
  unsigned clocks = 0;
  for (unsigned i = 0; i < bits; ++i) {
    // The bit about to leave the top must be saved before the shift. If it is set, the partial
    // remainder is wider than the divisor, so the subtraction goes ahead without a comparison.
    const bool carry = (high >> (bits - 1)) != 0;
    high = ((high << 1) | (low >> (bits - 1))) & mask;
    low = (low << 1) & mask;
    if (carry || high >= divisor) {
      // The mask makes this right even when the top bit was shifted out: the remainder stayed
      // below the divisor before the shift, so the true difference fits in the given bits.
      high = (high - divisor) & mask;
      low |= 1;
      if (!carry) ++clocks;
    }
  }
  *quotient = low;
  // The lowest quotient bit is the last one produced. For 7 / 2 in 8 bits the quotient is 3: two
  // trial subtractions succeed and the odd result adds two, 4 clocks in all.
  return clocks + 2 * (low & 1);
}

}  // namespace

// Divides 32 bits by 16 when word is set, otherwise 16 by 8, and returns the clocks with an error
// flag rather than the quotient. The unsigned form uses the dividend as given, so it must carry no
// bits above that width; the signed form masks them off.
DivideTiming DivideClocks(bool word, bool is_signed, std::uint64_t dividend,
                          std::uint32_t divisor) {
  const unsigned bits = word ? 16 : 8;
  const std::uint32_t mask = (1u << bits) - 1;
  divisor &= mask;
  DivideTiming timing;
  if (!is_signed) {
    // A quotient overflows exactly when the dividend's upper half is not below the divisor: 0200h
    // / 2 is 256, too large for a byte, and 2 >= 2 catches it. The loop is not run, so the cost is
    // fixed.
    if (divisor == 0 || (dividend >> bits) >= divisor) return {17, true};
    std::uint32_t quotient = 0;
    timing.clocks = (word ? 144u : 80u) + DivisionLoop(dividend, divisor, bits, &quotient);
    return timing;
  }
  const std::uint64_t wide_sign = std::uint64_t{1} << (2 * bits - 1);
  const bool negative_dividend = (dividend & wide_sign) != 0;
  const bool negative_divisor = (divisor >> (bits - 1)) != 0;
  const std::uint64_t wide_mask = (wide_sign << 1) - 1;
  // Signed division runs the same unsigned loop on magnitudes. Negating in 64 bits and masking
  // gives the magnitude at the dividend's own width: FFF9h becomes 7.
  const std::uint64_t magnitude =
      negative_dividend ? (0 - dividend) & wide_mask : dividend & wide_mask;
  const std::uint32_t divisor_magnitude = negative_divisor ? (0u - divisor) & mask : divisor;
  // A negative dividend costs its negation; a negative divisor saves a clock.
  const unsigned signs = (negative_dividend ? 4u : 0u) - (negative_divisor ? 1u : 0u);
  // This early test only catches quotients too large for the full width. Those that fit the width
  // but not the positive signed range pass here and are found after the loop.
  if (divisor_magnitude == 0 || (magnitude >> bits) >= divisor_magnitude) {
    return {27 + signs, true};
  }
  std::uint32_t quotient = 0;
  const unsigned loop = DivisionLoop(magnitude, divisor_magnitude, bits, &quotient);
  timing.clocks = (word ? 165u : 101u) + loop + signs;
  // The 8086 refuses every quotient that does not fit a positive number, found after the loop.
  if (quotient >= (1u << (bits - 1))) {
    timing.clocks -= 3;
    timing.error = true;
  }
  return timing;
}

// AL alone is the dividend, so the upper half starts at zero. For AL = 35 and base 10 the quotient
// is 3, the loop gives 2 + 2 = 4, and the result is 79.
unsigned AamClocks(std::uint8_t al, std::uint8_t base) {
  std::uint32_t quotient = 0;
  return 75 + DivisionLoop(al, base, 8, &quotient);
}

}  // namespace vx::pc
