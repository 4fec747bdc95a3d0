// The machine code run for real on the virtual PC: what the bodies leave in memory, that they
// cannot fault, the paths their jumps take, the timer and the Score.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "bench/engine.h"
#include "bench/profiling.h"
#include "disassembly.h"
#include "pc/machine.h"
#include "pc/profile/profile.h"
#include "pc/profile/profile_loader.h"
#include "scripted_platform.h"

namespace vx::images {
extern const std::uint8_t kTraceImage[];
extern const std::size_t kTraceImageSize;
}  // namespace vx::images

namespace vx::bench {
namespace {

using testing::Disassemble;
using testing::Instruction;
using testing::RecordingSink;

pc::MachineProfile ShippedProfile(const std::string& name) {
  auto result = pc::LoadProfileFile(std::string(VX_SOURCE_DIR) + "/profiles/" + name + ".ini");
  EXPECT_TRUE(result.profile) << result.error.Message();
  return result.profile.value_or(pc::DefaultProfile());
}

pc::MachineProfile WithClock(pc::MachineProfile profile, std::uint64_t clock_hz) {
  profile.processor.clock_hz = clock_hz;
  return profile;
}

struct Rig {
  explicit Rig(const pc::MachineProfile& profile = pc::DefaultProfile()) {
    pc::MachineOptions options;
    options.power_on_time = pc::PowerOnTime{};
    auto result = pc::Machine::Boot(profile, options);
    EXPECT_TRUE(result.machine) << result.error;
    machine = std::move(result.machine);
    if (!machine) return;
    bench = Bench::Load(*machine);
    EXPECT_TRUE(bench);
    if (bench) bench->SetVideoPointerFromBiosMode();
  }
  bool ready() const { return machine && bench; }
  std::uint32_t Linear(Symbol symbol) const { return bench->Address(symbol).Linear(); }
  std::vector<std::uint8_t> Snapshot() const {
    const auto raw = machine->memory().Raw();
    return {raw.begin(), raw.end()};
  }
  // The top of the program's stack, where routine calls and interrupts push.
  std::uint32_t StackTop() const {
    return FarPointer{machine->dos().stack_segment(), 0}.Linear() + 0x10000;
  }

  std::unique_ptr<pc::Machine> machine;
  std::optional<Bench> bench;
};

std::vector<std::int32_t> Figures(const std::string& text) {
  std::vector<std::int32_t> figures;
  static const std::regex kFigure(R"(: +(-?\d+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kFigure);
       it != std::sregex_iterator(); ++it) {
    figures.push_back(std::stoi((*it)[1]));
  }
  return figures;
}

std::string ProfileOnceText(const pc::MachineProfile& profile) {
  Rig rig(profile);
  RecordingSink console;
  if (rig.ready()) {
    EXPECT_EQ(ProfileOnce(*rig.bench, console), 4);
  }
  return console.text();
}

// ---- the figures ----

TEST(OnTheMachine, DefaultMachineGivesPlausibleFiguresEveryTime) {
  const std::string first = ProfileOnceText(pc::DefaultProfile());
  EXPECT_EQ(ProfileOnceText(pc::DefaultProfile()), first);
  const auto figures = Figures(first);
  ASSERT_EQ(figures.size(), 6u) << first;
  // An XT finishes a handful of passes per tick, and every body takes milliseconds there.
  EXPECT_GE(figures[0], 3);
  EXPECT_LE(figures[0], 8);
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_GT(figures[i], 500) << first;
    EXPECT_LT(figures[i], 10000) << first;
  }
  RecordProperty("figures", first);
}

// The benchmark bodies end each pass at the same clock, with the same memory, whether their
// blocks' timing is remembered, checked against timing each step or not remembered at all,
// and each remembered end taken again matches the one timed.
TEST(OnTheMachine, RememberedBlockTimingChangesNoClockOfTheBodies) {
  // The 8088 under DRAM refresh by DMA remembers many blocks; the 8086 under its board's
  // refresh, whose holds it does not grant by itself, only those that meet none; the V20 none.
  enum class Remembers { kMany, kSome, kNone };
  struct Case {
    const char* profile;  // empty: the default XT
    Remembers remembers;
  };
  static constexpr Case kCases[] = {
      {"", Remembers::kMany}, {"att-6300", Remembers::kSome}, {"xt-v20", Remembers::kNone}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.profile);
    const pc::MachineProfile profile =
        *c.profile ? ShippedProfile(c.profile) : pc::DefaultProfile();
    struct Passes {
      std::vector<std::uint64_t> ends;
      std::vector<std::uint8_t> memory;
      pc::TimingMemoCounts memo;
    };
    auto run = [&](pc::TimingMemoMode mode) {
      Rig rig(profile);
      Passes passes;
      if (!rig.ready()) return passes;
      rig.machine->cpu().SetTimingMemo(mode);
      rig.bench->SetBlockPointers();
      for (int pass = 0; pass < 4; ++pass) {
        EXPECT_EQ(rig.bench->RunScorePass(), RunOutcome::kReturned);
        passes.ends.push_back(rig.machine->cpu().Now().count);
      }
      passes.memory = rig.Snapshot();
      passes.memo = rig.machine->cpu().timing_memo_counts();
      return passes;
    };
    const Passes timed = run(pc::TimingMemoMode::kOff);
    const Passes remembered = run(pc::TimingMemoMode::kOn);
    const Passes checked = run(pc::TimingMemoMode::kCheck);
    EXPECT_EQ(remembered.ends, timed.ends);
    EXPECT_EQ(checked.ends, timed.ends);
    EXPECT_TRUE(remembered.memory == timed.memory);
    EXPECT_EQ(checked.memo.mismatches, 0u);
    if (c.remembers == Remembers::kMany) {
      EXPECT_GT(remembered.memo.hits, 100u);
      EXPECT_GT(checked.memo.checked, 100u);
    } else if (c.remembers == Remembers::kNone) {
      EXPECT_EQ(remembered.memo.hits + remembered.memo.misses, 0u);
    }
  }
}

