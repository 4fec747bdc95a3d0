/*
 * Turns eight request lines into one INTR level and a vector for the CPU. Requests collect in
 * irr_, Acknowledge moves the winner to isr_, and an end-of-interrupt command written to the
 * command port clears it there. Raise, Lower, Acknowledge and Write finish a state change with
 * Update, which recomputes intr_ and tells the observer only when the level differs.
 */
#include "pc/devices/i8259.h"

namespace vx::pc {

I8259::I8259() = default;

bool I8259::Attach(PortBus& bus, std::uint16_t base) {
  // The old registration is dropped before the new one is requested, so a refused request leaves
  // the chip unattached.
  registration_.reset();
  base_ = base;
  registration_ = bus.Register({base, std::uint16_t(base + 1)}, *this);
  return registration_.has_value();
}

void I8259::SetObserver(InterruptOutputObserver* observer) { observer_ = observer; }

int I8259::Priority(int irq) const { return (irq - lowest_priority_ - 1) & 7; }

std::optional<int> I8259::HighestRequest() const {
  const std::uint8_t requests = irr_ & ~imr_;
  std::optional<int> best;
  for (int irq = 0; irq < 8; ++irq) {
    if ((requests >> irq & 1) != 0 && (!best || Priority(irq) < Priority(*best))) best = irq;
  }
  return best;
}

std::optional<int> I8259::HighestInService() const {
  std::optional<int> best;
  for (int irq = 0; irq < 8; ++irq) {
    if ((isr_ >> irq & 1) != 0 && (!best || Priority(irq) < Priority(*best))) best = irq;
  }
  return best;
}

void I8259::Update() {
  const auto request = HighestRequest();
  const auto service = HighestInService();
  // The comparison is strict, so a line in service holds back itself and all lower ranks until its
  // in-service bit is cleared.
  const bool intr = request && (!service || Priority(*request) < Priority(*service));
  if (intr == intr_) return;
  intr_ = intr;
  if (observer_ != nullptr) observer_->OnIntrChanged(intr);
}

void I8259::Raise(int irq) {
  if (irq < 0 || irq > 7) return;
  const auto bit = std::uint8_t(1 << irq);
  // In edge mode a line that is already high adds no request; it must pass through Lower first.
  if (level_triggered_ || (lines_ & bit) == 0) irr_ |= bit;
  lines_ |= bit;
  Update();
}

void I8259::Lower(int irq) {
  if (irq < 0 || irq > 7) return;
  const auto bit = std::uint8_t(1 << irq);
  lines_ &= std::uint8_t(~bit);
  // An edge-triggered request stays latched until acknowledged.
  if (level_triggered_) irr_ &= std::uint8_t(~bit);
  Update();
}

std::uint8_t I8259::Acknowledge() {
  const auto request = HighestRequest();
  // A request withdrawn or masked before the acknowledge ends here, with no in-service bit set, so
  // the handler has nothing to end.
  if (!intr_ || !request) return std::uint8_t(vector_base_ | 7);
  const auto bit = std::uint8_t(1 << *request);
  irr_ &= std::uint8_t(~bit);
  // A level-triggered line still held high requests again at once, though its in-service bit keeps
  // INTR from rising for it until cleared.
  if (level_triggered_ && (lines_ & bit) != 0) irr_ |= bit;
  if (auto_eoi_) {
    if (rotate_on_auto_eoi_) lowest_priority_ = *request;
  } else {
    isr_ |= bit;
  }
  Update();
  return std::uint8_t(vector_base_ | *request);
}

std::uint8_t I8259::Read(int offset) {
  if (offset == 1) return imr_;
  if (offset != 0) return 0xFF;
  if (poll_) {
    // A poll read acknowledges like an interrupt cycle.
    poll_ = false;
    const auto request = HighestRequest();
    if (!intr_ || !request) return 0x00;
    Acknowledge();
    return std::uint8_t(0x80 | *request);
  }
  return read_isr_ ? isr_ : irr_;
}

void I8259::Write(int offset, std::uint8_t value) {
  if (offset == 0) {
    if ((value & 0x10) != 0) {
      // ICW1 starts the initialisation sequence.
      level_triggered_ = (value & 0x08) != 0;
      single_ = (value & 0x02) != 0;
      icw4_needed_ = (value & 0x01) != 0;
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      lowest_priority_ = 7;
      read_isr_ = false;
      poll_ = false;
      auto_eoi_ = false;
      rotate_on_auto_eoi_ = false;
      next_icw_ = 2;
    } else if ((value & 0x08) != 0) {
      // OCW3.
      poll_ = (value & 0x04) != 0;
      if ((value & 0x02) != 0) read_isr_ = (value & 0x01) != 0;
    } else {
      // OCW2.
      const int level = value & 7;
      const auto clear = [this](int irq) { isr_ &= std::uint8_t(~(1 << irq)); };
      // The top three bits select the command: 0x20 gives 1, and 0x63 gives 3 with level 3.
      switch (value >> 5) {
        case 1:  // non-specific EOI
          if (auto service = HighestInService()) clear(*service);
          break;
        case 3:  // specific EOI
          clear(level);
          break;
        case 5:  // rotate on non-specific EOI
          if (auto service = HighestInService()) {
            clear(*service);
            lowest_priority_ = *service;
          }
          break;
        case 7:  // rotate on specific EOI
          clear(level);
          lowest_priority_ = level;
          break;
        case 6:  // set priority
          lowest_priority_ = level;
          break;
        case 4:
          rotate_on_auto_eoi_ = true;
          break;
        case 0:
          rotate_on_auto_eoi_ = false;
          break;
        default:
          break;
      }
    }
    Update();
    return;
  }
  if (offset != 1) return;
  switch (next_icw_) {
    case 2:
      // The low three bits are dropped because Acknowledge puts the line number there.
      vector_base_ = value & 0xF8;
      // A single chip skips ICW3, and ICW4 is expected only if ICW1 asked for it. At 0, writes
      // here go to the mask again.
      next_icw_ = single_ ? (icw4_needed_ ? 4 : 0) : 3;
      break;
    case 3:  // cascade wiring: not modelled
      next_icw_ = icw4_needed_ ? 4 : 0;
      break;
    case 4:
      auto_eoi_ = (value & 0x02) != 0;
      next_icw_ = 0;
      break;
    default:
      imr_ = value;
      break;
  }
  Update();
}

std::uint8_t I8259::In(std::uint16_t port, Cycles) { return Read(port - base_); }

void I8259::Out(std::uint16_t port, std::uint8_t value, Cycles) { Write(port - base_, value); }

}  // namespace vx::pc
