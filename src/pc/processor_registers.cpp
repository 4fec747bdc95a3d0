/*
 * Creates the port registers that the processor's model calls for and claims their ports on the
 * bus; a model with neither kind attaches nothing and succeeds.
 */
#include "pc/processor_registers.h"

namespace vx::pc {

ProcessorRegisters::ProcessorRegisters(Cpu& cpu) {
  const ProcessorModel& model = cpu.model();
  if (model.cyrix.present) {
    CyrixRegisters::Shape shape;
    shape.ccr2 = model.cyrix.ccr2;
    shape.ccr3 = model.cyrix.ccr3;
    shape.dir0 = model.cyrix.dir0;
    shape.dir1 = model.cyrix.dir1;
    shape.cpuid_at_reset = model.cyrix.cpuid_at_reset;
    // The callback keeps a reference to the processor and runs whenever the registers switch
    // CPUID.
    cyrix_ = std::make_unique<CyrixRegisters>(shape, [&cpu](bool on) { cpu.SetCpuidEnabled(on); });
  }
  if (model.sl_signature != 0) sl_ = std::make_unique<SlRegisters>(model.sl_signature);
}

std::string ProcessorRegisters::Attach(PortBus& bus) {
  // A failure here returns before the SL ports are tried.
  if (cyrix_ && !cyrix_->Attach(bus)) return "the Cyrix configuration ports are taken";
  if (sl_ && !sl_->Attach(bus)) return "the SL power-management ports are taken";
  return "";
}

}  // namespace vx::pc