TEST(OnTheMachine, DoubleClockHalvesTheTimingsAndDoublesTheScore) {
  // An adapter without wait states of its own and no refresh: on the XT's bus everything then
  // runs at the processor's clock (a real adapter's wait and the refresh rate are fixed times).
  pc::MachineProfile base = pc::DefaultProfile();
  base.video[0].wait_states = 0;
  base.memory.refresh = pc::RefreshKind::kBoard;
  base.memory.refresh_per_mille = 0;
  const auto slow = Figures(ProfileOnceText(base));
  const auto fast = Figures(ProfileOnceText(WithClock(base, base.processor.clock_hz * 2)));
  ASSERT_EQ(slow.size(), 6u);
  ASSERT_EQ(fast.size(), 6u);
  EXPECT_GE(fast[0], 2 * slow[0]);
  EXPECT_LE(fast[0], 2 * slow[0] + 1);
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_NEAR(fast[i] * 2, slow[i], 6) << i;
  }
}

TEST(OnTheMachine, QuickScoreIsZeroWhenAPassTakesLongerThanATick) {
  Rig rig(WithClock(pc::DefaultProfile(), 400000));
  ASSERT_TRUE(rig.ready());
  EXPECT_EQ(rig.bench->QuickScore(), 0);
}

TEST(OnTheMachine, ScoresLeaveTheSystemTickAsTheyFoundIt) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  const FarPointer system_tick = rig.machine->GetVector(0x08);
  const std::int32_t quick = rig.bench->QuickScore();
  EXPECT_EQ(rig.machine->GetVector(0x08), system_tick);
  const std::int32_t fingerprint = rig.bench->FingerprintScore();
  EXPECT_EQ(rig.machine->GetVector(0x08), system_tick);
  const auto status = rig.machine->timer().Status(0, rig.machine->Now());
  EXPECT_EQ(status.mode, 2);
  EXPECT_EQ(status.period_ticks, 65536u);
  EXPECT_TRUE(rig.machine->InterruptsEnabled());
  // Both count whole passes per tick of the same machine.
  EXPECT_NEAR(fingerprint, quick, 1);
  EXPECT_GT(fingerprint, 0);
}

// The tick handler chains every 20 Hz tick to the system's handler, which keeps counting the
// time of day (faster while the Score runs) and acknowledges the interrupt controller.
TEST(OnTheMachine, TickHandlerChainsToTheSystemTick) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  const auto ticks = [&] {
    return std::uint32_t(rig.machine->Read16({0x40, 0x6C})) |
           std::uint32_t(rig.machine->Read16({0x40, 0x6E})) << 16;
  };
  const std::uint32_t before = ticks();
  ASSERT_GT(rig.bench->FingerprintScore(), 0);
  const std::uint32_t elapsed = ticks() - before;
  // 40 measured ticks, the synchronisation and the pass that overlaps the last tick.
  EXPECT_GE(elapsed, 41u);
  EXPECT_LE(elapsed, 44u);
  EXPECT_EQ(rig.machine->Read16(rig.bench->Address(Symbol::kTickCount)), 40);
}

