// Machine code assembled at build time, run on the default machine.
#include <gtest/gtest.h>

#include "pc/machine.h"

namespace vx::images {
// The extern is needed because a const at namespace scope is otherwise private to its source file.
// The array's bound is unknown here, so its size comes as a separate constant.
extern const std::uint8_t kTickProgramImage[];
extern const std::size_t kTickProgramImageSize;
}  // namespace vx::images

namespace vx::pc {
namespace {

// Entry offsets into the loaded image, 20h bytes apart. They must agree with the layout of the
// assembled program, since RunRoutine starts wherever they point.
constexpr std::uint16_t kWaitTicks = 0x00;
constexpr std::uint16_t kBusyLoop = 0x20;
constexpr std::uint16_t kHaltForever = 0x40;
constexpr std::uint16_t kFill = 0x60;

// The segment has meaning only in the machine it was loaded into, so the two travel together.
struct Loaded {
  std::unique_ptr<Machine> machine;
  std::uint16_t segment = 0;
};

Loaded LoadTickProgram() {
  MachineOptions options;
  // A set power-on time makes each boot start from the same state, on which the exact cycle
  // comparison below depends.
  options.power_on_time = PowerOnTime{};
  auto booted = Machine::Boot(DefaultProfile(), options);
  EXPECT_TRUE(booted.machine) << booted.error;
  Loaded loaded;
  loaded.machine = std::move(booted.machine);
  auto segment =
      loaded.machine->LoadProgram({images::kTickProgramImage, images::kTickProgramImageSize});
  // The ASSERT macros return without a value and so cannot be used in a function that returns one;
  // hence EXPECT and value_or.
  EXPECT_TRUE(segment);
  loaded.segment = segment.value_or(0);
  return loaded;
}

TEST(MachineCodeTest, HaltWakesOnTheTimerAndTheTickCountAdvances) {
  Loaded loaded = LoadTickProgram();
  Machine& machine = *loaded.machine;
  Registers registers;
  registers.cx = 18;
  const std::uint64_t start = machine.Now().count;
  // Five seconds of emulated time is a backstop: 18 ticks need about one, so the limit is reached
  // only if the ticks fail to come.
  const RunOutcome outcome = machine.RunRoutine({loaded.segment, kWaitTicks}, registers,
                                                machine.profile().processor.clock_hz * 5);
  ASSERT_EQ(outcome, RunOutcome::kReturned);
  EXPECT_EQ(registers.dx, 18);
  EXPECT_EQ(registers.ax, 18);  // one HLT per tick: nothing else wakes the processor
  // 18 ticks of 65536 PIT counts take about 0.989 s of emulated time.
  const double seconds = double(machine.Now().count - start) / 4772727.0;
  // The routine starts somewhere inside a tick period, so the first tick may come almost at once.
  // 18 ticks thus span between 17 periods, about 0.934 s, and 18 periods, about 0.989 s, plus a
  // millisecond for the code itself.
  EXPECT_GT(seconds, 17.0 * 65536 / 1193182);
  EXPECT_LT(seconds, 18.0 * 65536 / 1193182 + 0.001);
}

TEST(MachineCodeTest, TheSameProgramTakesTheSameCyclesEveryRun) {
  // Boots a new machine for each measurement, so nothing left by an earlier run can shift the
  // count.
  auto measure = [] {
    Loaded loaded = LoadTickProgram();
    Machine& machine = *loaded.machine;
    Registers registers;
    registers.cx = 3;
    const std::uint64_t start = machine.Now().count;
    EXPECT_EQ(machine.RunRoutine({loaded.segment, kWaitTicks}, registers), RunOutcome::kReturned);
    Registers busy;
    busy.cx = 5000;
    busy.ds = loaded.segment;
    EXPECT_EQ(machine.RunRoutine({loaded.segment, kBusyLoop}, busy), RunOutcome::kReturned);
    return machine.Now().count - start;
  };
  const std::uint64_t first = measure();
  // Requires more than 10 cycles for each of the 5000 passes, so that equal but trivial counts
  // cannot satisfy the comparison below.
  EXPECT_GT(first, 5000u * 10);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(measure(), first);
}

TEST(MachineCodeTest, HaltWithInterruptsDisabledIsReported) {
  Loaded loaded = LoadTickProgram();
  Registers registers;
  // With interrupts off no timer tick can end the HLT, so the run reports this outcome instead of
  // waiting.
  EXPECT_EQ(loaded.machine->RunRoutine({loaded.segment, kHaltForever}, registers),
            RunOutcome::kHaltedForever);
  // The program's context survives: interrupts are as the routine left them.
  EXPECT_FALSE(loaded.machine->InterruptsEnabled());
}

// What a routine leaves in the processor besides its registers (a halt, a string instruction
// stopped halfway) must not reach the next routine.
TEST(MachineCodeTest, ARoutineStartsCleanWhateverTheLastOneLeft) {
  // Each case first leaves the processor in an awkward state, then runs the tick routine on the
  // same machine.
  const struct {
    const char* name;
    std::uint16_t entry;
    std::uint16_t cx;
    RunOutcome outcome;
  } leftovers[] = {
      {"halted with interrupts off", kHaltForever, 0, RunOutcome::kHaltedForever},
      {"stopped inside REP STOSB", kFill, 0xFFFF, RunOutcome::kCycleLimit},
  };
  for (const auto& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    Loaded loaded = LoadTickProgram();
    Machine& machine = *loaded.machine;
    Registers first;
    first.cx = leftover.cx;
    // STOSB writes through ES, so the fill stays within the 64 KB from 80000h.
    first.es = 0x8000;
    // 20,000 cycles cannot cover 65535 stores even at one cycle each, so the fill is certain to be
    // cut off partway.
    ASSERT_EQ(machine.RunRoutine({loaded.segment, leftover.entry}, first, 20'000),
              leftover.outcome);
    Registers wait;
    wait.cx = 2;
    // One second is ample for two ticks, about 0.11 s. A leftover halt or repeat would show as
    // another outcome or wrong counts.
    ASSERT_EQ(machine.RunRoutine({loaded.segment, kWaitTicks}, wait,
                                 machine.profile().processor.clock_hz),
              RunOutcome::kReturned);
    EXPECT_EQ(wait.dx, 2);
    EXPECT_EQ(wait.ax, 2);  // one HLT per tick
  }
}

TEST(MachineCodeTest, CycleLimitEndsARunawayRoutine) {
  Loaded loaded = LoadTickProgram();
  Registers registers;
  registers.cx = 1000;  // about 55 s of ticks
  const std::uint64_t start = loaded.machine->Now().count;
  // A million cycles is about 0.21 s at 4.77 MHz, fewer than four of the 1000 ticks asked for.
  EXPECT_EQ(loaded.machine->RunRoutine({loaded.segment, kWaitTicks}, registers, 1'000'000),
            RunOutcome::kCycleLimit);
  EXPECT_GE(loaded.machine->Now().count - start, 1'000'000u);
}

TEST(MachineCodeTest, AHookedVectorRunsAndChainsToTheBios) {
  Loaded loaded = LoadTickProgram();
  Machine& machine = *loaded.machine;
  // INC WORD [CS:0010h]; JMP FAR [CS:0012h] -- count the call, then the BIOS's own handler.
  const std::vector<std::uint8_t> hook = {0x2E, 0xFF, 0x06, 0x10, 0x00, 0x2E, 0xFF, 0x2E,
                                          0x12, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  auto segment = machine.LoadProgram(hook);
  ASSERT_TRUE(segment);
  // Must be read before SetVector below; afterwards it would give the hook's own address and the
  // chain would jump to itself for ever.
  const FarPointer old = machine.GetVector(0x12);
  // The hook's far jump reads the offset at 12h and the segment at 14h, so both are stored before
  // the vector leads there.
  machine.Write16({*segment, 0x12}, old.offset);
  machine.Write16({*segment, 0x14}, old.segment);
  machine.SetVector(0x12, {*segment, 0});
  for (int call = 1; call <= 2; ++call) {
    Registers registers;
    machine.Interrupt(0x12, registers);
    // The 640 KB answer comes from the BIOS handler, which shows the chain was followed. The hook
    // jumps rather than calls, so the BIOS's IRET returns straight to the interrupted caller.
    EXPECT_EQ(registers.ax, 640);
    EXPECT_EQ(machine.Read16({*segment, 0x10}), call);
  }
}

TEST(MachineCodeTest, TheTimerTickCallsAHookedIntOneCAndAcknowledges) {
  Loaded loaded = LoadTickProgram();
  Machine& machine = *loaded.machine;
  // INC WORD [CS:0008h]; IRET
  const std::vector<std::uint8_t> handler = {0x2E, 0xFF, 0x06, 0x08, 0x00,
                                             0xCF, 0x90, 0x90, 0x00, 0x00};
  auto segment = machine.LoadProgram(handler);
  ASSERT_TRUE(segment);
  machine.SetVector(0x1C, {*segment, 0});
  // The low word of the BIOS tick count at 0040:006C.
  const std::uint32_t start = machine.memory().Read16(0x46C);
  machine.Wait(Cycles{machine.profile().processor.clock_hz});  // one second
  const std::uint16_t calls = machine.Read16({*segment, 0x08});
  // 1193182 / 65536 is about 18.2 ticks a second, so a one-second wait sees 18 or 19, depending on
  // where in a period it starts.
  EXPECT_GE(calls, 18);
  EXPECT_LE(calls, 19);
  EXPECT_EQ(machine.memory().Read16(0x46C) - start, calls);
  EXPECT_EQ(machine.interrupt_controller().isr(), 0);  // every tick was acknowledged
  EXPECT_TRUE(machine.InterruptsEnabled());
}

TEST(MachineCodeTest, AHandlerThatNeverReturnsDoesNotHangTheProgram) {
  Loaded loaded = LoadTickProgram();
  Machine& machine = *loaded.machine;
  const std::vector<std::uint8_t> spin = {0xEB, 0xFE};  // JMP $
  auto segment = machine.LoadProgram(spin);
  ASSERT_TRUE(segment);
  machine.SetVector(0x60, {*segment, 0});
  Registers registers;
  machine.Interrupt(0x60, registers);  // given up after a bounded stretch of emulated time
  // An interrupt clears the interrupt flag and the handler never reaches an IRET to restore it, so
  // giving up must restore it instead.
  EXPECT_TRUE(machine.InterruptsEnabled());
}

TEST(MachineCodeTest, AnAbandonedTickHandlerDoesNotStopTheTick) {
  Loaded loaded = LoadTickProgram();
  Machine& machine = *loaded.machine;
  const std::vector<std::uint8_t> spin = {0xEB, 0xFE};  // JMP $, never an end of interrupt
  auto segment = machine.LoadProgram(spin);
  ASSERT_TRUE(segment);
  // Kept so that the BIOS handler can be put back for the second half of the test.
  const FarPointer bios_tick = machine.GetVector(0x08);
  machine.SetVector(0x08, {*segment, 0});
  const std::uint64_t hz = machine.profile().processor.clock_hz;
  machine.Wait(Cycles{hz * 11});  // the handler is given up after a bounded stretch
  // The handler sends no end of interrupt. If its in-service bit stayed set, the controller would
  // hold back every later tick.
  EXPECT_EQ(machine.interrupt_controller().isr(), 0);
  machine.SetVector(0x08, bios_tick);
  const std::uint16_t start = machine.memory().Read16(0x46C);
  machine.Wait(Cycles{hz});
  // The cast keeps the difference right when the word wraps: from FFF8h to 000Ah gives 12h, which
  // is 18.
  EXPECT_GE(std::uint16_t(machine.memory().Read16(0x46C) - start), 18);
}

TEST(MachineCodeTest, AnInvalidOpcodeEndsTheRoutineAsAFault) {
  MachineOptions options;
  options.power_on_time = PowerOnTime{};
  MachineProfile at = DefaultProfile();
  // The 80286 treats 0Fh as the start of a two-byte opcode, while the 8088 executes it as POP CS,
  // so the default processor would not fault here.
  at.processor.model = Processor::k80286;
  auto booted = Machine::Boot(at, options);
  ASSERT_TRUE(booted.machine) << booted.error;
  // The RETF after the bad opcode would end the run as kReturned if the opcode were skipped.
  const std::vector<std::uint8_t> code = {0x0F, 0xFF, 0xCB};
  auto segment = booted.machine->LoadProgram(code);
  ASSERT_TRUE(segment);
  Registers registers;
  EXPECT_EQ(booted.machine->RunRoutine({*segment, 0}, registers, 100000), RunOutcome::kFault);
}

TEST(MachineCodeTest, ServicesAnswerMachineCodeThroughTheirStubs) {
  Loaded loaded = LoadTickProgram();
  Machine& machine = *loaded.machine;
  // MOV AH,30h; INT 21h; MOV BX,AX; MOV AH,C0h; INT 15h; SBB AX,AX; RETF
  const std::vector<std::uint8_t> code = {0xB4, 0x30, 0xCD, 0x21, 0x89, 0xC3, 0xB4,
                                          0xC0, 0xCD, 0x15, 0x19, 0xC0, 0xCB};
  auto segment = machine.LoadProgram(code);
  ASSERT_TRUE(segment);
  Registers registers;
  ASSERT_EQ(machine.RunRoutine({*segment, 0}, registers, 100000), RunOutcome::kReturned);
  // DOS returns the major version in AL and the minor in AH: 03h and 1Eh, which is 30.
  EXPECT_EQ(registers.bx, 0x1E03);  // DOS 3.30
  // SBB AX,AX turns the carry flag into a value: FFFFh when it is set, 0 when clear. It must
  // directly follow the INT 15h so that no other instruction changes the flag.
  EXPECT_EQ(registers.ax, 0xFFFF);  // the XT's BIOS has no configuration table: carry set
}

TEST(MachineCodeTest, VectorsWithoutAServiceReturnUntouched) {
  Loaded loaded = LoadTickProgram();
  Registers windows;
  // Programs detect these services by a changed register, so a vector with nothing behind it must
  // return AX exactly as it came.
  windows.ax = 0x1600;  // no enhanced-mode Windows: AL stays 00h
  loaded.machine->Interrupt(0x2F, windows);
  EXPECT_EQ(windows.ax, 0x1600);
  Registers pci;
  pci.ax = 0xB101;  // no PCI BIOS: AH stays B1h
  loaded.machine->Interrupt(0x1A, pci);
  EXPECT_EQ(pci.ah(), 0xB1);
}

}  // namespace
}  // namespace vx::pc
