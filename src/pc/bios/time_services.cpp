/*
 * Keeps the BIOS data area's tick count and answers INT 1Ah from it. PowerOn must come first,
 * since it seeds the count and stores the date. Tick then advances the count, and Call reads or
 * sets it. The clock's time is worked out from that same count, so setting the ticks also moves
 * the clock.
 */
#include "pc/bios/time_services.h"

namespace vx::pc {
namespace {

// Holds for 0 to 99, one decimal digit per nibble: 59 becomes 5 << 4 | 9 = 59h.
std::uint8_t Bcd(unsigned value) { return std::uint8_t((value / 10) << 4 | (value % 10)); }

}  // namespace

TimeServices::TimeServices(BiosContext& context) : context_(context) {}

void TimeServices::PowerOn(const PowerOnTime& time) {
  // The product needs 64 bits: 3600 seconds times kPitHz is already above 32 bits, and gives 65543
  // ticks.
  const std::uint64_t ticks = std::uint64_t(time.seconds_since_midnight % 86400) * kPitHz / 65536;
  context_.SetTicks(std::uint32_t(ticks));
  boot_date_ = time;
}

void TimeServices::Tick() {
  std::uint32_t ticks = context_.Ticks();
  if (++ticks >= bda::kTicksPerDay) {
    ticks = 0;
    context_.SetByte(bda::kMidnight, 1);
  }
  context_.SetTicks(ticks);
  // Diskette motors stop when their time-out count runs out.
  if (const std::uint8_t timeout = context_.Byte(bda::kMotorTimeout); timeout > 0) {
    context_.SetByte(bda::kMotorTimeout, std::uint8_t(timeout - 1));
    // The step from 1 to 0 clears the low four bits once; a count already at 0 leaves the status
    // alone.
    if (timeout == 1) {
      context_.SetByte(bda::kMotorStatus, context_.Byte(bda::kMotorStatus) & 0xF0);
    }
  }
}

void TimeServices::Call(CpuState& r, ServiceFlags& flags) {
  const std::uint8_t ah = HighByte(r.ax());
  const std::uint32_t ticks = context_.Ticks();
  switch (ah) {
    case 0x00:  // tick count in CX:DX, AL = midnight passed (and cleared)
      r.set_cx(std::uint16_t(ticks >> 16));
      r.set_dx(std::uint16_t(ticks));
      r.set_ax(WithLow(r.ax(), context_.Byte(bda::kMidnight)));
      context_.SetByte(bda::kMidnight, 0);
      return;
    case 0x01:  // set the tick count
      context_.SetTicks(std::uint32_t(r.cx()) << 16 | r.dx());
      context_.SetByte(bda::kMidnight, 0);
      return;
    case 0x02: {  // real-time clock time, in BCD, from the tick count
      if (!context_.at_class()) break;
      // 100000 ticks are 5492 whole seconds, or 01:31:32, returned as CX=0131h and DX=3200h.
      const std::uint64_t seconds = std::uint64_t(ticks) * 65536 / kPitHz;
      r.set_cx(std::uint16_t(Bcd(unsigned(seconds / 3600 % 24)) << 8 |
                             Bcd(unsigned(seconds / 60 % 60))));
      r.set_dx(std::uint16_t(Bcd(unsigned(seconds % 60)) << 8));
      flags.carry = false;
      return;
    }
    case 0x04:  // real-time clock date, in BCD
      if (!context_.at_class()) break;
      r.set_cx(std::uint16_t(Bcd(boot_date_.year / 100) << 8 | Bcd(boot_date_.year % 100)));
      r.set_dx(std::uint16_t(Bcd(boot_date_.month) << 8 | Bcd(boot_date_.day)));
      flags.carry = false;
      return;
    default:
      break;
  }
  context_.Unknown(0x1A, r);
}

}  // namespace vx::pc
