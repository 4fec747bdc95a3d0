#include "pc/devices/i8253.h"

#include <algorithm>

namespace vx::pc {
namespace {

bool IsPeriodic(std::uint8_t mode) { return mode == 2 || mode == 3; }
bool IsOneShot(std::uint8_t mode) { return !IsPeriodic(mode); }

std::uint32_t Modulus(bool bcd) { return bcd ? 10000 : 65536; }

// A written count as a number of ticks; 0 is the largest count.
std::uint32_t LinearCount(std::uint16_t raw, bool bcd) {
  if (!bcd) return raw == 0 ? 65536 : raw;
  const std::uint32_t value =
      ((raw >> 12) & 15) * 1000u + ((raw >> 8) & 15) * 100u + ((raw >> 4) & 15) * 10u + (raw & 15);
  const std::uint32_t folded = value % 10000;
  return folded == 0 ? 10000 : folded;
}

std::uint16_t Encoded(std::uint32_t linear, bool bcd) {
  if (!bcd) return std::uint16_t(linear);
  const std::uint32_t value = linear % 10000;
  return std::uint16_t((value / 1000) << 12 | (value / 100 % 10) << 8 | (value / 10 % 10) << 4 |
                       value % 10);
}

}  // namespace

I8253::I8253(ClockRate rate, bool read_back) : rate_(rate), read_back_(read_back) {}

bool I8253::Attach(PortBus& bus, std::uint16_t base) {
  registration_.reset();
  base_ = base;
  registration_ = bus.Register({base, std::uint16_t(base + 3)}, *this);
  return registration_.has_value();
}

std::uint64_t I8253::TickOf(Cycles now) {
  // Time never runs backwards here, even if a caller's clock does.
  now_tick_ = std::max(now_tick_, rate_.ToPit(now).count);
  return now_tick_;
}

void I8253::Load(Channel& channel, std::uint64_t tick, std::uint32_t count) {
  channel.loaded = true;
  channel.value = count;
  channel.start = tick;
  channel.armed = true;
  // Triggered modes start on the gate's edge; the others count while the gate is high.
  channel.running = (channel.mode == 1 || channel.mode == 5) ? true : channel.gate;
}

void I8253::Advance(Channel& channel, std::uint64_t tick) {
  if (!channel.pending || channel.pending_tick > tick) return;
  channel.pending = false;
  channel.null_count = false;
  Load(channel, channel.pending_tick, channel.pending_count);
  if (channel.pending_low) {
    // Placed so that the square wave is at the start of its low half.
    channel.start = channel.pending_tick - (channel.pending_count + 1) / 2;
    channel.pending_low = false;
  }
}

void I8253::Freeze(Channel& channel, std::uint64_t tick) {
  if (!channel.running) return;
  if (IsOneShot(channel.mode)) {
    channel.armed = channel.armed && tick - channel.start < channel.value;
  }
  channel.value = ElementAt(channel, tick);
  channel.running = false;
}

bool I8253::OutAt(const Channel& channel, std::uint64_t tick) {
  if (!channel.running) return channel.mode == 0 ? !channel.armed : true;
  const std::uint64_t elapsed = tick - channel.start;
  const std::uint64_t n = channel.value;
  switch (channel.mode) {
    case 0:
    case 1:
      return !(channel.armed && elapsed < n);
    case 4:
    case 5:
      return !(channel.armed && elapsed == n);
    case 2:
      return elapsed % n != n - 1;
    default:  // 3: high for the larger half of an odd count
      return elapsed % n < (n + 1) / 2;
  }
}

std::uint32_t I8253::ElementAt(const Channel& channel, std::uint64_t tick) {
  const std::uint64_t modulus = Modulus(channel.bcd);
  if (!channel.running) return std::uint32_t(channel.value % modulus);
  const std::uint64_t elapsed = tick - channel.start;
  const std::uint64_t n = channel.value;
  switch (channel.mode) {
    case 2:
      return std::uint32_t((n - elapsed % n) % modulus);
    case 3: {
      // Counts down by two each tick; an odd count runs from N-1 in both halves.
      const std::uint64_t half = (n + 1) / 2;
      const std::uint64_t phase = elapsed % n;
      const std::uint64_t in_half = phase < half ? phase : phase - half;
      const std::uint64_t top = (n & 1) != 0 ? n - 1 : n;
      return std::uint32_t((top - 2 * in_half) % modulus);
    }
    default:
      return std::uint32_t((n % modulus + modulus - elapsed % modulus) % modulus);
  }
}

std::optional<std::uint64_t> I8253::NextChange(const Channel& channel, std::uint64_t tick) {
  std::optional<std::uint64_t> next;
  if (channel.running) {
    const std::uint64_t elapsed = tick - channel.start;
    const std::uint64_t n = channel.value;
    switch (channel.mode) {
      case 0:
      case 1:
        if (channel.armed && elapsed < n) next = channel.start + n;
        break;
      case 4:
      case 5:
        if (channel.armed && elapsed < n)
          next = channel.start + n;
        else if (channel.armed && elapsed == n)
          next = channel.start + n + 1;
        break;
      case 2:
        if (n > 1) {
          const std::uint64_t phase = elapsed % n;
          next = phase < n - 1 ? tick + (n - 1 - phase) : tick + 1;
        }
        break;
      default:
        if (n > 1) {
          const std::uint64_t half = (n + 1) / 2;
          const std::uint64_t phase = elapsed % n;
          next = phase < half ? tick + (half - phase) : tick + (n - phase);
        }
        break;
    }
  }
  if (channel.pending && channel.pending_tick > tick && (!next || channel.pending_tick < *next)) {
    next = channel.pending_tick;
  }
  return next;
}

void I8253::ReportUpTo(int index, std::uint64_t target) {
  Channel& channel = channels_[index];
  PitOutputObserver* observer = observers_[index];
  if (observer == nullptr || target <= channel.reported_tick) {
    Advance(channel, target);
    if (target > channel.reported_tick) {
      channel.reported_tick = target;
      channel.reported_out = OutAt(channel, target);
    }
    return;
  }
  std::uint64_t cursor = channel.reported_tick;
  for (;;) {
    Advance(channel, cursor);
    // A long stretch of a periodic output only matters for its last periods: skip whole
    // periods, which leave the output as it was.
    if (channel.running && IsPeriodic(channel.mode) && !channel.pending) {
      const std::uint64_t n = channel.value;
      if (target - cursor > 4 * n) cursor += ((target - cursor) / n - 2) * n;
    }
    const auto next = NextChange(channel, cursor);
    if (!next || *next > target) break;
    cursor = *next;
    Advance(channel, cursor);
    const bool out = OutAt(channel, cursor);
    if (out != channel.reported_out) {
      channel.reported_out = out;
      observer->OnOutputChanged(index, out, rate_.FromPit({cursor}));
    }
  }
  Advance(channel, target);
  channel.reported_tick = target;
}

void I8253::Report(int index, Cycles at) {
  Channel& channel = channels_[index];
  const bool out = OutAt(channel, now_tick_);
  if (out == channel.reported_out) return;
  channel.reported_out = out;
  if (observers_[index] != nullptr) observers_[index]->OnOutputChanged(index, out, at);
}

void I8253::CatchUp(Cycles now) {
  const std::uint64_t tick = TickOf(now);
  for (int i = 0; i < kChannels; ++i) ReportUpTo(i, tick);
}

Cycles I8253::NextEvent() const {
  std::optional<std::uint64_t> first;
  for (int i = 0; i < kChannels; ++i) {
    if (observers_[i] == nullptr) continue;
    const auto next = NextChange(channels_[i], channels_[i].reported_tick);
    if (next && (!first || *next < *first)) first = next;
  }
  return first ? rate_.FromPit({*first}) : kNever;
}

std::optional<I8253::RisingEdges> I8253::RisingEdgesAfter(int index, PitTicks after) const {
  if (index < 0 || index >= kChannels) return std::nullopt;
  // A copy follows the channel forward; a pending load changes it at most once, so a few
  // changes always reach a rise or show there is none.
  Channel channel = channels_[index];
  std::uint64_t cursor = after.count;
  Advance(channel, cursor);
  // Nothing before the tick the element started from: the programming then was another.
  if (channel.running && cursor < channel.start) cursor = channel.start;
  bool level = OutAt(channel, cursor);
  for (int step = 0; step < 6; ++step) {
    const auto next = NextChange(channel, cursor);
    if (!next) return std::nullopt;
    cursor = *next;
    Advance(channel, cursor);
    const bool out = OutAt(channel, cursor);
    if (out && !level) {
      const bool repeats = channel.running && IsPeriodic(channel.mode) && !channel.pending;
      return RisingEdges{{cursor}, repeats ? channel.value : 0};
    }
    level = out;
  }
  return std::nullopt;
}

void I8253::SetObserver(int channel, PitOutputObserver* observer) {
  if (channel < 0 || channel >= kChannels) return;
  Channel& state = channels_[channel];
  Advance(state, now_tick_);
  state.reported_tick = std::max(state.reported_tick, now_tick_);
  state.reported_out = OutAt(state, state.reported_tick);
  observers_[channel] = observer;
}

void I8253::SetGate(int index, bool level, Cycles now) {
  if (index < 0 || index >= kChannels) return;
  CatchUp(now);
  const std::uint64_t tick = now_tick_;
  Channel& channel = channels_[index];
  if (channel.gate == level) return;
  channel.gate = level;
  switch (channel.mode) {
    case 0:
    case 4:
      // The gate pauses and resumes the count.
      if (!level) {
        Freeze(channel, tick);
      } else if ((channel.loaded || channel.free_running) && !channel.running) {
        channel.running = true;
        channel.start = tick;
      }
      break;
    case 1:
    case 5:
      // A rising gate (re)starts the count on the next tick.
      if (level && channel.count != 0) {
        channel.pending = true;
        channel.pending_tick = tick + 1;
        channel.pending_count = channel.count;
        channel.pending_low = false;
      }
      break;
    default:
      // Low stops the counter with the output high; rising reloads on the next tick.
      if (!level) {
        Freeze(channel, tick);
        channel.pending = false;
      } else if (channel.count != 0) {
        channel.pending = true;
        channel.pending_tick = tick + 1;
        channel.pending_count = channel.count;
        channel.pending_low = false;
      }
      break;
  }
  Report(index, now);
}

bool I8253::Output(int channel, Cycles now) {
  if (channel < 0 || channel >= kChannels) return false;
  CatchUp(now);
  return OutAt(channels_[channel], now_tick_);
}

I8253::ChannelStatus I8253::Status(int index, Cycles now) {
  if (index < 0 || index >= kChannels) return {};
  CatchUp(now);
  const Channel& channel = channels_[index];
  ChannelStatus status;
  status.mode = channel.mode;
  status.access = channel.access;
  status.bcd = channel.bcd;
  status.counting = channel.running;
  status.period_ticks = channel.running && IsPeriodic(channel.mode) ? channel.value : channel.count;
  return status;
}

void I8253::CountWritten(int index, std::uint32_t count, std::uint64_t tick) {
  Channel& channel = channels_[index];
  channel.count = count;
  channel.null_count = true;
  channel.free_running = false;
  switch (channel.mode) {
    case 0:
    case 4:
      // Loaded on the next tick; mode 0 drops its output until the new terminal count.
      Freeze(channel, tick);
      channel.armed = channel.mode == 0;
      channel.pending = true;
      channel.pending_tick = tick + 1;
      channel.pending_count = count;
      channel.pending_low = false;
      break;
    case 1:
    case 5:
      break;  // waits for the gate
    default:
      if (channel.running) {
        // A new count takes effect when the current period ends, in mode 3 when the
        // current half ends.
        const std::uint64_t n = channel.value;
        const std::uint64_t phase = (tick - channel.start) % n;
        const std::uint64_t half = (n + 1) / 2;
        channel.pending = true;
        channel.pending_low = channel.mode == 3 && phase < half;
        channel.pending_tick = tick - phase + (channel.pending_low ? half : n);
        channel.pending_count = count;
      } else if (channel.gate) {
        channel.pending = true;
        channel.pending_tick = tick + 1;
        channel.pending_count = count;
        channel.pending_low = false;
      }
      break;
  }
}

std::uint8_t I8253::Read(int offset, Cycles now) {
  if (offset < 0 || offset >= kChannels) return 0xFF;
  CatchUp(now);
  Channel& channel = channels_[offset];
  if (channel.status_latched) {
    channel.status_latched = false;
    return channel.status;
  }
  const std::uint16_t value =
      channel.latched ? channel.latch : Encoded(ElementAt(channel, now_tick_), channel.bcd);
  bool high = false;
  bool done = true;
  switch (channel.access) {
    case 1:
      break;
    case 2:
      high = true;
      break;
    default:
      high = channel.read_high_next;
      channel.read_high_next = !channel.read_high_next;
      done = high;
      break;
  }
  if (done) channel.latched = false;
  return high ? std::uint8_t(value >> 8) : std::uint8_t(value);
}

void I8253::Write(int offset, std::uint8_t value, Cycles now) {
  if (offset < 0 || offset > 3) return;
  CatchUp(now);
  const std::uint64_t tick = now_tick_;
  if (offset == 3) {
    const int index = value >> 6;
    if (index == 3) {
      if (read_back_) ReadBack(value, tick);  // the 8253 ignores it
      return;
    }
    Channel& channel = channels_[index];
    const std::uint8_t access = (value >> 4) & 3;
    if (access == 0) {
      // Counter latch: the count freezes for reading until it is read in full.
      if (!channel.latched) {
        channel.latched = true;
        channel.latch = Encoded(ElementAt(channel, tick), channel.bcd);
      }
      return;
    }
    std::uint8_t mode = (value >> 1) & 7;
    if (mode > 5) mode -= 4;
    const std::uint32_t element = ElementAt(channel, tick);
    Freeze(channel, tick);
    channel.mode = mode;
    channel.access = access;
    channel.bcd = (value & 1) != 0;
    channel.write_high_next = false;
    channel.read_high_next = false;
    channel.latched = false;
    channel.status_latched = false;
    channel.null_count = true;
    channel.pending = false;
    channel.loaded = false;
    channel.count = 0;
    channel.running = false;
    channel.armed = mode == 0;  // mode 0 starts with its output low
    // A control word does not reset the counting element: in mode 4 it counts down on from
    // where it was while the gate is high, with the output high, until a count is written.
    channel.free_running = mode == 4;
    if (channel.free_running) {
      channel.value = element;
      channel.start = tick;
      channel.running = channel.gate;
    }
    Report(index, now);
    return;
  }
  Channel& channel = channels_[offset];
  std::uint16_t raw = 0;
  switch (channel.access) {
    case 1:
      raw = value;
      break;
    case 2:
      raw = std::uint16_t(value << 8);
      break;
    default:
      if (!channel.write_high_next) {
        channel.low_byte = value;
        channel.write_high_next = true;
        if (channel.mode == 0) Freeze(channel, tick);  // the first byte stops the count
        return;
      }
      channel.write_high_next = false;
      raw = std::uint16_t(channel.low_byte | value << 8);
      break;
  }
  CountWritten(offset, LinearCount(raw, channel.bcd), tick);
  Report(offset, now);
}

void I8253::ReadBack(std::uint8_t command, std::uint64_t tick) {
  // Bit 5 clear latches the counts, bit 4 clear the status bytes, of the channels in bits 1-3.
  for (int index = 0; index < kChannels; ++index) {
    if ((command >> (index + 1) & 1) == 0) continue;
    Channel& channel = channels_[index];
    if ((command & 0x20) == 0 && !channel.latched) {
      channel.latched = true;
      channel.latch = Encoded(ElementAt(channel, tick), channel.bcd);
    }
    if ((command & 0x10) == 0 && !channel.status_latched) {
      channel.status_latched = true;
      channel.status =
          std::uint8_t((OutAt(channel, tick) ? 0x80 : 0x00) | (channel.null_count ? 0x40 : 0x00) |
                       channel.access << 4 | channel.mode << 1 | (channel.bcd ? 1 : 0));
    }
  }
}

std::uint8_t I8253::In(std::uint16_t port, Cycles now) { return Read(port - base_, now); }

void I8253::Out(std::uint16_t port, std::uint8_t value, Cycles now) {
  Write(port - base_, value, now);
}

}  // namespace vx::pc
