/*
 * Checks a host's view of an emulated PC: a MachineScreen built over a booted Machine gives the
 * video mode, text cells, cursor, CGA pixels and a change counter, while MachineKeys carries keys
 * into the machine. The screen tests alter the machine by memory writes, INT 10h calls or machine
 * code and read the effect back through the view. The machine is declared before the view, so it
 * outlives it.
 */
#include "pc/machine_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::pc {
namespace {

// ASSERT_TRUE needs a void function, so a failed boot is only recorded here, with its error text,
// and a null pointer is returned.
std::unique_ptr<Machine> Boot(MachineProfile profile = DefaultProfile()) {
  MachineOptions options;
  options.power_on_time = PowerOnTime{0, 1990, 6, 1};
  auto booted = Machine::Boot(profile, options);
  EXPECT_TRUE(booted.machine) << booted.error;
  return std::move(booted.machine);
}

// AH picks the INT 10h function and AL its argument, so 0501h is function 05h for page 1. The
// registers are local: what the call returns is dropped.
void Video(Machine& machine, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
           std::uint16_t dx = 0) {
  Registers registers;
  registers.ax = ax;
  registers.bx = bx;
  registers.cx = cx;
  registers.dx = dx;
  machine.Interrupt(0x10, registers);
}

TEST(MachineScreenTest, TextCellsComeFromTheShownPage) {
  auto machine = Boot();
  MachineScreen screen(*machine);
  EXPECT_EQ(screen.mode(), ScreenMode::kText);
  EXPECT_EQ(screen.columns(), 80);
  EXPECT_EQ(screen.rows(), 25);
  // The low byte is the character and the high byte the attribute. Cell 81 below is row 1 * 80 +
  // column 1, at two bytes a cell.
  machine->Write16({0xB800, 0}, 0x1F41);
  machine->Write16({0xB800, 2 * 81}, 0x7042);  // row 1, column 1
  std::vector<TextCell> cells(80 * 25);
  screen.ReadText(cells);
  EXPECT_EQ(cells[0], (TextCell{'A', 0x1F}));
  EXPECT_EQ(cells[81], (TextCell{'B', 0x70}));
  EXPECT_EQ(cells[2], (TextCell{' ', 0x07}));
  // Page 1 starts 4000 bytes in: AH=05h shows it.
  machine->Write16({0xB800, 4096}, 0x0743);
  Video(*machine, 0x0501);
  screen.ReadText(cells);
  EXPECT_EQ(cells[0], (TextCell{'C', 0x07}));
}

TEST(MachineScreenTest, TheCursorFollowsTheBiosAndCanBeHidden) {
  auto machine = Boot();
  MachineScreen screen(*machine);
  // DH is the row and DL the column, while CursorState takes the column first.
  Video(*machine, 0x0200, 0, 0, 0x0305);  // row 3, column 5
  EXPECT_EQ(screen.cursor(), (CursorState{true, 5, 3}));
  Video(*machine, 0x0100, 0, 0x2000);  // start line with bit 5: no cursor
  EXPECT_FALSE(screen.cursor().visible);
}

TEST(MachineScreenTest, ModeSixPixelsAreReadInDisplayOrder) {
  auto machine = Boot();
  MachineScreen screen(*machine);
  Video(*machine, 0x0006);
  ASSERT_EQ(screen.mode(), ScreenMode::kCgaGraphics);
  machine->Write8({0xB800, 0}, 0x80);            // line 0, leftmost pixel
  machine->Write8({0xB800, 0x2000}, 0x01);       // line 1, eighth pixel
  machine->Write8({0xB800, 0x2000 + 80}, 0xF0);  // line 3
  std::vector<std::uint8_t> rows(80 * 200, 0xAA);
  screen.ReadPixels(rows);
  EXPECT_EQ(rows[0], 0x80);
  EXPECT_EQ(rows[80], 0x01);
  EXPECT_EQ(rows[3 * 80], 0xF0);
  EXPECT_EQ(rows[2 * 80], 0x00);
}

TEST(MachineScreenTest, PixelsOutsideCgaGraphicsAreDark) {
  auto machine = Boot();
  MachineScreen screen(*machine);
  machine->Write16({0xB800, 0}, 0xFFFF);  // text: a cell, not pixels
  std::vector<std::uint8_t> rows(80 * 200, 0xAA);
  screen.ReadPixels(rows);
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(MachineScreenTest, TheCounterGrowsOnlyWhenTheScreenMayHaveChanged) {
  auto machine = Boot();
  MachineScreen screen(*machine);
  std::uint64_t last = screen.change_counter();
  EXPECT_EQ(screen.change_counter(), last);
  // Ordinary memory is not the screen.
  machine->Write16({0x1000, 0}, 0x1234);
  EXPECT_EQ(screen.change_counter(), last);
  struct Change {
    const char* what;
    void (*make)(Machine&);
  };
  // The changes run in order on one machine, and each must raise the counter above the value the
  // one before it left.
  const Change changes[] = {
      {"a cell written",
       [](Machine& m) {
         // Offset 3998 is the last cell of the 80x25 page: (24 * 80 + 79) * 2.
         m.Write8({0xB800, 3998}, 'x');
       }},
      {"a cell in the second 16 KB",
       [](Machine& m) {
         m.Write8({0xB800, 0x7000}, 'y');
       }},
      {"the cursor moved", [](Machine& m) { Video(m, 0x0200, 0, 0, 0x0101); }},
      {"the mode set", [](Machine& m) { Video(m, 0x0001); }},
      {"machine code writing the screen",
       [](Machine& m) {
         // MOV AX,B800h; MOV ES,AX; MOV BYTE [ES:0002h],41h; RETF
         const std::vector<std::uint8_t> code = {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x26,
                                                 0xC6, 0x06, 0x02, 0x00, 0x41, 0xCB};
         const auto segment = m.LoadProgram(code);
         Registers registers;
         if (segment) m.RunRoutine({*segment, 0}, registers);
       }},
  };
  for (const Change& change : changes) {
    change.make(*machine);
    const std::uint64_t now = screen.change_counter();
    EXPECT_GT(now, last) << change.what;
    // A second reading with nothing changed in between must give the same value, so reading does
    // not itself count as a change.
    EXPECT_EQ(screen.change_counter(), now) << change.what;
    last = now;
  }
}

TEST(MachineKeysTest, KeysReachTheKeyboardAndTheEndOfInputIsKept) {
  auto machine = Boot();
  MachineKeys keys(*machine);
  EXPECT_TRUE(keys.PushKey(0x1C0D));
  ASSERT_TRUE(machine->keyboard().HasKey());
  Registers registers;  // AH=00h: take the key
  machine->Interrupt(0x16, registers);
  EXPECT_EQ(registers.ax, 0x1C0D);
  keys.EndOfInput();
  EXPECT_TRUE(machine->keyboard().Exhausted());
}

}  // namespace
}  // namespace vx::pc
