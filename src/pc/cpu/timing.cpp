/*
 * Builds constant tables of clock counts, one or two per processor family, and hands back a
 * reference to the one that suits a processor model. The tables grow from two roots: the 80186 and
 * NEC ones are copies of the 8086 table with changes, while the 80386, 80486 and Pentium ones
 * follow from the 80286 table as a chain. A derived builder overwrites the fields that differ, so
 * a figure changed in a parent reaches those descendants that do not set that field themselves. No
 * clocks are added up here; the tables are only looked up.
 */
#include "pc/cpu/timing.h"

namespace vx::pc {

namespace {

// Root of the 80186 and NEC tables. It gives every field a value; a new field left out here would
// be zero in all three families without a compile error. A change here can travel: xchg_acc is 3
// in all of them, because neither derived builder sets it.
constexpr TimingTable Make8086() {
  TimingTable t{};
  t.alu_rr = 3, t.alu_rm = 9, t.alu_mr = 16, t.alu_ri = 4, t.alu_mi = 17, t.alu_acc = 4;
  t.cmp_mr = 9, t.cmp_mi = 10;
  t.test_rr = 3, t.test_mr = 9, t.test_ri = 5, t.test_mi = 11;
  t.mov_rr = 2, t.mov_rm = 8, t.mov_mr = 9, t.mov_ri = 4, t.mov_mi = 10, t.mov_acc_mem = 10,
  t.mov_mem_acc = 10;
  t.mov_sreg_r = 2, t.mov_sreg_m = 8, t.mov_r_sreg = 2, t.mov_m_sreg = 9;
  t.push_r = 11, t.push_m = 16, t.push_sreg = 10, t.push_imm = 11, t.pop_r = 8, t.pop_m = 17,
  t.pop_sreg = 8, t.pushf = 10, t.popf = 8;
  t.pusha = 36, t.popa = 51;
  t.xchg_acc = 3, t.xchg_rr = 4, t.xchg_mr = 17;
  t.incdec_r16 = 2, t.incdec_r8 = 3, t.incdec_m = 15, t.negnot_r = 3, t.negnot_m = 16;
  t.lea = 2, t.lds = 16;
  // Shifts by a count are split into a fixed part and a part per bit, so the two figures belong
  // together and must be changed as a pair. Later builders bring the part per bit down to 1 and,
  // from the 80386 on, to 0.
  t.shift1_r = 2, t.shift1_m = 15, t.shiftn_r = 8, t.shiftn_m = 20, t.shift_per_bit = 4;
  t.mul8 = 70, t.mul16 = 118, t.imul8 = 80, t.imul16 = 128, t.div8 = 80, t.div16 = 144,
  t.idiv8 = 101, t.idiv16 = 165, t.muldiv_mem = 6, t.imul_imm = 128;
  // Non-zero in this table alone: the 80186 and NEC builders set it back to zero, and the 80286
  // line leaves it there.
  t.div_overflow = 16;
  t.aaa = 8, t.daa = 4, t.aam = 83, t.aad = 60, t.cbw = 2, t.cwd = 5, t.salc = 3, t.xlat = 11,
  t.lahf = 4, t.sahf = 4;
  t.jcc_taken = 16, t.jcc_not = 4, t.jmp_short = 15, t.jmp_near = 15, t.jmp_far = 15, t.jmp_r = 11,
  t.jmp_m = 18, t.jmp_far_m = 24;
  t.call_near = 19, t.call_far = 28, t.call_r = 16, t.call_m = 21, t.call_far_m = 37;
  t.ret = 8, t.ret_imm = 12, t.retf = 18, t.retf_imm = 17;
  t.loop_taken = 17, t.loop_not = 5, t.loopz_taken = 18, t.loopz_not = 6, t.loopnz_taken = 19,
  t.loopnz_not = 5;
  t.jcxz_taken = 18, t.jcxz_not = 6;
  t.int_n = 51, t.int3 = 52, t.into_taken = 53, t.into_not = 4, t.iret = 24, t.intr = 61,
  t.exception = 51;
  t.in_imm = 10, t.in_dx = 8, t.out_imm = 10, t.out_dx = 8;
  t.movs = 18, t.cmps = 22, t.scas = 15, t.lods = 12, t.stos = 11, t.ins = 14, t.outs = 14;
  t.rep_setup = 9, t.rep_movs = 17, t.rep_cmps = 22, t.rep_scas = 15, t.rep_lods = 13,
  t.rep_stos = 10, t.rep_ins = 8, t.rep_outs = 8;
  t.flag_op = 2, t.hlt = 2, t.wait = 3, t.esc_r = 2, t.esc_m = 8, t.nop = 3, t.prefix = 2;
  t.enter = 15, t.leave = 8, t.bound = 33;
  t.smsw = 2, t.mov_cr = 2, t.cpuid = 14, t.rdtsc = 6;
  // With this set, a memory figure such as alu_rm at 9 is a base to which the address clocks are
  // added. The 80186 and NEC tables inherit the setting, so their memory figures must be bases of
  // the same kind.
  t.ea_clocks = true;
  t.data_dependent_muldiv = true;
  return t;
}

// Fields not set below keep the 8086 figure: alu_rr stays 3 and jcc_not stays 4. Deleting a line
// here therefore does not give zero but quietly brings the 8086 figure back.
constexpr TimingTable Make80186() {
  TimingTable t = Make8086();
  t.alu_rm = 10, t.alu_mr = 10, t.alu_mi = 16;
  t.cmp_mr = 10, t.cmp_mi = 10;
  t.test_mr = 10, t.test_ri = 4, t.test_mi = 10;
  t.mov_rm = 9, t.mov_mr = 12, t.mov_mi = 12, t.mov_acc_mem = 8, t.mov_mem_acc = 9;
  t.mov_sreg_m = 9, t.mov_m_sreg = 11;
  t.push_r = 10, t.push_sreg = 9, t.push_imm = 10, t.pop_r = 10, t.pop_m = 20, t.pushf = 9;
  t.incdec_r16 = 3, t.negnot_m = 10;
  t.lea = 6, t.lds = 18;
  t.shiftn_r = 5, t.shiftn_m = 17, t.shift_per_bit = 1;
  t.mul8 = 26, t.mul16 = 35, t.imul8 = 25, t.imul16 = 34, t.div8 = 29, t.div16 = 38, t.idiv8 = 44,
  t.idiv16 = 53, t.imul_imm = 22;
  t.aam = 19, t.aad = 15, t.cwd = 4, t.lahf = 2, t.sahf = 3;
  t.jcc_taken = 13, t.jmp_short = 14, t.jmp_near = 14, t.jmp_far = 14, t.jmp_m = 17,
  t.jmp_far_m = 26;
  t.call_near = 15, t.call_far = 23, t.call_r = 13, t.call_m = 19, t.call_far_m = 38;
  t.ret = 16, t.ret_imm = 18, t.retf = 22, t.retf_imm = 25;
  t.loop_taken = 16, t.loop_not = 6, t.loopz_taken = 16, t.loopnz_taken = 16;
  t.jcxz_taken = 16;
  t.int_n = 47, t.int3 = 45, t.into_taken = 48, t.iret = 28, t.intr = 42, t.exception = 47;
  t.out_imm = 9, t.out_dx = 7;
  t.movs = 9, t.lods = 10, t.stos = 10;
  t.rep_setup = 8, t.rep_movs = 8, t.rep_lods = 6, t.rep_stos = 6;
  t.wait = 6, t.esc_r = 6, t.esc_m = 6;
  // These two lines undo what came with the copy. Without them the 8086's operand-dependent
  // multiply and divide and its 16-clock early exit would still apply, beside figures that are
  // used here as fixed counts.
  t.data_dependent_muldiv = false;
  t.div_overflow = 0;
  return t;
}

// The bus width changes div16 and nothing else. Since mov_rr stays at the inherited 2, a register
// move and a divide come to 28 + 2 = 30 clocks on the narrow bus and 29 + 2 = 31 on the wide one.
// Changing mov_rr in the 8086 table would shift both sums.
constexpr TimingTable MakeNecV(bool wide_bus) {
  TimingTable t = Make8086();
  t.alu_rr = 2, t.alu_rm = 11, t.alu_mr = 16, t.alu_mi = 18;
  t.cmp_mr = 11, t.cmp_mi = 13;
  t.test_rr = 2, t.test_mr = 10, t.test_mi = 11;
  t.mov_rm = 11, t.mov_mr = 9, t.mov_mi = 11, t.mov_mem_acc = 9;
  t.push_r = 8, t.push_m = 18, t.push_sreg = 8, t.push_imm = 8, t.pushf = 8;
  t.pusha = 35, t.popa = 43;
  t.xchg_rr = 3, t.xchg_mr = 16;
  t.incdec_r8 = 2, t.negnot_r = 2;
  t.lea = 4, t.lds = 18;
  t.shiftn_r = 7, t.shiftn_m = 19, t.shift_per_bit = 1;
  // DIVU reg16 with the register move as the clock measurement times it: 30 and 31 clocks.
  t.mul8 = 21, t.mul16 = 29, t.imul8 = 33, t.imul16 = 47, t.div8 = 19, t.div16 = wide_bus ? 29 : 28,
  t.idiv8 = 29, t.idiv16 = 43, t.imul_imm = 28;
  t.aam = 15, t.aad = 7;
  t.jcc_taken = 14, t.jmp_short = 12, t.jmp_near = 13, t.jmp_far = 15;
  t.call_near = 16, t.call_far = 29;
  t.ret = 15, t.retf = 21;
  t.loop_taken = 13, t.loop_not = 3;
  t.int_n = 50, t.iret = 27;
  t.movs = 11, t.rep_movs = 8, t.rep_stos = 7;
  t.enter = 16, t.leave = 6, t.bound = 20;
  t.data_dependent_muldiv = false;
  t.div_overflow = 0;
  return t;
}

// The second root, begun from zero instead of from a copy. div_overflow is the one field not set,
// and the empty braces make it zero, which means no early exit. They also matter for constant
// evaluation, which cannot copy out an uninitialised field.
constexpr TimingTable Make80286() {
  TimingTable t{};
  t.alu_rr = 2, t.alu_rm = 7, t.alu_mr = 7, t.alu_ri = 3, t.alu_mi = 7, t.alu_acc = 3;
  t.cmp_mr = 6, t.cmp_mi = 6;
  t.test_rr = 2, t.test_mr = 6, t.test_ri = 3, t.test_mi = 6;
  t.mov_rr = 2, t.mov_rm = 5, t.mov_mr = 3, t.mov_ri = 2, t.mov_mi = 3, t.mov_acc_mem = 5,
  t.mov_mem_acc = 3;
  t.mov_sreg_r = 2, t.mov_sreg_m = 5, t.mov_r_sreg = 2, t.mov_m_sreg = 3;
  t.push_r = 3, t.push_m = 5, t.push_sreg = 3, t.push_imm = 3, t.pop_r = 5, t.pop_m = 5,
  t.pop_sreg = 5, t.pushf = 3, t.popf = 5;
  t.pusha = 17, t.popa = 19;
  t.xchg_acc = 3, t.xchg_rr = 3, t.xchg_mr = 5;
  t.incdec_r16 = 2, t.incdec_r8 = 2, t.incdec_m = 7, t.negnot_r = 2, t.negnot_m = 7;
  t.lea = 3, t.lds = 7;
  t.shift1_r = 2, t.shift1_m = 7, t.shiftn_r = 5, t.shiftn_m = 8, t.shift_per_bit = 1;
  t.mul8 = 13, t.mul16 = 21, t.imul8 = 13, t.imul16 = 21, t.div8 = 14, t.div16 = 22, t.idiv8 = 17,
  t.idiv16 = 25, t.muldiv_mem = 3, t.imul_imm = 21;
  t.aaa = 3, t.daa = 3, t.aam = 16, t.aad = 14, t.cbw = 2, t.cwd = 2, t.salc = 2, t.xlat = 5,
  t.lahf = 2, t.sahf = 2;
  t.jcc_taken = 7, t.jcc_not = 3, t.jmp_short = 7, t.jmp_near = 7, t.jmp_far = 11, t.jmp_r = 7,
  t.jmp_m = 11, t.jmp_far_m = 15;
  t.call_near = 7, t.call_far = 13, t.call_r = 7, t.call_m = 11, t.call_far_m = 16;
  t.ret = 11, t.ret_imm = 11, t.retf = 15, t.retf_imm = 15;
  t.loop_taken = 8, t.loop_not = 4, t.loopz_taken = 8, t.loopz_not = 4, t.loopnz_taken = 8,
  t.loopnz_not = 4;
  t.jcxz_taken = 8, t.jcxz_not = 4;
  t.int_n = 23, t.int3 = 23, t.into_taken = 24, t.into_not = 3, t.iret = 17, t.intr = 23,
  t.exception = 23;
  t.in_imm = 5, t.in_dx = 5, t.out_imm = 3, t.out_dx = 3;
  t.movs = 5, t.cmps = 8, t.scas = 7, t.lods = 5, t.stos = 3, t.ins = 5, t.outs = 5;
  t.rep_setup = 5, t.rep_movs = 4, t.rep_cmps = 9, t.rep_scas = 8, t.rep_lods = 4, t.rep_stos = 3,
  t.rep_ins = 4, t.rep_outs = 4;
  // The zero for a prefix carries on through the 80386, 80486 and Pentium tables, none of which
  // sets it again.
  t.flag_op = 2, t.hlt = 2, t.wait = 3, t.esc_r = 9, t.esc_m = 9, t.nop = 3, t.prefix = 0;
  t.enter = 11, t.leave = 5, t.bound = 13;
  t.smsw = 2, t.mov_cr = 10, t.cpuid = 14, t.rdtsc = 6;
  // No address clocks are added from this family on, so a memory figure such as alu_rm at 7 has to
  // stand for the whole instruction, apart from what the bus charges.
  t.ea_clocks = false;
  t.data_dependent_muldiv = false;
  return t;
}

// mov_rr keeps the 80286's 2, so div16 at 23 gives the measured 25 clocks for the pair. The two
// figures have to be adjusted together.
constexpr TimingTable Make80386() {
  TimingTable t = Make80286();
  t.alu_rm = 6, t.alu_ri = 2, t.alu_acc = 2;
  t.cmp_mr = 5, t.cmp_mi = 5;
  t.test_mr = 5, t.test_ri = 2, t.test_mi = 5;
  t.mov_rm = 4, t.mov_mr = 2, t.mov_mi = 2, t.mov_acc_mem = 4, t.mov_mem_acc = 2;
  t.mov_m_sreg = 2;
  t.push_r = 2, t.push_sreg = 2, t.push_imm = 2, t.pop_r = 4, t.pop_sreg = 7, t.pushf = 4;
  t.pusha = 18, t.popa = 24;
  t.incdec_m = 6, t.negnot_m = 6;
  t.lea = 2;
  t.shift1_r = 3, t.shiftn_r = 3, t.shiftn_m = 7, t.shift_per_bit = 0;
  // DIV reg16 with the register move as the clock measurement times it: 25 clocks.
  t.mul8 = 12, t.mul16 = 15, t.imul8 = 12, t.imul16 = 15, t.div8 = 14, t.div16 = 23, t.idiv8 = 19,
  t.idiv16 = 27, t.imul_imm = 13;
  t.aaa = 4, t.daa = 4, t.aam = 17, t.aad = 19, t.cbw = 3, t.xlat = 5, t.sahf = 3;
  t.jmp_far = 12, t.jmp_m = 10, t.jmp_far_m = 17;
  t.call_far = 17, t.call_m = 10, t.call_far_m = 22;
  t.ret = 10, t.ret_imm = 10, t.retf = 18, t.retf_imm = 18;
  t.loop_taken = 11, t.loopz_taken = 11, t.loopnz_taken = 11, t.jcxz_taken = 9, t.jcxz_not = 5;
  t.int_n = 37, t.int3 = 33, t.into_taken = 35, t.iret = 22, t.intr = 37, t.exception = 37;
  t.in_imm = 12, t.in_dx = 13, t.out_imm = 10, t.out_dx = 11;
  t.movs = 7, t.cmps = 10, t.scas = 7, t.lods = 5, t.stos = 4, t.ins = 15, t.outs = 14;
  // Several of these repeat the 80286 figure, for instance rep_movs at 4 and rep_scas at 8. The
  // repetition takes effect only if the parent changes: these figures then stay as they are.
  t.rep_setup = 5, t.rep_movs = 4, t.rep_cmps = 9, t.rep_scas = 8, t.rep_lods = 5, t.rep_stos = 5,
  t.rep_ins = 6, t.rep_outs = 5;
  t.hlt = 5, t.leave = 4, t.enter = 10, t.bound = 10;
  t.mov_cr = 6;
  return t;
}

// A field left out here may come from two levels up: esc_r and esc_m are still the 80286's 9, as
// the 80386 builder does not set them either. Follow the whole chain before relying on a figure.
constexpr TimingTable Make80486() {
  TimingTable t = Make80386();
  t.alu_rr = 1, t.alu_rm = 2, t.alu_mr = 3, t.alu_ri = 1, t.alu_mi = 3, t.alu_acc = 1;
  t.cmp_mr = 2, t.cmp_mi = 2;
  t.test_rr = 1, t.test_mr = 2, t.test_ri = 1, t.test_mi = 2;
  t.mov_rr = 1, t.mov_rm = 1, t.mov_mr = 1, t.mov_ri = 1, t.mov_mi = 1, t.mov_acc_mem = 1,
  t.mov_mem_acc = 1;
  t.mov_sreg_r = 3, t.mov_sreg_m = 3, t.mov_r_sreg = 3, t.mov_m_sreg = 3;
  t.push_r = 1, t.push_m = 4, t.push_sreg = 3, t.push_imm = 1, t.pop_r = 1, t.pop_m = 6,
  t.pop_sreg = 3, t.pushf = 4, t.popf = 9;
  t.pusha = 11, t.popa = 9;
  t.xchg_acc = 3, t.xchg_rr = 3, t.xchg_mr = 5;
  t.incdec_r16 = 1, t.incdec_r8 = 1, t.incdec_m = 3, t.negnot_r = 1, t.negnot_m = 3;
  t.lea = 1, t.lds = 6;
  t.shift1_r = 3, t.shift1_m = 4, t.shiftn_r = 3, t.shiftn_m = 4;
  // With muldiv_mem at 0 a memory operand adds nothing, so mul16 costs 13 either way. The Pentium
  // table keeps that zero.
  t.mul8 = 13, t.mul16 = 13, t.imul8 = 13, t.imul16 = 13, t.div8 = 16, t.div16 = 24, t.idiv8 = 19,
  t.idiv16 = 27, t.muldiv_mem = 0, t.imul_imm = 13;
  t.aaa = 3, t.daa = 2, t.aam = 15, t.aad = 14, t.cbw = 3, t.cwd = 3, t.xlat = 4, t.lahf = 3,
  t.sahf = 2;
  t.jcc_taken = 3, t.jcc_not = 1, t.jmp_short = 3, t.jmp_near = 3, t.jmp_far = 17, t.jmp_r = 5,
  t.jmp_m = 5, t.jmp_far_m = 13;
  t.call_near = 3, t.call_far = 18, t.call_r = 5, t.call_m = 5, t.call_far_m = 17;
  t.ret = 5, t.ret_imm = 5, t.retf = 13, t.retf_imm = 14;
  t.loop_taken = 7, t.loop_not = 6, t.loopz_taken = 9, t.loopz_not = 6, t.loopnz_taken = 9,
  t.loopnz_not = 6;
  t.jcxz_taken = 8, t.jcxz_not = 5;
  t.int_n = 30, t.int3 = 26, t.into_taken = 28, t.into_not = 3, t.iret = 15, t.intr = 30,
  t.exception = 30;
  t.in_imm = 14, t.in_dx = 14, t.out_imm = 16, t.out_dx = 16;
  t.movs = 7, t.cmps = 8, t.scas = 6, t.lods = 5, t.stos = 5, t.ins = 17, t.outs = 17;
  t.rep_setup = 7, t.rep_movs = 3, t.rep_cmps = 7, t.rep_scas = 5, t.rep_lods = 4, t.rep_stos = 3,
  t.rep_ins = 8, t.rep_outs = 8;
  t.flag_op = 2, t.hlt = 4, t.wait = 1, t.nop = 1;
  t.enter = 14, t.leave = 5, t.bound = 7;
  t.smsw = 2, t.mov_cr = 4;
  return t;
}

// The end of the chain, three copies away from the 80286 root. loop_not at 6 and jcxz_taken at 8
// come from the 80486, while salc at 2 still comes from the 80286.
constexpr TimingTable MakePentium() {
  TimingTable t = Make80486();
  t.alu_mr = 3, t.alu_mi = 3;
  t.push_m = 2, t.pop_m = 3, t.pushf = 3, t.popf = 6;
  t.pusha = 5, t.popa = 5;
  t.incdec_m = 3;
  t.shift1_r = 1, t.shift1_m = 3, t.shiftn_r = 4, t.shiftn_m = 4;
  t.mul8 = 11, t.mul16 = 11, t.imul8 = 11, t.imul16 = 11, t.div8 = 17, t.div16 = 25, t.idiv8 = 22,
  t.idiv16 = 30, t.imul_imm = 10;
  t.aam = 18, t.aad = 10, t.cbw = 3, t.cwd = 2;
  t.jcc_taken = 1, t.jmp_short = 1, t.jmp_near = 1, t.jmp_far = 3, t.jmp_r = 2, t.jmp_m = 2;
  t.call_near = 1, t.call_far = 4, t.call_r = 2, t.call_m = 2;
  t.ret = 2, t.ret_imm = 3, t.retf = 4, t.retf_imm = 4;
  t.loop_taken = 5, t.loopz_taken = 7, t.loopnz_taken = 7;
  t.int_n = 16, t.int3 = 13, t.iret = 8, t.intr = 16, t.exception = 16;
  t.movs = 4, t.stos = 3, t.lods = 2, t.rep_setup = 6, t.rep_movs = 1, t.rep_stos = 1;
  t.cpuid = 14, t.rdtsc = 6;
  return t;
}

// As constexpr objects at namespace scope these are worked out by the compiler and live as long as
// the program. They therefore do not depend on start-up order, and a reference from TimingFor
// stays good. The two NEC objects differ by one clock in div16.
constexpr TimingTable k8086 = Make8086();
constexpr TimingTable k80186 = Make80186();
constexpr TimingTable kNecV20 = MakeNecV(false);
constexpr TimingTable kNecV30 = MakeNecV(true);
constexpr TimingTable k80286 = Make80286();
constexpr TimingTable k80386 = Make80386();
constexpr TimingTable k80486 = Make80486();
constexpr TimingTable kPentium = MakePentium();

}  // namespace

// The caller gets a shared constant table, not a copy. The family decides alone, except for the
// NEC parts, where the bus width counts as well.
const TimingTable& TimingFor(const ProcessorModel& model) {
  switch (model.family) {
    case CpuFamily::k8086:
      return k8086;
    case CpuFamily::k80186:
      return k80186;
    case CpuFamily::kNecV:
      // A width of exactly 8 selects the V20 table; whatever else the model says gets the V30 one.
      return model.bus_bits == 8 ? kNecV20 : kNecV30;
    case CpuFamily::k80286:
      return k80286;
    case CpuFamily::k80386:
      return k80386;
    case CpuFamily::k80486:
      return k80486;
    case CpuFamily::kPentium:
      return kPentium;
  }
  // Reached for a family value that has no case. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point out a family added later; until it gets a case, it
  // is timed as an 8086.
  return k8086;
}

}  // namespace vx::pc