TEST(OnTheMachine, ScoreCalledWithInterruptsDisabledGivesZeroAndDoesNotHang) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  const FarPointer system_tick = rig.machine->GetVector(0x08);
  const bool enabled = rig.machine->DisableInterrupts();
  EXPECT_EQ(rig.bench->QuickScore(), 0);
  EXPECT_EQ(rig.bench->last_outcome(), RunOutcome::kHaltedForever);
  EXPECT_FALSE(rig.machine->InterruptsEnabled());
  rig.machine->RestoreInterrupts(enabled);
  EXPECT_EQ(rig.machine->GetVector(0x08), system_tick);
}

TEST(OnTheMachine, ContinuousModeEndsAfterTheIterationAndConsumesTheKeys) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  // Keys already waiting count as pressed during the first measurement.
  rig.machine->keyboard().Push(pc::PcKey::Of(0x1C, 0x0D));
  rig.machine->keyboard().Push(pc::PcKey::Of(0x01, 0x1B));
  RecordingSink console;
  EXPECT_EQ(ProfileContinuously(*rig.bench, console), 5);
  EXPECT_EQ(console.text(),
            "Continuous Score benchmarking requested.  Press a key to abort.\r\n"
            "\rIteration #0001 This system's VELOXTAR Score: 4\r\n");
  EXPECT_FALSE(rig.machine->keyboard().HasKey());
  // The click: channel 2 left at the 14000 Hz count, the speaker gate closed again.
  const auto speaker = rig.machine->timer().Status(2, rig.machine->Now());
  EXPECT_EQ(speaker.mode, 3);
  EXPECT_EQ(speaker.period_ticks, 85u);
  EXPECT_EQ(rig.machine->In8(0x61) & 0x03, 0);
}

// ---- the precision timer ----

TEST(OnTheMachine, EmptyTimingIsNearZero) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  Registers registers;
  registers.ds = registers.es = rig.bench->segment();
  ASSERT_EQ(rig.machine->RunRoutine(rig.bench->Address(Symbol::kEmptyTiming), registers),
            RunOutcome::kReturned);
  EXPECT_GE(rig.bench->PrecisionTimerMicroseconds(), 0);
  EXPECT_LE(rig.bench->PrecisionTimerMicroseconds(), 10);
  EXPECT_TRUE(rig.machine->InterruptsEnabled());
}

TEST(OnTheMachine, TimerMeasuresWaitsAndReportsAnOverflowOnlyWithInterruptsDisabled) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  const std::uint64_t ms = rig.machine->profile().processor.clock_hz / 1000;
  pc::Machine& machine = *rig.machine;

  rig.bench->PrecisionTimerStart();
  machine.Wait(pc::Cycles{10 * ms});
  rig.bench->PrecisionTimerStop();
  EXPECT_NEAR(rig.bench->PrecisionTimerMicroseconds(), 10000, 20);

  // Enabled: the system tick takes the wrap, so the result is the time past 65536 counts.
  rig.bench->PrecisionTimerStart();
  machine.Wait(pc::Cycles{60 * ms});
  rig.bench->PrecisionTimerStop();
  EXPECT_NEAR(rig.bench->PrecisionTimerMicroseconds(), 60000 - 54925, 20);

  const bool enabled = machine.DisableInterrupts();
  rig.bench->PrecisionTimerStart();
  machine.Wait(pc::Cycles{60 * ms});
  rig.bench->PrecisionTimerStop();
  EXPECT_FALSE(machine.InterruptsEnabled());
  machine.RestoreInterrupts(enabled);
  EXPECT_EQ(rig.bench->PrecisionTimerMicroseconds(), -1);
}

// ---- the start of a timed test ----

