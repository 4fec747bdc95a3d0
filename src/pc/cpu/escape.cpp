// The coprocessor escapes D8h-DFh: handed to the floating-point unit when there is one, with
// the memory operand through the processor's bus; without one only the address is computed.
#include "pc/cpu/executor.h"
#include "pc/cpu/x87.h"

namespace vx::pc {

namespace {

constexpr std::uint32_t kCr0Em = 0x4;

// The operand as the unit reads and writes it: byte by byte through the bus interface.
class BusOperand final : public X87::Operand {
 public:
  BusOperand(Executor& executor, std::uint32_t base, std::uint16_t offset)
      : executor_(executor), base_(base), offset_(offset) {}
  std::uint8_t Read(unsigned at) override {
    return std::uint8_t(executor_.Load<std::uint8_t>(base_, std::uint16_t(offset_ + at)));
  }
  void Write(unsigned at, std::uint8_t value) override {
    executor_.Store<std::uint8_t>(base_, std::uint16_t(offset_ + at), value);
  }

 private:
  Executor& executor_;
  std::uint32_t base_;
  std::uint16_t offset_;
};

}  // namespace

void Executor::ExecuteEscape() {
  X87* const unit = c_.x87.get();
  const bool emulation = (s_.cr0 & kCr0Em) != 0 && model_.has_32bit;
  // With CR0.EM set the escape faults, unless a program's emulator is the unit.
  if (emulation && !(unit != nullptr && unit->model().emulated)) {
    Interrupt(7, StartIp());
    Clk(t_.exception);
    return;
  }
  if (unit == nullptr || (unit->model().emulated && !emulation)) {
    if (in_->mod != 3) {
      const Operand o = Rm();
      // The 8086 reads the operand for a coprocessor that may be listening.
      if (microcoded_) Load<std::uint16_t>(o.base, o.offset);
      Clk(t_.esc_m);
    } else {
      Clk(t_.esc_r);
    }
    return;
  }
  const unsigned escape = in_->opcode & 7;
  std::uint16_t ax = s_.ax();
  X87::Pointers pointers;
  pointers.instruction = (SegBase(kCs) + StartIp()) & kMask;
  unsigned clocks = 0;
  if (in_->mod != 3) {
    const Operand o = Rm();
    pointers.operand = (o.base + o.offset) & kMask;
    BusOperand operand(*this, o.base, o.offset);
    clocks = unit->Execute(escape, in_->mod, in_->reg, in_->rm, &operand, ax, pointers) + t_.esc_m;
  } else {
    clocks = unit->Execute(escape, 3, in_->reg, in_->rm, nullptr, ax, pointers) + t_.esc_r;
  }
  s_.set_ax(ax);
  Clk(clocks);
}

}  // namespace vx::pc
