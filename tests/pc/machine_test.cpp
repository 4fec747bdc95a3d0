/*
 * Boots shipped and altered machine profiles and checks what a program on them would see: the BIOS
 * data area, interrupt answers, ports, video memory, DOS services and program loading. A typical
 * test fills a Registers, passes it to Interrupt and reads the answer from the same structure or
 * from memory. Time is emulated and moves on through Wait, BIOS waits and running code, so tick
 * counts can be checked against clock counts. When VELOXTAR_BINARY is defined, one test also runs
 * the built program as a child process.
 */
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "pc/bios/bios_data.h"
#include "pc/profile/profile_loader.h"
#include "shipped_machines.h"

namespace vx::pc {
namespace {

using testing::Boot;
using testing::kFolders;
using testing::Shipped;

// The BIOS keeps the tick count as two words at 0040:006C, low word first. Reading memory directly
// leaves the midnight flag alone, which INT 1Ah would clear.
std::uint32_t Ticks(Machine& machine) {
  return machine.memory().Read16(0x46C) | std::uint32_t(machine.memory().Read16(0x46E)) << 16;
}

TEST(MachineTest, EveryShippedProfileBoots) {
  auto names = KnownProfileNames(kFolders);
  // Without a minimum, an empty profile folder would let the loop below pass without checking
  // anything.
  ASSERT_GE(names.size(), 10u);
  for (const auto& name : names) {
    const MachineProfile profile = Shipped(name);
    auto machine = Boot(profile);
    ASSERT_TRUE(machine) << name;
    Memory& memory = machine->memory();
    EXPECT_EQ(memory.Read8(0x449), profile.boot_video_mode) << name;
    EXPECT_EQ(memory.Read16(0x413), profile.memory.conventional_kb) << name;
    // The word at 0040:0063 is the CRT controller's index port: 3B4h for monochrome mode 7, 3D4h
    // for the colour modes.
    EXPECT_EQ(memory.Read16(0x463), profile.boot_video_mode == 7 ? 0x3B4 : 0x3D4) << name;
    EXPECT_EQ(memory.Read8(0xFFFFE), profile.bios.model) << name;
    ASSERT_NE(machine->ActiveAdapter(), nullptr) << name;
    EXPECT_EQ(machine->ActiveAdapter()->State().mode, profile.boot_video_mode) << name;
    // The far jump at FFFF:0000 leads into the ROM.
    EXPECT_EQ(memory.Read8(0xFFFF0), 0xEA);
  }
}

// What the BIOS answers, by machine: the calls the video detection and model identification
// make.
TEST(MachineTest, ProfilesBuiltInCodeAreCheckedBeforeBooting) {
  // Each profile breaks one thing in an otherwise good default, so a refusal can be traced to that
  // setting.
  MachineProfile no_clock = DefaultProfile();
  no_clock.processor.clock_hz = 0;
  MachineProfile long_text = DefaultProfile();
  // FFF8h leaves 8 bytes before the end of a 64 KB segment, and this text has 35 characters.
  long_text.bios.texts = {{0xFFF8, "far too long for the end of the ROM"}};
  MachineProfile no_video = DefaultProfile();
  no_video.video.clear();
  MachineProfile unknown_chipset = DefaultProfile();
  unknown_chipset.video.front().chipset = "et5000";
  MachineProfile endless_refresh = DefaultProfile();
  // A hold as long as the interval would keep the memory busy all the time and leave the processor
  // no bus cycles.
  endless_refresh.memory.refresh_interval_ns = 2000;
  endless_refresh.memory.refresh_hold_ns = 2000;
  for (const MachineProfile& profile :
       {no_clock, long_text, no_video, unknown_chipset, endless_refresh}) {
    auto booted = Machine::Boot(profile);
    EXPECT_FALSE(booted.machine);
    EXPECT_FALSE(booted.error.empty());
  }
}

TEST(MachineTest, BiosAnswersAsTheMachinesAdaptersWould) {
  struct Case {
    const char* profile;
    int dcc_active;  // -1: AX=1A00h not offered (AL stays 00h)
    int dcc_alternate;
    int ega_bl;  // -1: AH=12h BL=10h not offered (BL stays 10h)
    int ega_bh;
    int ega_cl;
    std::uint16_t equipment_video;  // bits 4-5 of the equipment word
    bool config_table;
  };
  const Case cases[] = {
      {"ibm-5150", -1, 0, -1, 0, 0, 0x20, false},    {"xt-mda", -1, 0, -1, 0, 0, 0x30, false},
      {"xt-hercules", -1, 0, -1, 0, 0, 0x30, false}, {"xt-v20", -1, 0, -1, 0, 0, 0x20, false},
      {"pc-at", -1, 0, 3, 0, 9, 0x00, true},         {"386dx-33", 8, 0, 3, 0, 9, 0x00, true},
      {"486dx2-66", 8, 0, 3, 0, 9, 0x00, true},      {"pentium-100", 8, 0, 3, 0, 9, 0x00, true},
      {"vga-hercules", 8, 1, 3, 0, 9, 0x00, true},   {"ega-mda", -1, 0, 3, 0, 9, 0x30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    const MachineProfile profile = Shipped(c.profile);
    auto machine = Boot(profile);
    ASSERT_TRUE(machine);

    Registers dcc;
    dcc.ax = 0x1A00;
    machine->Interrupt(0x10, dcc);
    // A BIOS that knows the call puts 1Ah in AL, which is how programs tell that BL and BH hold
    // display codes.
    if (c.dcc_active < 0) {
      EXPECT_NE(dcc.al(), 0x1A);
    } else {
      EXPECT_EQ(dcc.al(), 0x1A);
      EXPECT_EQ(dcc.bl(), c.dcc_active);
      EXPECT_EQ(dcc.bh(), c.dcc_alternate);
    }

    Registers ega;
    ega.ax = 0x1200;
    // BL=10h selects the subfunction and doubles as a marker: a BIOS with this call overwrites it
    // with a memory size code, so 10h still there means nobody answered.
    ega.bx = 0x0010;
    machine->Interrupt(0x10, ega);
    if (c.ega_bl < 0) {
      EXPECT_EQ(ega.bl(), 0x10);
    } else {
      EXPECT_EQ(ega.bl(), c.ega_bl);
      EXPECT_EQ(ega.bh(), c.ega_bh);
      EXPECT_EQ(ega.cl(), c.ega_cl);
    }

    Registers equipment;
    machine->Interrupt(0x11, equipment);
    EXPECT_EQ(equipment.ax & 0x30, c.equipment_video);
    EXPECT_EQ(equipment.ax & 0x01, 1);  // a diskette drive
    EXPECT_EQ((equipment.ax & 0x02) != 0, profile.processor.coprocessor != Coprocessor::kNone);
    // INT 11h and the data area must agree, since programs use either one to find the equipment
    // word.
    EXPECT_EQ(equipment.ax, machine->memory().Read16(0x410));

    Registers memory_size;
    machine->Interrupt(0x12, memory_size);
    EXPECT_EQ(memory_size.ax, profile.memory.conventional_kb);

    Registers config;
    config.ax = 0xC000;
    machine->Interrupt(0x15, config);
    // A BIOS without the configuration table reports this through carry and AH=86h, so ES:BX may
    // be used only when carry is clear.
    EXPECT_EQ(config.carry, !c.config_table);
    if (c.config_table) {
      EXPECT_EQ(config.ah(), 0);
      const FarPointer table{config.es, config.bx};
      // The first word counts the bytes that follow it, which puts the model at offset 2, the
      // submodel at 3 and the revision at 4.
      EXPECT_EQ(machine->Read16(table), 8);
      EXPECT_EQ(machine->Read8(table.Plus(2)), profile.bios.model);
      EXPECT_EQ(machine->Read8(table.Plus(3)), profile.bios.submodel);
      EXPECT_EQ(machine->Read8(table.Plus(4)), profile.bios.revision);
    } else {
      EXPECT_EQ(config.ah(), 0x86);
    }
  }
}

TEST(MachineTest, TickCountRunsAt18Point2HzOfEmulatedTime) {
  auto machine = Boot(DefaultProfile(), 3600);
  const std::uint32_t start = Ticks(*machine);
  // An hour past midnight gives 65543 ticks, which no longer fits the low word, so this covers the
  // high word too. The product 4,295,455,200 exceeds 32 bits, hence the ull.
  EXPECT_EQ(start, 3600ull * 1193182 / 65536);
  machine->Wait(Cycles{machine->profile().processor.clock_hz * 10});  // ten seconds
  const std::uint32_t elapsed = Ticks(*machine) - start;
  // Ten seconds are 182.07 ticks; one either way allows for where in a tick period the wait
  // starts.
  EXPECT_GE(elapsed, 181u);
  EXPECT_LE(elapsed, 183u);
}

TEST(MachineTest, TickCountWrapsAtMidnightAndSetsTheFlag) {
  // Power-on is one second before midnight, so the two-second wait ends about one second, or 18
  // ticks, into the new day.
  auto machine = Boot(DefaultProfile(), 86399);
  EXPECT_EQ(machine->memory().Read8(0x470), 0);
  machine->Wait(Cycles{machine->profile().processor.clock_hz * 2});
  EXPECT_LT(Ticks(*machine), 40u);
  EXPECT_EQ(machine->memory().Read8(0x470), 1);
  Registers time;
  machine->Interrupt(0x1A, time);  // AH=00h reports the flag once
  EXPECT_EQ(time.al(), 1);
  // CX holds the high word and DX the low word of the count.
  EXPECT_EQ(std::uint32_t(time.cx) << 16 | time.dx, Ticks(*machine));
  Registers again;
  machine->Interrupt(0x1A, again);
  EXPECT_EQ(again.al(), 0);
}

TEST(MachineTest, KeysFromTheHostReachIntSixteen) {
  auto machine = Boot(DefaultProfile());
  Registers peek;
  peek.ax = 0x0100;
  machine->Interrupt(0x16, peek);
  // AH=01h only looks at the buffer: the zero flag means it is empty, and a waiting key stays
  // there. That is why the later AH=00h read gets the same 1E61h, scan code 1Eh with 'a'.
  EXPECT_TRUE(peek.zero);
  machine->keyboard().Push(PcKey::Of(0x1E, 'a'));
  machine->keyboard().Push(PcKey::Of(0x01, 0x1B));
  peek.ax = 0x0100;
  machine->Interrupt(0x16, peek);
  EXPECT_FALSE(peek.zero);
  EXPECT_EQ(peek.ax, 0x1E61);
  // The keys sit in the data area's buffer, as a program reading it directly expects.
  EXPECT_NE(machine->memory().Read16(0x41A), machine->memory().Read16(0x41C));
  Registers read;
  machine->Interrupt(0x16, read);
  EXPECT_EQ(read.ax, 0x1E61);
  // The last call left the key in AX, so AH must be set back to 00h before asking for the next
  // one.
  read.ax = 0;
  machine->Interrupt(0x16, read);
  EXPECT_EQ(read.ax, 0x011B);
  peek.ax = 0x0100;
  machine->Interrupt(0x16, peek);
  EXPECT_TRUE(peek.zero);
}

TEST(MachineTest, WaitingForAKeyLetsTimePassAndEndsWhenInputEnds) {
  auto machine = Boot(DefaultProfile());
  int refills = 0;
  // The refill is asked for keys while the BIOS waits. Enter comes only on the fiftieth request,
  // so the read must keep polling, and emulated time must move on meanwhile.
  machine->keyboard().SetRefill([&](Keyboard& keyboard) {
    if (++refills == 50) keyboard.Push(PcKey::Of(0x1C, 0x0D));
  });
  const std::uint32_t start = Ticks(*machine);
  Registers read;
  machine->Interrupt(0x16, read);
  EXPECT_EQ(read.ax, 0x1C0D);
  EXPECT_GT(Ticks(*machine), start);  // the clock ran while the BIOS waited
  // Ending the input is what lets this read return at all, as no key will come; the BIOS then
  // answers AX=0 and remembers that input ran out.
  machine->keyboard().SetRefill([](Keyboard& keyboard) { keyboard.EndInput(); });
  Registers none;
  machine->Interrupt(0x16, none);
  EXPECT_EQ(none.ax, 0);
  EXPECT_TRUE(machine->bios().input_exhausted());
}

TEST(MachineTest, TeletypeWritesAndScrollsTextMemory) {
  auto machine = Boot(DefaultProfile());
  // A and B fill the first two cells, CR and LF move to the start of row 1, and C lands there, 80
  // cells or 160 bytes in.
  for (char c : std::string("AB\r\nC")) {
    Registers tty;
    tty.ax = std::uint16_t(0x0E00 | std::uint8_t(c));
    machine->Interrupt(0x10, tty);
  }
  Memory& memory = machine->memory();
  EXPECT_EQ(memory.Read16(0xB8000), 0x0741);
  EXPECT_EQ(memory.Read16(0xB8002), 0x0742);
  EXPECT_EQ(memory.Read16(0xB8000 + 160), 0x0743);
  EXPECT_EQ(memory.Read16(0x450), 0x0101);  // row 1, column 1
  ASSERT_GE(machine->VideoMemory().size(), 4u);
  // VideoMemory shows the same bytes as the B800h segment: index 2 is the character of the second
  // cell.
  EXPECT_EQ(machine->VideoMemory()[2], 'B');
  Registers cursor;
  cursor.ax = 0x0300;
  machine->Interrupt(0x10, cursor);
  EXPECT_EQ(cursor.dx, 0x0101);
  // Going past the last row scrolls the screen up by one.
  Registers place;
  place.ax = 0x0200;
  // DX=184Fh is row 24, column 79, the last cell. Writing Z there pushes the cursor past the end,
  // so the screen scrolls and Z ends up at row 23, column 79.
  place.dx = 0x184F;
  machine->Interrupt(0x10, place);
  Registers tty;
  tty.ax = 0x0E5A;
  machine->Interrupt(0x10, tty);
  EXPECT_EQ(memory.Read16(0xB8000), 0x0743);  // row 1 moved to row 0
  EXPECT_EQ(memory.Read16(0xB8000 + 23 * 160 + 158), 0x075A);
}

TEST(MachineTest, ModeSetAndEightByEightFontUpdateTheDataArea) {
  struct Case {
    const char* profile;
    std::uint8_t rows_minus_one;
  };
  // With 8-line characters the EGA's 350 lines give 43 full rows and the VGA's 400 lines give 50.
  // The data area stores one less.
  for (const Case& c : {Case{"pc-at", 42}, Case{"386dx-33", 49}}) {
    SCOPED_TRACE(c.profile);
    auto machine = Boot(Shipped(c.profile));
    Registers mode;
    mode.ax = 0x0003;
    machine->Interrupt(0x10, mode);
    EXPECT_EQ(machine->memory().Read8(0x484), 24);
    // AL=02h loads the font into a character set but leaves the CRT controller alone.
    Registers load_only;
    load_only.ax = 0x1102;
    machine->Interrupt(0x10, load_only);
    EXPECT_EQ(machine->memory().Read8(0x484), 24);
    EXPECT_EQ(machine->ActiveAdapter()->State().rows, 25);
    Registers font;
    font.ax = 0x1112;
    machine->Interrupt(0x10, font);
    EXPECT_EQ(machine->memory().Read8(0x484), c.rows_minus_one);
    EXPECT_EQ(machine->memory().Read8(0x485), 8);
    Registers get;
    get.ax = 0x0F00;
    machine->Interrupt(0x10, get);
    EXPECT_EQ(get.al(), 3);
    EXPECT_EQ(get.ah(), 80);
    // A mode set that keeps the memory (AL bit 7) is reported with bit 7 until the next one.
    mode.ax = 0x0083;
    machine->Interrupt(0x10, mode);
    // Bit 7 is kept out of the mode byte at 0040:0049, yet AH=0Fh still reports it, so the BIOS
    // has to take it from somewhere other than that byte.
    EXPECT_EQ(machine->memory().Read8(0x449), 3);
    get.ax = 0x0F00;
    machine->Interrupt(0x10, get);
    EXPECT_EQ(get.al(), 0x83);
    mode.ax = 0x0003;
    machine->Interrupt(0x10, mode);
    get.ax = 0x0F00;
    machine->Interrupt(0x10, get);
    EXPECT_EQ(get.al(), 3);
  }
  // On a CGA the font call is not offered and changes nothing.
  auto cga = Boot(DefaultProfile());
  Registers font;
  font.ax = 0x1112;
  cga->Interrupt(0x10, font);
  // The byte stays 0 here, where the EGA and VGA machines above hold their row count.
  EXPECT_EQ(cga->memory().Read8(0x484), 0);
}

TEST(MachineTest, DosEnvironmentVectorsAndHeap) {
  auto plain = Boot(DefaultProfile());
  EXPECT_EQ(plain->GetEnvironment("OS"), std::nullopt);
  EXPECT_EQ(plain->GetEnvironment("COMSPEC"), "C:\\COMMAND.COM");

  auto parsed = ParseProfile("[environment]\nOS=Windows_NT\n", "os.ini");
  ASSERT_TRUE(parsed.profile);
  auto with_os = Boot(*parsed.profile);
  EXPECT_EQ(with_os->GetEnvironment("OS"), "Windows_NT");
  EXPECT_EQ(with_os->GetEnvironment("os"), std::nullopt);  // names match exactly

  // The heap is conventional memory above DOS, the PSP and the 64 KB program segment.
  const std::uint32_t heap_start = (std::uint32_t(plain->dos().program_segment()) << 4) + 0x10000;
  EXPECT_EQ(plain->HeapTotalFree(), 640u * 1024 - heap_start);
  EXPECT_EQ(plain->HeapLargestFree(), plain->HeapTotalFree());
  const std::uint32_t free = plain->HeapTotalFree();
  EXPECT_TRUE(plain->HeapAllocate(1000));
  EXPECT_EQ(plain->HeapTotalFree(), free - 1000);
  // With 1000 bytes taken, the earlier total is 1000 more than what is left, so this request must
  // fail.
  EXPECT_FALSE(plain->HeapAllocate(free));
  plain->HeapRelease(5000);  // more than was taken: back to all free, not beyond
  EXPECT_EQ(plain->HeapTotalFree(), free);
  auto small = Boot(Shipped("ibm-5150"));
  EXPECT_LT(small->HeapTotalFree(), 256u * 1024 - 0x10000);

  const FarPointer handler{0x1234, 0x5678};
  const FarPointer old = plain->GetVector(0x1C);
  plain->SetVector(0x1C, handler);
  EXPECT_EQ(plain->GetVector(0x1C), handler);
  Registers get;
  get.ax = 0x351C;
  // DOS functions 35h and 25h must work on the same vector table as GetVector and SetVector: one
  // reads what SetVector wrote, the other puts the old handler back for GetVector to see.
  plain->Interrupt(0x21, get);
  EXPECT_EQ(get.es, 0x1234);
  EXPECT_EQ(get.bx, 0x5678);
  Registers set;
  set.ax = 0x251C;
  set.ds = old.segment;
  set.dx = old.offset;
  plain->Interrupt(0x21, set);
  EXPECT_EQ(plain->GetVector(0x1C), old);
}

TEST(MachineTest, ProgramsLoadOneAfterAnotherBelowTheStack) {
  auto machine = Boot(DefaultProfile());
  const std::vector<std::uint8_t> first(100, 0x90);
  const std::vector<std::uint8_t> second(20, 0xC3);
  auto a = machine->LoadProgram(first);
  auto b = machine->LoadProgram(second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, machine->dos().program_segment());
  // 100 bytes are 6.25 paragraphs of 16 bytes, so the next program starts 7 paragraphs on.
  EXPECT_EQ(*b, *a + 7);  // 100 bytes rounded up to whole paragraphs
  EXPECT_EQ(machine->memory().Read8(std::uint32_t(*b) << 4), 0xC3);
  // With the two programs above taking 144 bytes, this one would still end inside the 64 KB
  // segment. Its refusal shows that the limit lies lower, leaving room for the stack.
  const std::vector<std::uint8_t> huge(0x10000 - 1000, 0);
  EXPECT_FALSE(machine->LoadProgram(huge));
  EXPECT_FALSE(machine->LoadProgram({}));
}

TEST(MachineTest, PlatformCallsCostTheSameEveryTime) {
  auto run = [] {
    auto machine = Boot(DefaultProfile());
    for (int i = 0; i < 1000; ++i) {
      machine->Out8(0x43, 0x00);
      machine->In8(0x40);
      machine->Read16({0x0040, 0x006C});
    }
    // Both the clock and the tick count are compared between two fresh machines, so a cost that
    // depended on the host's own speed would show up here.
    return std::pair(machine->Now().count, Ticks(*machine));
  };
  const auto first = run();
  EXPECT_GT(first.first, 0u);
  EXPECT_EQ(run(), first);
}

TEST(MachineTest, UnknownFunctionsAreNotedOnce) {
  auto machine = Boot(DefaultProfile());
  for (int i = 0; i < 3; ++i) {
    Registers vesa;
    vesa.ax = 0x4F00;
    machine->Interrupt(0x10, vesa);
    // An unknown call must leave AX as it was, because callers detect support by a changed AL.
    EXPECT_EQ(vesa.ax, 0x4F00);  // a VESA BIOS would answer AL=4Fh
  }
  EXPECT_EQ(machine->bios().unknown_functions().size(), 1u);
}

#ifdef VELOXTAR_BINARY
// Runs the program through the shell, with the profile name in an environment variable. Error
// output is merged in because popen captures only standard output, and input comes from /dev/null
// so the child cannot wait for a key. Text is appended to output, so callers clear it between
// runs. The result is the exit code, or -1 if the pipe could not be opened or the child did not
// exit normally.
int RunVeloxtar(const std::string& machine, std::string& output,
                const std::string& arguments = "-i") {
  const std::string command = "VELOXTAR_MACHINE='" + machine + "' '" + VELOXTAR_BINARY + "' " +
                              arguments + " 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MachineTest, VeloxtarRefusesBrokenAndUnknownProfiles) {
  const auto broken = std::filesystem::temp_directory_path() / "veloxtar_broken_profile.ini";
  {
    std::ofstream file(broken);
    file << "[machine]\nname=Broken\n\n[processor]\nclock=fast\n";
  }
  std::string output;
  EXPECT_NE(RunVeloxtar(broken.string(), output), 0);
  // A nonzero result alone could also come from a crash (-1), so the message is checked as well.
  EXPECT_NE(output.find(broken.string() + ", line 5, key clock"), std::string::npos) << output;
  std::filesystem::remove(broken);

  output.clear();
  EXPECT_NE(RunVeloxtar("no-such-machine", output), 0);
  EXPECT_NE(output.find("known profiles: 386dx-33"), std::string::npos) << output;

  // A good profile boots and runs the program: -i ends with its exit code.
  output.clear();
  EXPECT_EQ(RunVeloxtar("pc-at", output), 4) << output;
  EXPECT_NE(output.find("Score:"), std::string::npos) << output;
}
#endif

// A CRT controller answers at `index_port` when its cursor register keeps what is written.
bool CrtcAnswers(Machine& machine, std::uint16_t index_port) {
  // Index 0Fh is the low byte of the cursor location. The probe overwrites it, so the cursor no
  // longer matches the BIOS's record afterwards.
  machine.Out8(index_port, 0x0F);
  machine.Out8(std::uint16_t(index_port + 1), 0x5A);
  return machine.In8(std::uint16_t(index_port + 1)) == 0x5A;
}

TEST(MachineTest, ARoutineAbandonedInsideATimerHandlerLeavesTheTickRunning) {
  auto machine = Boot(DefaultProfile());
  // A timer handler that never returns, then a routine that waits with interrupts on.
  const std::vector<std::uint8_t> code = {0xEB, 0xFE,         // 0: handler: JMP $
                                          0xFB, 0xEB, 0xFE};  // 2: STI; JMP $
  const auto segment = machine->LoadProgram(code);
  ASSERT_TRUE(segment);
  const FarPointer system_tick = machine->GetVector(0x08);
  machine->SetVector(0x08, {*segment, 0});
  Registers registers;
  // Two million clocks are about 0.4 seconds at 4.77 MHz, several tick periods, so the timer is
  // sure to enter the handler that never returns before the limit ends the run.
  EXPECT_EQ(machine->RunRoutine({*segment, 2}, registers, 2'000'000), RunOutcome::kCycleLimit);
  // The handler never sent its end-of-interrupt. An in-service bit left set for the timer would
  // block further ticks, so abandoning the routine has to clear it.
  EXPECT_EQ(machine->interrupt_controller().isr(), 0);
  machine->SetVector(0x08, system_tick);
  const std::uint32_t before = Ticks(*machine);
  // About one emulated second at 4.77 MHz: the system tick must go on.
  EXPECT_EQ(machine->RunRoutine({*segment, 2}, registers, 4'772'727), RunOutcome::kCycleLimit);
  // One second is 18.2 ticks; 17 allows for the position within a period at the start.
  EXPECT_GE(Ticks(*machine) - before, 17u);
}

TEST(MachineTest, AVgaInModeSevenAnswersAtTheMonochromePorts) {
  auto machine = Boot(Shipped("386dx-33"));
  ASSERT_TRUE(machine);
  // In its colour text mode the VGA is silent at 3B4h, which makes the answer after the mode 7
  // call below a real change.
  EXPECT_FALSE(CrtcAnswers(*machine, 0x3B4));
  Registers mode;
  mode.ax = 0x0007;
  machine->Interrupt(0x10, mode);
  EXPECT_TRUE(CrtcAnswers(*machine, 0x3B4));
  EXPECT_FALSE(CrtcAnswers(*machine, 0x3D4));
  // The EGA information call says so in BH, as the BIOS reads it from its CRT port.
  Registers info;
  info.ax = 0x1200;
  info.bx = 0x0010;
  machine->Interrupt(0x10, info);
  // BH=1 means the monochrome ports are in use, and BL=3 that the adapter has 256 KB; only BH
  // follows the mode.
  EXPECT_EQ(info.bh(), 1);
  EXPECT_EQ(info.bl(), 3);
  mode.ax = 0x0003;
  machine->Interrupt(0x10, mode);
  info.ax = 0x1200;
  info.bx = 0x0010;
  machine->Interrupt(0x10, info);
  EXPECT_EQ(info.bh(), 0);
  // With a Hercules card beside it the monochrome ports stay the Hercules card's.
  auto pair = Boot(Shipped("vga-hercules"));
  ASSERT_TRUE(pair);
  // Each port pair now has its own card, so both answer at once, unlike the single VGA above.
  EXPECT_TRUE(CrtcAnswers(*pair, 0x3B4));
  EXPECT_TRUE(CrtcAnswers(*pair, 0x3D4));
}

TEST(MachineTest, AtClassMachinesHaveTheTimersReadBackCommand) {
  struct Case {
    const char* profile;
    bool read_back;
  };
  for (const Case& c : {Case{"pc-at", true}, Case{"pentium-100", true}, Case{"xt-v20", false},
                        Case{"ibm-5150", false}}) {
    auto machine = Boot(Shipped(c.profile));
    ASSERT_TRUE(machine) << c.profile;
    // Counter 2 holds 1234h with its gate low (port 61h bit 0), so it stands still.
    machine->Out8(0x61, machine->In8(0x61) & 0xFC);
    // B6h selects counter 2, low then high byte, mode 3. Its low six bits, 36h, are what a status
    // read gives back later.
    machine->Out8(0x43, 0xB6);
    machine->Out8(0x42, 0x34);
    machine->Out8(0x42, 0x12);
    // Read-back of counter 2's status; the 8253 ignores it and shows the count.
    machine->Out8(0x43, 0xE8);
    // A timer with read-back now returns the latched status. One without it returns the low byte
    // of the count, 34h, which cannot be mistaken for 36h.
    const std::uint8_t first = machine->In8(0x42);
    if (c.read_back) {
      // The mask drops the two top status bits, the output level and the null count flag, which do
      // not come from the control word.
      EXPECT_EQ(first & 0x3F, 0x36) << c.profile;  // low then high byte, mode 3, binary
    } else {
      EXPECT_NE(first & 0x3F, 0x36) << c.profile;
    }
  }
}

}  // namespace
}  // namespace vx::pc
