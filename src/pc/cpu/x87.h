// The floating-point unit: its registers and the escape instructions D8h-DFh, executed as the
// unit's model does them. The processor hands it the decoded escape and a view of the memory
// operand; the unit tells how many clocks it took.
#pragma once

#include <array>
#include <cstdint>

#include "pc/cpu/coprocessor_catalogue.h"
#include "pc/cpu/x87_number.h"

namespace vx::pc {

class X87 {
 public:
  // The memory operand, byte by byte from its first byte.
  class Operand {
   public:
    virtual ~Operand() = default;
    virtual std::uint8_t Read(unsigned offset) = 0;
    virtual void Write(unsigned offset, std::uint8_t value) = 0;
  };

  // Where the instruction and its operand were, for FSTENV and FSAVE.
  struct Pointers {
    std::uint32_t instruction = 0;  // linear address
    std::uint32_t operand = 0;      // linear address
  };

  explicit X87(const FpuModel& model);
  const FpuModel& model() const { return model_; }

  // Escape `escape` (0-7 for D8h-DFh) with its ModR/M fields; `operand` is null for the
  // register forms. `ax` receives FNSTSW AX. Returns the unit's clocks.
  unsigned Execute(unsigned escape, unsigned mod, unsigned reg, unsigned rm, Operand* operand,
                   std::uint16_t& ax, Pointers pointers);

  std::uint16_t control() const { return control_; }
  std::uint16_t status() const;

 private:
  enum Tag : std::uint8_t { kValid = 0, kZeroTag = 1, kSpecial = 2, kEmpty = 3 };

  void Initialize();
  x87::Rounding RoundingNow() const;
  bool Projective() const;
  // The register ST(i), or the indefinite after a stack underflow.
  x87::Real Get(unsigned i);
  void Set(unsigned i, const x87::Real& value);
  void Push(const x87::Real& value);
  void Pop();
  void Raise(std::uint16_t flags);
  void SetCompare(int order);
  std::uint16_t TagWord() const;
  void SetTagWord(std::uint16_t tags);

  // Instruction groups.
  x87::Result Arithmetic(unsigned op, const x87::Real& left, const x87::Real& right);
  void ArithmeticMemory(unsigned op, const x87::Result& loaded);
  unsigned RegisterForms(unsigned escape, unsigned reg, unsigned rm, std::uint16_t& ax);
  unsigned ConstantsAndFunctions(unsigned reg, unsigned rm);
  unsigned MemoryForms(unsigned escape, unsigned reg, Operand& operand);
  void StoreEnvironment(Operand& operand);
  void LoadEnvironment(Operand& operand);
  x87::Real F2xm1(const x87::Real& value);

  FpuModel model_;
  std::array<x87::Real, 8> registers_{};
  std::array<std::uint8_t, 8> tags_{};
  unsigned top_ = 0;
  std::uint16_t control_ = 0;
  std::uint16_t status_ = 0;  // TOP is kept apart in top_
  Pointers last_{};
  std::uint16_t last_opcode_ = 0;
};

}  // namespace vx::pc
