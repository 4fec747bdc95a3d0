// Goals: a port access through the bus costs a few nanoseconds; a second of the 18.2 Hz system
// tick, driven event by event as the machine does, takes microseconds; status polling (the
// retrace loops of the video detection) stays cheap.
#include <benchmark/benchmark.h>

#include "pc/devices/adapter_catalogue.h"
#include "pc/devices/i8253.h"
#include "pc/devices/i8259.h"
#include "pc/devices/port_bus.h"
#include "pc/devices/video_adapter.h"

namespace vx::pc {
namespace {

// The clock the timer and the video adapter are built with; as a cycle count it is also one
// emulated second.
constexpr ClockRate kRate{4772728};

void BM_PortBusUnmappedRead(benchmark::State& state) {
  PortBus bus;
  // The 16-bit counter wraps from 65535 to 0, so the reads sweep the whole port range of a bus
  // with nothing attached.
  std::uint16_t port = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bus.In8(port++, Cycles{0}));
}
BENCHMARK(BM_PortBusUnmappedRead);

void BM_PicMaskRoundTrip(benchmark::State& state) {
  PortBus bus;
  I8259 pic;
  if (!pic.Attach(bus)) state.SkipWithError("attach");
  std::uint8_t value = 0;
  for (auto _ : state) {
    // Port 21h is the controller's mask register; the value written is read back, and it wraps
    // after 255.
    bus.Out8(0x21, value++, Cycles{0});
    benchmark::DoNotOptimize(bus.In8(0x21, Cycles{0}));
  }
}
BENCHMARK(BM_PicMaskRoundTrip);

class ToPic : public PitOutputObserver {
 public:
  explicit ToPic(I8259& pic) : pic_(pic) {}
  void OnOutputChanged(int, bool level, Cycles) override {
    if (level) {
      pic_.Raise(0);
      pic_.Acknowledge();
      pic_.Write(0, 0x20);
    } else {
      pic_.Lower(0);
    }
  }

 private:
  I8259& pic_;
};

void BM_SystemTickSecond(benchmark::State& state) {
  for (auto _ : state) {
    I8253 pit(kRate);
    I8259 pic;
    pic.Write(1, 0x00);
    ToPic wiring(pic);
    pit.SetObserver(0, &wiring);
    // 34h selects channel 0, low byte then high byte, mode 2. The two zero bytes that follow mean
    // a count of 65536, the slowest rate.
    pit.Write(3, 0x34, Cycles{0});
    pit.Write(0, 0, Cycles{0});
    pit.Write(0, 0, Cycles{0});
    const Cycles end{kRate.cpu_hz()};
    // Time jumps from one timer event to the next, and the next event is asked for again after
    // each catch-up.
    for (Cycles next = pit.NextEvent(); next <= end; next = pit.NextEvent()) pit.CatchUp(next);
    benchmark::DoNotOptimize(pic.irr());
  }
}
BENCHMARK(BM_SystemTickSecond);

void BM_TimerLatchAndRead(benchmark::State& state) {
  PortBus bus;
  I8253 pit(kRate);
  if (!pit.Attach(bus)) state.SkipWithError("attach");
  bus.Out8(0x43, 0x34, Cycles{0});
  bus.Out8(0x40, 0, Cycles{0});
  bus.Out8(0x40, 0, Cycles{0});
  Cycles now{0};
  for (auto _ : state) {
    now += Cycles{40};
    // Latches channel 0. Both halves of the count must then be read, low byte first, or the next
    // pass would start on the wrong half.
    bus.Out8(0x43, 0x00, now);
    benchmark::DoNotOptimize(bus.In8(0x40, now));
    benchmark::DoNotOptimize(bus.In8(0x40, now));
  }
}
BENCHMARK(BM_TimerLatchAndRead);

void BM_RetraceStatusPoll(benchmark::State& state) {
  const AdapterKind kinds[] = {AdapterKind::kHercules};
  AdapterSet set = BuildAdapters(kinds, 0, kRate);
  PortBus bus;
  if (!set.ok() || !AttachAdapters(set.adapters, bus).empty()) state.SkipWithError("attach");
  Cycles now{0};
  for (auto _ : state) {
    // Time moves on by 20 cycles per poll, so the reads fall at different points of the display's
    // timing.
    now += Cycles{20};
    benchmark::DoNotOptimize(bus.In8(0x3BA, now));
  }
}
BENCHMARK(BM_RetraceStatusPoll);

}  // namespace
}  // namespace vx::pc