// The DRAM refresh steals cycles at its own rhythm; each test starts in the same relation to it,
// so a figure does not depend on how long the machine ran before (one refresh phase of 72
// clocks, the next 256 rows, a part of a timer count).
TEST(OnTheMachine, TimedTestsGiveTheSameFiguresWhateverRanBefore) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  std::int32_t (Bench::*const tests[])() = {&Bench::MemoryTest, &Bench::MemEATest,
                                            &Bench::OpcodeTest, &Bench::VidramTest,
                                            &Bench::Game3DTest};
  std::vector<std::int32_t> first;
  for (const std::uint64_t delay : {0, 1, 2, 3, 37, 71, 4711, 18432}) {
    std::vector<std::int32_t> figures;
    for (const auto test : tests) {
      rig.machine->Wait(pc::Cycles{delay});
      figures.push_back(((*rig.bench).*test)());
    }
    if (first.empty()) first = figures;
    EXPECT_EQ(figures, first) << "after " << delay << " clocks";
  }
}

// Its one-shot tick goes to a handler of its own: the time of day, the tick vector and the
// refresh on channel 1 stay as the BIOS has them.
TEST(OnTheMachine, TheStartOfATestLeavesTheTickAndTheRefreshAsTheyWere) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  pc::Machine& machine = *rig.machine;
  const FarPointer system_tick = machine.GetVector(0x08);
  const auto ticks = [&] { return machine.Read16({0x40, 0x6C}); };
  const std::uint16_t before = ticks();
  // Each timing loads channel 0 anew: the system tick does not come within these.
  for (int i = 0; i < 8; ++i) ASSERT_GT(rig.bench->MemEATest(), 0);
  EXPECT_LE(std::uint16_t(ticks() - before), 1);
  EXPECT_EQ(machine.GetVector(0x08), system_tick);
  const auto refresh = machine.timer().Status(1, machine.Now());
  EXPECT_EQ(refresh.mode, 2);
  EXPECT_EQ(refresh.period_ticks, 18u);
  EXPECT_TRUE(machine.InterruptsEnabled());
}

// With the tick masked HLT would wait for ever: the test runs without the wait.
TEST(OnTheMachine, ATimedTestWithTheTickMaskedStillEnds) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  pc::Machine& machine = *rig.machine;
  const std::uint8_t mask = machine.In8(0x21);
  machine.Out8(0x21, mask | 1);
  const std::int32_t figure = rig.bench->OpcodeTest();
  EXPECT_EQ(rig.bench->last_outcome(), RunOutcome::kReturned);
  EXPECT_GT(figure, 500);
  machine.Out8(0x21, mask);
}

// Where neither the refresh row nor port 61h bit 4 moves (the 8237's channel 0 masked), the
// wait for them gives up after its polls: the test ends soon and measures what it always does.
TEST(OnTheMachine, ATimedTestEndsWhereNoRefreshMoves) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  pc::Machine& machine = *rig.machine;
  const std::int32_t refreshed = rig.bench->OpcodeTest();
  machine.Out8(0x0A, 0x04);  // mask channel 0: no more refresh cycles
  const pc::Cycles start = machine.Now();
  const std::int32_t figure = rig.bench->OpcodeTest();
  const pc::Cycles spent = machine.Now() - start;
  EXPECT_EQ(rig.bench->last_outcome(), RunOutcome::kReturned);
  // Without the refresh's stolen cycles the body runs a little faster, never slower.
  EXPECT_LE(figure, refreshed);
  EXPECT_GT(figure, refreshed * 9 / 10);
  // Body, reference pairs and polls: far below a tenth of a second.
  EXPECT_LT(spent.count, 4772727u / 10);
  machine.Out8(0x0A, 0x00);
}

// ---- what the bodies leave in memory ----

void Randomise(pc::Machine& machine, std::uint32_t linear, std::size_t size, std::mt19937& random) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = std::uint8_t(random());
  machine.memory().WriteBlock(linear, bytes);
}

TEST(OnTheMachine, MemoryTestLeavesZerosAndOneMarkedByte) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  std::mt19937 random(5160);
  const std::uint32_t buffer = rig.Linear(Symbol::kWorkBuffer);
  Randomise(*rig.machine, buffer, 516, random);
  const auto before = rig.Snapshot();
  ASSERT_GE(rig.bench->MemoryTest(), 0);
  const auto raw = rig.machine->memory().Raw();
  for (std::uint32_t i = 0; i <= 514; ++i) {
    const std::uint8_t expected = i == 257 ? before[buffer + i] : i == 513 ? 0xFF : 0x00;
    EXPECT_EQ(raw[buffer + i], expected) << "byte " << i;
  }
  EXPECT_EQ(raw[buffer + 515], before[buffer + 515]);

  // The scan and the compare each stop after 256 bytes: that is where SI and DI end up.
  rig.bench->SetBlockPointers();
  Registers registers;
  ASSERT_EQ(rig.bench->RunBareBody(Body::kMemoryTest, registers), RunOutcome::kReturned);
  const std::uint16_t offset = rig.bench->image().Offset(Symbol::kWorkBuffer);
  EXPECT_EQ(registers.si, offset + 256);
  EXPECT_EQ(registers.di, offset + 258 + 256);
  EXPECT_EQ(registers.ds, rig.bench->segment());
}

