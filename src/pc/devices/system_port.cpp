#include "pc/devices/system_port.h"

namespace vx::pc {

SystemControlPort::SystemControlPort(I8253& timer) : timer_(timer) {
  // The port powers up as zero: timer 2's gate is low.
  timer_.SetGate(2, false, Cycles{0});
}

bool SystemControlPort::Attach(PortBus& bus) {
  registration_.reset();
  registration_ = bus.Register({kPort, kPort}, *this);
  return registration_.has_value();
}

std::uint8_t SystemControlPort::Read(Cycles now) {
  const std::uint8_t out = timer_.Output(2, now) ? 0x20 : 0x00;
  if (refresh_ == nullptr) return std::uint8_t((written_ & 0xDF) | out);
  const auto refresh = std::uint8_t((refresh_->RefreshCycles(now) & 1) << 4);
  return std::uint8_t((written_ & 0x0F) | refresh | out);
}

void SystemControlPort::Write(std::uint8_t value, Cycles now) {
  written_ = value;
  timer_.SetGate(2, (value & 0x01) != 0, now);
}

SpeakerState SystemControlPort::Speaker(Cycles now) {
  SpeakerState state;
  if ((written_ & 0x03) != 0x03) return state;
  const auto status = timer_.Status(2, now);
  // Only a running square wave or rate generator makes a tone; anything else is a click.
  if (!status.counting || (status.mode != 2 && status.mode != 3) || status.period_ticks < 2) {
    return state;
  }
  state.sounding = true;
  state.period_ticks = status.period_ticks;
  state.frequency_hz = std::uint32_t((kPitHz + status.period_ticks / 2) / status.period_ticks);
  return state;
}

std::uint8_t SystemControlPort::In(std::uint16_t, Cycles now) { return Read(now); }

void SystemControlPort::Out(std::uint16_t, std::uint8_t value, Cycles now) { Write(value, now); }

}  // namespace vx::pc
