#include "pc/devices/i8253.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pc/devices/i8259.h"
#include "pc/devices/port_bus.h"

namespace vx::pc {
namespace {

// Four CPU cycles per timer tick, so that a tick number maps to one exact cycle.
constexpr ClockRate kExactRate{4 * kPitHz};

struct Change {
  bool level;
  Cycles at;
};

class Recorder : public PitOutputObserver {
 public:
  void OnOutputChanged(int channel, bool level, Cycles at) override {
    last_channel = channel;
    changes.push_back({level, at});
  }
  std::vector<Cycles> Rising() const {
    std::vector<Cycles> rising;
    for (const Change& change : changes) {
      if (change.level) rising.push_back(change.at);
    }
    return rising;
  }
  std::vector<Change> changes;
  int last_channel = -1;
};

class I8253Test : public ::testing::Test {
 protected:
  Cycles Tick(std::uint64_t tick) const { return rate.FromPit({tick}); }
  // Control word, then the count bytes, all at `tick`.
  void Program(int channel, std::uint8_t control, std::vector<std::uint8_t> count,
               std::uint64_t tick = 0) {
    pit.Write(3, std::uint8_t(channel << 6 | control), Tick(tick));
    for (std::uint8_t byte : count) pit.Write(channel, byte, Tick(tick));
  }
  std::string Outputs(int channel, std::uint64_t first, std::uint64_t last) {
    std::string text;
    for (std::uint64_t tick = first; tick <= last; ++tick) {
      text += pit.Output(channel, Tick(tick)) ? 'H' : 'L';
    }
    return text;
  }
  std::uint16_t ReadCount(int channel, std::uint64_t tick) {
    const std::uint8_t low = pit.Read(channel, Tick(tick));
    const std::uint8_t high = pit.Read(channel, Tick(tick));
    return std::uint16_t(low | high << 8);
  }