// Every byte that differs lies in `allowed` or in the stack area below the top.
void ExpectOnlyChanged(const Rig& rig, const std::vector<std::uint8_t>& before,
                       const std::vector<std::uint32_t>& allowed, std::uint32_t stack_bytes) {
  const auto raw = rig.machine->memory().Raw();
  const std::uint32_t top = rig.StackTop();
  int reported = 0;
  for (std::uint32_t at = 0; at < raw.size(); ++at) {
    if (raw[at] == before[at]) continue;
    if (at < top && at >= top - stack_bytes) continue;
    if (std::find(allowed.begin(), allowed.end(), at) != allowed.end()) continue;
    if (reported++ < 8) ADD_FAILURE() << "byte at " << std::hex << at << " changed";
  }
}

TEST(OnTheMachine, MemEATestChangesNoByte) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  std::mt19937 random(392);
  const std::uint32_t buffer = rig.Linear(Symbol::kWorkBuffer);
  Randomise(*rig.machine, buffer, 516, random);
  rig.machine->memory().Write16(FarPointer{rig.bench->segment(), 0x0101}.Linear(), 0xA55A);
  const bool enabled = rig.machine->DisableInterrupts();
  const auto before = rig.Snapshot();
  Registers registers;
  registers.bp = 0x7777;
  ASSERT_EQ(rig.bench->RunBareBody(Body::kMemEATest, registers), RunOutcome::kReturned);
  rig.machine->RestoreInterrupts(enabled);
  EXPECT_EQ(registers.bp, 0x7777);
  // The far call's return address and the saved BP.
  ExpectOnlyChanged(rig, before, {}, 8);
}

class VidramOnTheMachine : public ::testing::TestWithParam<const char*> {};

TEST_P(VidramOnTheMachine, VideoMemoryIsTheSameAfterwards) {
  const std::string profile = GetParam();
  Rig rig(profile == "default" ? pc::DefaultProfile() : ShippedProfile(profile));
  ASSERT_TRUE(rig.ready());
  const FarPointer video{
      rig.machine->Read8({0x40, 0x49}) == 7 ? std::uint16_t(0xB000) : std::uint16_t(0xB800), 0};
  std::mt19937 random(320);
  std::vector<std::uint8_t> cells(320);
  for (auto& byte : cells) byte = std::uint8_t(random());
  rig.machine->WriteBlock(video, cells);
  ASSERT_GE(rig.bench->VidramTest(), 0);
  std::vector<std::uint8_t> after(320);
  rig.machine->ReadBlock(video, after);
  EXPECT_EQ(after, cells);
  std::vector<std::uint8_t> saved(320);
  rig.machine->ReadBlock(rig.bench->Address(Symbol::kWorkBuffer), saved);
  EXPECT_EQ(saved, cells);
}

