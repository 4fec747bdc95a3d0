// Clock counts per instruction form, one table per processor family, from the manufacturers'
// published figures. Memory forms add the effective-address clocks on 8086-class parts (the
// decoder works them out with the operand, Instruction::ea_clocks); bus
// penalties (8-bit bus, odd word addresses, wait states) are charged by the bus interface.
#pragma once

#include <cstdint>

#include "pc/cpu/processor_catalogue.h"

namespace vx::pc {

struct TimingTable {
  // ALU group (ADD OR ADC SBB AND SUB XOR): reg,reg; reg,mem; mem,reg; reg,imm; mem,imm; acc,imm
  std::uint16_t alu_rr, alu_rm, alu_mr, alu_ri, alu_mi, alu_acc;
  std::uint16_t cmp_mr, cmp_mi;  // CMP leaves memory alone
  std::uint16_t test_rr, test_mr, test_ri, test_mi;
  std::uint16_t mov_rr, mov_rm, mov_mr, mov_ri, mov_mi, mov_acc_mem, mov_mem_acc;
  std::uint16_t mov_sreg_r, mov_sreg_m, mov_r_sreg, mov_m_sreg;
  std::uint16_t push_r, push_m, push_sreg, push_imm, pop_r, pop_m, pop_sreg, pushf, popf;
  std::uint16_t pusha, popa;
  std::uint16_t xchg_acc, xchg_rr, xchg_mr;
  std::uint16_t incdec_r16, incdec_r8, incdec_m, negnot_r, negnot_m;
  std::uint16_t lea, lds;
  std::uint16_t shift1_r, shift1_m, shiftn_r, shiftn_m, shift_per_bit;
  std::uint16_t mul8, mul16, imul8, imul16, div8, div16, idiv8, idiv16, muldiv_mem, imul_imm;
  std::uint16_t div_overflow;  // a division that fails its first test stops there (0: no such exit)
  std::uint16_t aaa, daa, aam, aad, cbw, cwd, salc, xlat, lahf, sahf;
  std::uint16_t jcc_taken, jcc_not, jmp_short, jmp_near, jmp_far, jmp_r, jmp_m, jmp_far_m;
  std::uint16_t call_near, call_far, call_r, call_m, call_far_m;
  std::uint16_t ret, ret_imm, retf, retf_imm;
  std::uint16_t loop_taken, loop_not, loopz_taken, loopz_not, loopnz_taken, loopnz_not;
  std::uint16_t jcxz_taken, jcxz_not;
  std::uint16_t int_n, int3, into_taken, into_not, iret, intr, exception;
  std::uint16_t in_imm, in_dx, out_imm, out_dx;
  std::uint16_t movs, cmps, scas, lods, stos, ins, outs;
  std::uint16_t rep_setup, rep_movs, rep_cmps, rep_scas, rep_lods, rep_stos, rep_ins, rep_outs;
  std::uint16_t flag_op, hlt, wait, esc_r, esc_m, nop, prefix;
  std::uint16_t enter, leave, bound;
  std::uint16_t smsw, mov_cr, cpuid, rdtsc;
  bool ea_clocks;              // add the 8086 effective-address clocks
  bool data_dependent_muldiv;  // 8086-class MUL/DIV vary with the operands
};

const TimingTable& TimingFor(const ProcessorModel& model);

}  // namespace vx::pc