  ClockRate rate = kExactRate;
  I8253 pit{kExactRate};
};

struct ReadCase {
  const char* name;
  std::uint8_t control;  // channel 0
  std::vector<std::uint8_t> count;
  std::uint64_t read_tick;
  std::vector<std::uint8_t> expected;  // successive reads at read_tick
};

TEST_F(I8253Test, CountsReadBackInTheProgrammedOrder) {
  // Counts load on the tick after the write (tick 1 here).
  const ReadCase cases[] = {
      {"mode 2 low-high", 0x34, {0xE8, 0x03}, 101, {0x84, 0x03}},
      {"mode 2 full period reloads", 0x34, {0xE8, 0x03}, 1001, {0xE8, 0x03}},
      {"mode 2 low byte only", 0x14, {200}, 51, {150, 150}},
      {"mode 2 high byte only", 0x24, {0x02}, 257, {0x01, 0x01}},
      {"mode 0 low-high", 0x30, {0xE8, 0x03}, 101, {0x84, 0x03}},
      {"mode 3 even counts by two", 0x36, {0xE8, 0x03}, 101, {0x20, 0x03}},
      {"mode 3 odd count high half", 0x36, {5, 0}, 3, {0, 0}},
      {"mode 3 odd count low half", 0x36, {5, 0}, 4, {4, 0}},
      {"mode 2 BCD", 0x35, {0x00, 0x10}, 101, {0x00, 0x09}},
      {"count 0 is 65536", 0x34, {0, 0}, 2, {0xFF, 0xFF}},
  };
  for (const ReadCase& test : cases) {
    SCOPED_TRACE(test.name);
    I8253 timer(kExactRate);
    timer.Write(3, test.control, Tick(0));
    for (std::uint8_t byte : test.count) timer.Write(0, byte, Tick(0));
    std::vector<std::uint8_t> read;
    for (std::size_t i = 0; i < test.expected.size(); ++i) {
      read.push_back(timer.Read(0, Tick(test.read_tick)));
    }
    EXPECT_EQ(read, test.expected);
  }
}

TEST_F(I8253Test, LatchFreezesTheCountUntilReadInFull) {
  Program(0, 0x34, {0xE8, 0x03});
  pit.Write(3, 0x00, Tick(101));            // latch: 900
  EXPECT_EQ(pit.Read(0, Tick(500)), 0x84);  // low byte, long after the latch
  pit.Write(3, 0x00, Tick(600));            // a second latch before the high byte: ignored
  EXPECT_EQ(pit.Read(0, Tick(650)), 0x03);
  EXPECT_EQ(ReadCount(0, 700), 1000 - 699);  // the latch is gone: live count again
}

TEST_F(I8253Test, LatchCommandsAddressTheirOwnChannel) {
  Program(1, 0x74, {100, 0});    // channel 1, mode 2
  Program(2, 0xB4, {200, 0});    // channel 2, mode 2
  pit.Write(3, 0x80, Tick(11));  // latch channel 2 only
  EXPECT_EQ(ReadCount(1, 31), 100 - 30);
  EXPECT_EQ(ReadCount(2, 31), 200 - 10);
}

TEST_F(I8253Test, OutputWaveformsPerMode) {
  struct Case {
    const char* name;
    std::uint8_t control;
    std::uint8_t count;
    const char* ticks_0_to_11;
  };
  const Case cases[] = {
      // Mode 0: low from the control word until the terminal count, N ticks after loading.
      {"mode 0", 0x30, 5, "LLLLLLHHHHHH"},
      // Mode 2: low for one tick when the count reaches 1, then reload.
      {"mode 2", 0x34, 4, "HHHHLHHHLHHH"},
      // Mode 3: even count, equal halves.
      {"mode 3 even", 0x36, 4, "HHHLLHHLLHHL"},
      // Mode 3: odd count, high one tick longer than low.
      {"mode 3 odd", 0x36, 5, "HHHHLLHHHLLH"},
      // Mode 4: one low tick at the terminal count, once.
      {"mode 4", 0x38, 3, "HHHHLHHHHHHH"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    I8253 timer(kExactRate);
    timer.Write(3, test.control, Tick(0));
    timer.Write(0, test.count, Tick(0));
    timer.Write(0, 0, Tick(0));
    std::string text;
    for (std::uint64_t tick = 0; tick < 12; ++tick) {
      text += timer.Output(0, Tick(tick)) ? 'H' : 'L';
    }
    EXPECT_EQ(text, test.ticks_0_to_11);
  }
}

TEST_F(I8253Test, ModeZeroCounterWrapsAfterTerminalCount) {
  Program(0, 0x30, {10, 0});
  EXPECT_EQ(ReadCount(0, 11), 0);
  EXPECT_EQ(ReadCount(0, 12), 0xFFFF);
  EXPECT_TRUE(pit.Output(0, Tick(12)));
}

TEST_F(I8253Test, NewCountInModeTwoWaitsForTheReload) {
  Program(0, 0x34, {10, 0});
  pit.Write(0, 4, Tick(5));
  pit.Write(0, 0, Tick(5));
  // The running period of 10 ends at tick 11; then periods of 4.
  EXPECT_EQ(Outputs(0, 9, 16), "HLHHHLHH");
}

TEST_F(I8253Test, NewCountInModeThreeWaitsForTheEndOfTheHalf) {
  struct Case {
    const char* name;
    std::uint64_t write_tick;
    const char* ticks_0_to_15;
  };
  // A count of 10 loads at tick 1: high at ticks 1-5, low at 6-10, high again from 11.
  const Case cases[] = {
      // Written in the high half: the new count starts at tick 6, with its low half.
      {"high half", 3, "HHHHHHLLHHLLHHLL"},
      // Written in the low half: the new count starts at tick 11, with its high half.
      {"low half", 7, "HHHHHHLLLLLHHLLH"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    I8253 timer(kExactRate);
    timer.Write(3, 0x36, Tick(0));
    timer.Write(0, 10, Tick(0));
    timer.Write(0, 0, Tick(0));
    std::string text;
    for (std::uint64_t tick = 0; tick < 16; ++tick) {
      if (tick == test.write_tick) {
        timer.Write(0, 4, Tick(tick));
        timer.Write(0, 0, Tick(tick));
      }
      text += timer.Output(0, Tick(tick)) ? 'H' : 'L';
    }
    EXPECT_EQ(text, test.ticks_0_to_15);
  }
}

TEST_F(I8253Test, ModeThreeHalfReloadReachesTheObserverAtTheRightCycles) {
  Recorder recorder;
  pit.SetObserver(0, &recorder);
  Program(0, 0x36, {10, 0});
  pit.Write(0, 4, Tick(3));
  pit.Write(0, 0, Tick(3));
  pit.CatchUp(Tick(15));
  std::vector<std::pair<bool, Cycles>> seen;
  for (const Change& change : recorder.changes) seen.emplace_back(change.level, change.at);
  const std::vector<std::pair<bool, Cycles>> expected = {
      {false, Tick(6)}, {true, Tick(8)}, {false, Tick(10)}, {true, Tick(12)}, {false, Tick(14)}};
  EXPECT_EQ(seen, expected);
}

TEST_F(I8253Test, GateStopsAndRestartsChannelTwo) {
  pit.SetGate(2, false, Tick(0));
  Program(2, 0x36, {4, 0});
  EXPECT_EQ(Outputs(2, 0, 9), "HHHHHHHHHH");  // gated off: output high, not counting
  EXPECT_FALSE(pit.Status(2, Tick(9)).counting);
  pit.SetGate(2, true, Tick(10));
  EXPECT_EQ(Outputs(2, 10, 14), "HHHLL");  // reloaded on the tick after the gate rose
  pit.SetGate(2, false, Tick(14));
  EXPECT_TRUE(pit.Output(2, Tick(14)));  // low gate forces the output high at once
  EXPECT_EQ(Outputs(2, 15, 20), "HHHHHH");
}

TEST_F(I8253Test, GatePausesModeZero) {
  Program(2, 0xB0, {6, 0});  // channel 2, mode 0, loaded at tick 1
  pit.SetGate(2, false, Tick(3));
  EXPECT_EQ(ReadCount(2, 50), 4);
  pit.SetGate(2, true, Tick(50));
  EXPECT_EQ(Outputs(2, 50, 55), "LLLLHH");
}

// Polling a count by rewriting the mode 4 control word before each read (as the time-stamp
// measurement does) sees the element go on counting, gated, with the output high.
TEST_F(I8253Test, ModeFourControlWordLeavesTheElementCounting) {
  pit.SetGate(2, false, Tick(0));
  Program(2, 0xB4, {0, 0});  // mode 2 from 65536
  pit.SetGate(2, true, Tick(10));
  EXPECT_EQ(ReadCount(2, 20), 65536 - 9);
  pit.SetGate(2, false, Tick(20));
  Program(2, 0xB8, {}, 30);
  EXPECT_EQ(ReadCount(2, 40), 65536 - 9);  // gated off: held
  pit.SetGate(2, true, Tick(40));
  Program(2, 0xB8, {}, 45);
  EXPECT_EQ(ReadCount(2, 45), 65536 - 14);
  EXPECT_EQ(ReadCount(2, 65536 + 45), 65536 - 14);  // wrapped round once
  EXPECT_EQ(Outputs(2, 65536 + 45, 65536 + 50), "HHHHHH");
  Program(2, 0xB8, {3, 0}, 65536 + 100);  // a count ends it: loaded on the next tick
  EXPECT_EQ(ReadCount(2, 65536 + 102), 2);
}

struct CadenceCase {
  std::uint64_t cpu_hz;
  std::uint8_t count_low;
  std::uint8_t count_high;
  std::uint64_t seconds;
  std::size_t rising_edges;
};

TEST_F(I8253Test, ChannelZeroRisingEdgesAtTheExactCycles) {
  // 65536 counts: 18.2065 Hz; 59659 counts: 20.0000 Hz.
  const CadenceCase cases[] = {
      {4 * kPitHz, 0x00, 0x00, 10, 182},
      {8000000, 0x00, 0x00, 10, 182},
      {4 * kPitHz, 0x0B, 0xE9, 10, 200},
      {25000000, 0x0B, 0xE9, 10, 200},
  };
  for (const CadenceCase& test : cases) {
    SCOPED_TRACE(test.cpu_hz);
    const ClockRate clock(test.cpu_hz);
    I8253 timer(clock);
    Recorder recorder;
    timer.SetObserver(0, &recorder);
    timer.Write(3, 0x34, Cycles{0});
    timer.Write(0, test.count_low, Cycles{0});
    timer.Write(0, test.count_high, Cycles{0});
    const std::uint32_t raw = test.count_low | test.count_high << 8;
    const std::uint64_t period = raw == 0 ? 65536 : raw;
    const Cycles end{test.cpu_hz * test.seconds};
    // Drive the timer as the machine does: wake at each event.
    int guard = 0;
    for (Cycles next = timer.NextEvent(); next <= end && guard < 10000;
         next = timer.NextEvent(), ++guard) {
      timer.CatchUp(next);
    }
    timer.CatchUp(end);
    const auto rising = recorder.Rising();
    ASSERT_EQ(rising.size(), test.rising_edges);
    for (std::size_t k = 0; k < rising.size(); ++k) {
      ASSERT_EQ(rising[k], clock.FromPit({1 + (k + 1) * period})) << "edge " << k;
    }
    EXPECT_EQ(recorder.last_channel, 0);
  }
}

TEST_F(I8253Test, NextEventNamesTheComingEdge) {
  Recorder recorder;
  pit.SetObserver(0, &recorder);
  Program(0, 0x34, {100, 0});
  pit.CatchUp(Tick(2));
  EXPECT_EQ(pit.NextEvent(), Tick(100));  // falling at count 1
  pit.CatchUp(Tick(100));
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_FALSE(recorder.changes[0].level);
  EXPECT_EQ(pit.NextEvent(), Tick(101));
  pit.CatchUp(Tick(101) - Cycles{1});
  EXPECT_EQ(recorder.changes.size(), 1u);  // not a cycle early
  pit.CatchUp(Tick(101));
  ASSERT_EQ(recorder.changes.size(), 2u);
  EXPECT_TRUE(recorder.changes[1].level);
  EXPECT_EQ(recorder.changes[1].at, Tick(101));
}

TEST_F(I8253Test, LongCatchUpEndsWithTheLatestEdgeAndTheRightLevel) {
  Recorder recorder;
  pit.SetObserver(0, &recorder);
  Program(0, 0x34, {0, 0});
  const std::uint64_t last_edge = 1 + 1000 * 65536ull;
  pit.CatchUp(Tick(last_edge + 5));
  const auto rising = recorder.Rising();
  ASSERT_FALSE(rising.empty());
  EXPECT_EQ(rising.back(), Tick(last_edge));
  EXPECT_LT(recorder.changes.size(), 20u);  // whole periods are skipped, not replayed
  EXPECT_EQ(pit.NextEvent(), Tick(last_edge + 65535));
}

TEST_F(I8253Test, ControlWordRaisesModeTwoOutputImmediately) {
  Recorder recorder;
  pit.SetObserver(0, &recorder);
  Program(0, 0x34, {4, 0});
  pit.CatchUp(Tick(4));  // low during count 1
  ASSERT_FALSE(pit.Output(0, Tick(4)));
  const Cycles write_time = Tick(4) + Cycles{2};
  pit.Write(3, 0x34, write_time);
  ASSERT_FALSE(recorder.changes.empty());
  EXPECT_TRUE(recorder.changes.back().level);
  EXPECT_EQ(recorder.changes.back().at, write_time);
}

// The rising edges a channel announces are the ones its output then shows, as the DMA
// refresh reads channel 1's: periodic modes repeat, a pending count ends the repetition, a
// one-shot rises once, a control word alone never.
TEST(I8253Edges, RisingEdgesAfterAreTheOutputsRises) {
  struct Step {
    std::uint64_t tick;
    std::vector<std::uint8_t> writes;  // offset, value pairs
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::uint64_t after;
    std::vector<std::uint64_t> edges;  // the first ones, up to tick 100
  };
  const Case cases[] = {
      {"mode 2 count 18", {{0, {3, 0x54, 1, 18}}}, 0, {19, 37, 55, 73, 91}},
      {"mode 3 count 10", {{0, {3, 0x56, 1, 10}}}, 5, {11, 21, 31, 41, 51, 61, 71, 81, 91}},
      {"mode 0 rises once", {{0, {3, 0x50, 1, 5}}}, 0, {6}},
      {"control word alone", {{0, {3, 0x50}}}, 0, {}},
      {"new count at the period's end",
       {{0, {3, 0x54, 1, 18}}, {25, {1, 9}}},
       25,
       {37, 46, 55, 64, 73, 82, 91, 100}},
  };
  const ClockRate rate{4 * kPitHz};
  auto program = [&](I8253& pit, const Case& c) {
    for (const Step& step : c.steps) {
      for (std::size_t i = 0; i + 1 < step.writes.size(); i += 2) {
        pit.Write(step.writes[i], step.writes[i + 1], rate.FromPit({step.tick}));
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    I8253 announced(rate), sampled(rate);
    program(announced, c);
    program(sampled, c);
    std::vector<std::uint64_t> edges;
    PitTicks cursor{c.after};
    while (auto next = announced.RisingEdgesAfter(1, cursor)) {
      for (std::uint64_t tick = next->first.count; tick <= 100;
           tick += next->period_ticks != 0 ? next->period_ticks : 1000) {
        edges.push_back(tick);
        cursor = {tick};
      }
      if (next->period_ticks != 0 || next->first.count > 100) break;
      announced.CatchUp(rate.FromPit(cursor));  // time goes on before the next look
    }
    EXPECT_EQ(edges, c.edges);
    std::vector<std::uint64_t> rises;
    bool level = sampled.Output(1, rate.FromPit({c.after}));
    for (std::uint64_t tick = c.after + 1; tick <= 100; ++tick) {
      const bool out = sampled.Output(1, rate.FromPit({tick}));
      if (out && !level) rises.push_back(tick);
      level = out;
    }
    EXPECT_EQ(rises, c.edges);
  }
}

TEST_F(I8253Test, StatusShowsTheProgramming) {
  Program(2, 0xB6, {85, 0});
  const auto status = pit.Status(2, Tick(3));
  EXPECT_EQ(status.mode, 3);
  EXPECT_EQ(status.access, 3);
  EXPECT_TRUE(status.counting);
  EXPECT_EQ(status.period_ticks, 85u);
}

TEST_F(I8253Test, UnusedOffsetsAndTheReadBackCommandAreHarmless) {
  Program(0, 0x34, {10, 0});
  EXPECT_EQ(pit.Read(3, Tick(5)), 0xFF);
  EXPECT_EQ(pit.Read(7, Tick(5)), 0xFF);
  pit.Write(3, 0xC2, Tick(5));  // 8254 read-back: not on the 8253
  EXPECT_EQ(ReadCount(0, 6), 5);
}

TEST_F(I8253Test, ReadBackLatchesStatusAndCountOnThe8254Only) {
  I8253 timer(kExactRate, true);
  timer.Write(3, 0xB6, Tick(0));  // channel 2, low then high, mode 3
  timer.Write(2, 85, Tick(0));
  timer.Write(2, 0, Tick(0));
  timer.Write(3, 0xC8, Tick(0));            // status and count of channel 2
  EXPECT_EQ(timer.Read(2, Tick(0)), 0xF6);  // output high, null count, mode 3
  timer.Read(2, Tick(1));                   // the latched count, taken before the load
  timer.Read(2, Tick(1));
  timer.Write(3, 0xE8, Tick(5));  // status only, after the load
  EXPECT_EQ(timer.Read(2, Tick(6)), 0xB6);
  EXPECT_EQ(timer.Read(2, Tick(6)), 0x4A);  // then the live count: 84 - 2 * 5
  EXPECT_EQ(timer.Read(2, Tick(6)), 0x00);

  Program(2, 0xB6, {85, 0});
  pit.Write(3, 0xE8, Tick(5));
  EXPECT_EQ(pit.Read(2, Tick(6)), 0x4A);  // the 8253 ignores the command
}

}  // namespace
}  // namespace vx::pc

namespace vx::pc {
namespace {

// Channel 0 wired to line 0 of an interrupt controller, as the machine wires them.
class TimerToPic : public PitOutputObserver {
 public:
  explicit TimerToPic(I8259& pic) : pic_(pic) {}
  void OnOutputChanged(int, bool level, Cycles) override {
    if (level) {
      pic_.Raise(0);
    } else {
      pic_.Lower(0);
    }
  }

 private:
  I8259& pic_;
};

class PrecisionTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pit.SetObserver(0, &wiring);
    pic.Write(1, 0x00);
  }
  void Start(Cycles at) {
    bus_time = at;
    Out(0x43, 0x34);
    Out(0x40, 0x00);
    Out(0x40, 0x00);
  }
  // Latch, look at the request register, read the count: the elapsed counts and the overflow.
  std::pair<std::uint16_t, bool> Stop(Cycles at) {
    bus_time = at;
    Out(0x43, 0x00);
    Out(0x20, 0x0A);
    const bool overflow = (In(0x20) & 0x01) != 0;
    const std::uint8_t low = In(0x40);
    const std::uint8_t high = In(0x40);
    return {std::uint16_t(0 - (low | high << 8)), overflow};
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    pit.CatchUp(bus_time);
    bus.Out8(port, value, bus_time);
  }
  std::uint8_t In(std::uint16_t port) {
    pit.CatchUp(bus_time);
    return bus.In8(port, bus_time);
  }

  PortBus bus;
  I8253 pit{kExactRate};
  I8259 pic;
  TimerToPic wiring{pic};
  Cycles bus_time;
  bool attached = pit.Attach(bus) && pic.Attach(bus);
};

TEST_F(PrecisionTimingTest, ElapsedCountsAndOverflowAsTheTimerSeesThem) {
  ASSERT_TRUE(attached);
  const Cycles start = kExactRate.FromPit({100});
  Start(start);
  // The count loads on the tick after the write (101); 10000 ticks later it has run 10000.
  auto [counts, overflow] = Stop(kExactRate.FromPit({10101}));
  EXPECT_EQ(counts, 10000);
  EXPECT_FALSE(overflow);

  Start(kExactRate.FromPit({20000}));
  std::tie(counts, overflow) = Stop(kExactRate.FromPit({20001}));
  EXPECT_EQ(counts, 0);  // a latched count of 0 gives 0
  EXPECT_FALSE(overflow);

  // Longer than a full cycle with interrupts off: IRQ 0 waits in the request register.
  Start(kExactRate.FromPit({30000}));
  std::tie(counts, overflow) = Stop(kExactRate.FromPit({30001 + 65536 + 7}));
  EXPECT_EQ(counts, 7);
  EXPECT_TRUE(overflow);
}

}  // namespace
}  // namespace vx::pc