INSTANTIATE_TEST_SUITE_P(Adapters, VidramOnTheMachine,
                         ::testing::Values("default", "xt-mda", "xt-hercules", "ega-mda"),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(OnTheMachine, MonochromeMachineTimesMonochromeMemory) {
  Rig rig(ShippedProfile("xt-mda"));
  ASSERT_TRUE(rig.ready());
  ASSERT_EQ(rig.machine->Read8({0x40, 0x49}), 7);
  const FarPointer cell = rig.bench->Address(Symbol::kVideoPointer);
  EXPECT_EQ(rig.machine->Read16(cell.Plus(2)), 0xB000);
  EXPECT_EQ(rig.machine->Read16(cell), 0x0000);
}

// The processor-side bodies with SI, BP and the whole data segment random: they complete
// without a divide fault and write only what their listings say.
struct RandomCase {
  Body body;
  std::vector<std::uint16_t> written;  // offsets within the data segment besides W and B
};

class RandomData : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomData, BodyCompletesAndWritesOnlyItsOwnCells) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  pc::Machine& machine = *rig.machine;
  const BenchImage& image = rig.bench->image();
  const std::uint16_t data = std::uint16_t(rig.bench->segment() + 0x1000);
  const std::uint16_t stub = std::uint16_t(rig.bench->segment() + 0x2000);
  // A divide fault would end the routine at a HLT with interrupts disabled.
  machine.Write8({stub, 0}, 0xFA);
  machine.Write8({stub, 1}, 0xF4);
  machine.SetVector(0x00, {stub, 0});
  const std::uint16_t buffer = image.Offset(Symbol::kWorkBuffer);
  std::mt19937 random(8088 + int(GetParam().body));
  for (int run = 0; run < 40; ++run) {
    Randomise(machine, FarPointer{data, 0}.Linear(), 0x10000, random);
    for (const Symbol pointer : {Symbol::kBlockAPointer, Symbol::kBlockBPointer}) {
      const std::uint16_t at = image.Offset(pointer);
      machine.Write16({data, at},
                      std::uint16_t(buffer + (pointer == Symbol::kBlockBPointer ? 258 : 0)));
      machine.Write16({data, std::uint16_t(at + 2)}, data);
    }
    const auto before = rig.Snapshot();
    Registers registers;
    registers.ds = registers.es = data;
    registers.si = std::uint16_t(random());
    registers.bp = std::uint16_t(random());
    registers.bx = std::uint16_t(random());
    registers.di = std::uint16_t(random());
    ASSERT_EQ(rig.bench->RunBareBody(GetParam().body, registers, true), RunOutcome::kReturned)
        << "run " << run;
    EXPECT_EQ(registers.ds, data);
    std::vector<std::uint32_t> allowed;
    const auto cell = [&](std::uint16_t offset) {
      allowed.push_back(FarPointer{data, offset}.Linear());
    };
    cell(image.Offset(Symbol::kScratchWord));
    cell(std::uint16_t(image.Offset(Symbol::kScratchWord) + 1));
    cell(image.Offset(Symbol::kScratchByte));
    for (const std::uint16_t offset : GetParam().written) cell(std::uint16_t(buffer + offset));
    // The system tick may run once the body enables interrupts: its count in the data area.
    for (std::uint32_t at = 0x46C; at <= 0x470; ++at) allowed.push_back(at);
    ExpectOnlyChanged(rig, before, allowed, 256);
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, RandomData,
                         ::testing::Values(RandomCase{Body::kOpcodeTest, {}},
                                           RandomCase{Body::k3DGameTest,
                                                      {0, 1, 2, 3, 4, 5, 6, 7, 8}}),
                         [](const auto& param_info) {
                           return param_info.param.body == Body::kOpcodeTest ? "OpcodeTest"
                                                                             : "Game3DTest";
                         });

// ---- the paths through the jumps, followed with the trap flag ----

struct Step {
  std::uint16_t ip = 0, cs = 0, flags = 0, ax = 0, bx = 0, cx = 0, dx = 0, si = 0;
};

class Tracer {
 public:
  explicit Tracer(Rig& rig) : rig_(rig) {
    const auto segment = rig.machine->LoadProgram({images::kTraceImage, images::kTraceImageSize});
    EXPECT_TRUE(segment);
    segment_ = segment.value_or(0);
    rig.machine->SetVector(0x01, {segment_, Word(10)});
  }

  // The steps taken inside the body, each the address of the instruction about to run.
  std::vector<Step> Run(Body body, Registers registers) {
    const Symbol entries[] = {Symbol::kRunMemoryTestBody, Symbol::kRunMemEATestBody,
                              Symbol::kRunVidramTestBody, Symbol::kRunOpcodeTestBody,
                              Symbol::kRun3DGameTestBody};
    const FarPointer target = rig_.bench->Address(entries[int(body)]);
    rig_.machine->Write16({segment_, Word(2)}, target.offset);
    rig_.machine->Write16({segment_, std::uint16_t(Word(2) + 2)}, target.segment);
    registers.ds = registers.es = rig_.bench->segment();
    EXPECT_EQ(rig_.machine->RunRoutine({segment_, Word(0)}, registers), RunOutcome::kReturned);
    const std::uint16_t count = rig_.machine->Read16({segment_, Word(4)});
    EXPECT_LT(count, Word(8));
    std::vector<Step> steps;
    for (std::uint16_t i = 0; i < count; ++i) {
      const FarPointer at{segment_, std::uint16_t(Word(6) + i * 16)};
      Step step;
      std::uint16_t* fields[] = {&step.ip, &step.cs, &step.flags, &step.ax,
                                 &step.bx, &step.cx, &step.dx,    &step.si};
      for (int field = 0; field < 8; ++field) {
        *fields[field] = rig_.machine->Read16(at.Plus(std::uint16_t(field * 2)));
      }
      if (step.cs == target.segment) steps.push_back(step);
    }
    return steps;
  }

 private:
  std::uint16_t Word(std::uint16_t at) { return rig_.machine->Read16({segment_, at}); }
  Rig& rig_;
  std::uint16_t segment_ = 0;
};

// The body's instructions and, for each traced step, the index of the instruction about to run.
struct Path {
  std::vector<Instruction> code;
  std::vector<int> indices;
  std::vector<Step> steps;

  int Find(const std::vector<std::string>& texts, int from = 0) const {
    for (int i = from; i + int(texts.size()) <= int(code.size()); ++i) {
      bool all = true;
      for (std::size_t k = 0; k < texts.size() && all; ++k) all = code[i + k].text == texts[k];
      if (all) return i;
    }
    return -1;
  }
  // The steps at which `index` was about to run.
  std::vector<std::size_t> At(int index) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (indices[i] == index) found.push_back(i);
    }
    return found;
  }
  // The indices run from the first arrival at `first` until `end` is reached, relative to
  // `first`.
  std::vector<int> Between(int first, int end) const {
    std::vector<int> run;
    bool inside = false;
    for (const int index : indices) {
      if (index == first) inside = true;
      if (!inside) continue;
      if (index == end) break;
      run.push_back(index - first);
    }
    return run;
  }
};

Path Follow(Rig& rig, Body body, Registers registers = {}) {
  Tracer tracer(rig);
  Path path;
  const BodyRange range = rig.bench->image().Range(body, BodyCopy::kBare);
  path.code = Disassemble(range);
  std::map<std::uint16_t, int> index_of;
  for (std::size_t i = 0; i < path.code.size(); ++i) index_of[path.code[i].address] = int(i);
  index_of[range.end] = int(path.code.size());
  for (const Step& step : tracer.Run(body, registers)) {
    const auto found = index_of.find(step.ip);
    if (found == index_of.end()) continue;  // inside the stubs
    path.indices.push_back(found->second);
    path.steps.push_back(step);
  }
  return path;
}

TEST(OnTheMachine, OpcodeTestRow21TakesItsStatedPath) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  const Path path = Follow(rig, Body::kOpcodeTest);
  const int row = path.Find({"xor cx,cx", "dec cx", "stc"});
  ASSERT_GE(row, 0);
  // 0 XOR, 1 DEC, 2 STC, 3 JB L1, 4 NOP, 5 L1: CLC, 6 JB L1, 7 INC CX, 8 JCXZ L1, 9 SUB CX,2,
  // 10 JMP L3, 11 L2: INC CX, 12 CLC, 13 L3: JBE L2, 14 MOV CX,2, 15 L4: NOP, 16 LOOP L4.
  EXPECT_EQ(path.Between(row, row + 17),
            (std::vector<int>{0,  1,  2,  3,  5,  6,  7,  8,  5,  6,  7,  8,  9,
                              10, 13, 11, 12, 13, 11, 12, 13, 14, 15, 16, 15, 16}));
}

TEST(OnTheMachine, OpcodeTestRow38ArithmeticCannotFault) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  const Path path = Follow(rig, Body::kOpcodeTest);
  const int mul =
      path.Find({"mov dx,0x20bd", "mul dx", "mov bx,0x2710", "div bx", "imul dx", "idiv bx"});
  ASSERT_GE(mul, 0);
  const auto state = [&](int index) {
    const auto at = path.At(index);
    EXPECT_EQ(at.size(), 1u) << index;
    return at.empty() ? Step{} : path.steps[at[0]];
  };
  EXPECT_EQ(state(mul).ax, 0x1235);  // after the NOT and NEG steps
  EXPECT_EQ(state(mul).dx & 0xFF, 0x79);
  EXPECT_EQ(state(mul + 2).dx, 0x0254);
  EXPECT_EQ(state(mul + 2).ax, 0x1121);
  EXPECT_EQ(state(mul + 4).ax, 3906);
  EXPECT_EQ(state(mul + 4).dx, 3841);
  EXPECT_EQ((std::uint32_t(state(mul + 5).dx) << 16) | state(mul + 5).ax, 15002946u);
  EXPECT_EQ(state(mul + 6).ax, 1500);
  EXPECT_EQ(state(mul + 6).dx, 2946);
}

TEST(OnTheMachine, Game3DTestJumpsRows7To9TakeTheirStatedPaths) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  for (const std::uint16_t si : {0x0000, 0x8000, 0x1234}) {
    Registers registers;
    registers.si = si;
    rig.bench->SetBlockPointers();
    const Path path = Follow(rig, Body::k3DGameTest, registers);
    ASSERT_FALSE(path.indices.empty());
    // A (Jcc ; NOP) pair was taken when its NOP never ran.
    const auto taken = [&](int jump) {
      EXPECT_EQ(path.code[jump + 1].text, "nop");
      EXPECT_EQ(path.At(jump).size(), 1u);
      return path.At(jump + 1).empty();
    };
    std::string outcome;
    for (std::size_t i = 0; i < path.code.size(); ++i) {
      const std::string& text = path.code[i].text;
      if (text.starts_with("j")) outcome += taken(int(i)) ? 'T' : 'n';
    }
    // JB JB JCXZ JE | JE after CMP B | 11 JE | 5 JG 6 JGE | 5 JL 6 JLE | 6 JMP | 3 JAE |
    // row 8: JNE x9
    const int or_dx = path.Find({"or dx,ax", "xor cx,cx", "cmp dx,cx"});
    ASSERT_GE(or_dx, 0);
    const std::int16_t dx = std::int16_t(path.steps[path.At(or_dx + 1)[0]].dx);
    const std::string less(5, dx < 0 ? 'T' : 'n');
    const std::string less_equal(6, dx <= 0 ? 'T' : 'n');
    EXPECT_EQ(outcome,
              "TTTT"
              "n" +
                  std::string(11, 'T') + std::string(11, 'n') + less + less_equal +
                  "TTTTTT"
                  "TTT"
                  "TTTTTTnTn");
    // Row 9: each LOOP runs its string load twice.
    const int row9 = path.Find({"mov dx,0x2", "mov cx,dx"});
    ASSERT_GE(row9, 0);
    for (const int load : {2, 5, 8, 11}) {
      EXPECT_EQ(path.At(row9 + load).size(), 2u) << load;
      EXPECT_EQ(path.At(row9 + load + 1).size(), 2u) << load;
    }
  }
}

TEST(OnTheMachine, OpcodeTestTakesTheSamePathTwice) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  const Path first = Follow(rig, Body::kOpcodeTest);
  const Path second = Follow(rig, Body::kOpcodeTest);
  EXPECT_EQ(first.indices, second.indices);
  EXPECT_GT(first.indices.size(), 407u);
}

}  // namespace
}  // namespace vx::bench

namespace vx::bench {
namespace {

TEST(OnTheMachine, Game3DTestTakesTheSamePathTwiceApartFromItsDataJumps) {
  Rig rig;
  ASSERT_TRUE(rig.ready());
  rig.bench->SetBlockPointers();
  Registers registers;
  const std::uint16_t buffer = rig.bench->image().Offset(Symbol::kWorkBuffer);
  registers.si = buffer;
  const Path first = Follow(rig, Body::k3DGameTest, registers);
  // Change what the body reads, so that only the data-dependent jumps may differ.
  std::mt19937 random(463);
  Randomise(*rig.machine, rig.Linear(Symbol::kWorkBuffer), 516, random);
  const Path second = Follow(rig, Body::k3DGameTest, registers);
  const auto without_data_jumps = [](const Path& path) {
    std::vector<int> kept;
    for (const int index : path.indices) {
      const bool data_nop = index > 0 && index < int(path.code.size()) &&
                            (path.code[index - 1].text.starts_with("jl ") ||
                             path.code[index - 1].text.starts_with("jng "));
      if (!data_nop) kept.push_back(index);
    }
    return kept;
  };
  EXPECT_EQ(without_data_jumps(first), without_data_jumps(second));
  EXPECT_GE(first.indices.size(), 463u - 39);
}

}  // namespace
}  // namespace vx::bench
