// COSMOTEST on the virtual PC: the machine code's stars, frames and pixels held against the
// mode's arithmetic done here in C++, the figures it reaches on slow and fast machines, and the
// star table's DOS block on every way out.
#include "shell/starfield.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "recording_sink.h"
#include "shell_machines.h"

namespace vx {
namespace {

// ---- the mode's arithmetic, as the machine code must do it ----

struct Star {
  std::int16_t x = 0, y = 0, z = 0, sx = 0, sy = 0, old_sx = 0, old_sy = 0, speed = 0;
};

std::int16_t Numerator(std::int16_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((value & 0xFF) << 8));
}
std::int16_t Quotient(std::int16_t value, std::int16_t z) {
  return static_cast<std::int16_t>(Numerator(value) / z);
}

class StarModel {
 public:
  StarModel() : stars_(kStarCount) {
    for (Star& star : stars_) {
      do {
        star.z = static_cast<std::int16_t>(NextRandom(1023) + 5);
        star.x = static_cast<std::int16_t>(NextRandom(640));
        star.y = static_cast<std::int16_t>(NextRandom(200) * 2);
        star.speed = static_cast<std::int16_t>(NextRandom(5) + 1);
        star.sx = static_cast<std::int16_t>(Quotient(star.x, star.z) + 319);
        star.sy = static_cast<std::int16_t>(Quotient(star.y, star.z) / 2 + 99);
      } while (!(star.z > 5 && star.sx > 0 && star.sx < 639 && star.sy > 0 && star.sy < 199));
    }
  }

  void Frame(bool saturated) {
    const std::uint16_t last = active_;
    for (std::uint16_t i = 0; i <= last; ++i) {
      Star& star = stars_[i];
      star.z = static_cast<std::int16_t>(star.z - star.speed);
      star.old_sx = star.sx;
      star.old_sy = star.sy;
      Project(star);
      if (star.z < 6 || star.sx < 0 || star.sx > 639 || star.sy < 0 || star.sy > 199) {
        star.z = 1023;
        star.speed = static_cast<std::int16_t>(NextRandom(5) + 1);
        star.x = static_cast<std::int16_t>(NextRandom(640));
        star.y = static_cast<std::int16_t>(NextRandom(200) * 2);
        if (!saturated && active_ < kMaxActiveStars) ++active_;
        Project(star);
      }
      if (star.old_sx != star.sx || star.old_sy != star.sy) {
        Plot(star.old_sx, star.old_sy, false);
        Plot(star.sx, star.sy, true);
      }
    }
  }

  const std::vector<Star>& stars() const { return stars_; }
  std::uint16_t active() const { return active_; }
  const std::array<std::uint8_t, 0x4000>& screen() const { return screen_; }

 private:
  std::uint16_t NextRandom(std::uint16_t n) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<std::uint16_t>((std::uint64_t{seed_} * n) >> 32);
  }
  static void Project(Star& star) {
    star.sx = static_cast<std::int16_t>(Quotient(star.x, star.z) + 319);
    star.sy = static_cast<std::int16_t>((Quotient(star.y, star.z) >> 1) + 99);
  }
  void Plot(std::int16_t x, std::int16_t y, bool colour) {
    const std::size_t at = (y & 1) * 0x2000 + (y >> 1) * 80 + (x >> 3);
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    screen_[at] = colour ? std::uint8_t(screen_[at] | mask) : std::uint8_t(screen_[at] & ~mask);
  }

  std::vector<Star> stars_;
  std::uint32_t seed_ = 1;
  std::uint16_t active_ = kInitialActiveStars;
  std::array<std::uint8_t, 0x4000> screen_{};
};

// ---- the mode on a machine ----

using testing::Boot;
using testing::Shipped;

constexpr pc::PcKey kEnter = pc::PcKey::Of(0x1C, 0x0D);
constexpr std::uint32_t kScreen = 0xB8000;

struct StarRun {
  StarfieldResult result;
  std::string output;
  std::vector<FrameReport> reports;
  std::vector<Star> table;           // as the last frame left it
  std::vector<std::uint8_t> screen;  // the 640x200 screen then
  std::uint8_t mode_in_frames = 0;   // the BIOS video mode while the stars move
};

// Runs the mode; after each frame `press_key` says whether a key is pressed now.
StarRun RunStars(pc::Machine& machine, const std::function<bool(const FrameReport&)>& press_key) {
  StarRun run;
  auto bench = bench::Bench::Load(machine);
  EXPECT_TRUE(bench);
  if (!bench) return run;
  testing::RecordingSink console;
  const pc::Memory& memory = machine.memory();
  run.result = RunStarfield(
      machine, console, DetectVideoConfig(machine), *bench, {}, [&](const FrameReport& report) {
        run.reports.push_back(report);
        run.mode_in_frames = memory.Read8(0x449);
        if (!press_key(report)) return;
        const std::uint32_t table = std::uint32_t{report.star_table} << 4;
        run.table.resize(kStarCount);
        for (std::uint32_t i = 0; i < kStarCount; ++i) {
          std::int16_t* fields = &run.table[i].x;
          for (std::uint32_t f = 0; f < 8; ++f) {
            fields[f] = static_cast<std::int16_t>(memory.Read16(table + i * 16 + f * 2));
          }
        }
        run.screen.resize(0x4000);
        for (std::uint32_t i = 0; i < 0x4000; ++i) run.screen[i] = memory.Read8(kScreen + i);
        machine.keyboard().Push(kEnter);
      });
  run.output = console.text();
  return run;
}

bool TooSlow(const FrameReport& report) {
  return report.timed && report.microseconds > kFrameBudgetMicroseconds;
}

// Replays the frames in the model, saturated from the frame after the first slow one, and holds
// the machine's count, table and screen against it.
void ExpectAsModelled(const StarRun& run) {
  ASSERT_FALSE(run.reports.empty());
  StarModel model;
  bool saturated = false;
  for (const FrameReport& report : run.reports) {
    EXPECT_EQ(report.timed, !saturated) << report.frame;
    model.Frame(saturated);
    ASSERT_EQ(report.active_stars, model.active()) << "frame " << report.frame;
    saturated = saturated || TooSlow(report);
  }
  ASSERT_EQ(run.table.size(), model.stars().size());
  for (std::size_t i = 0; i < kStarCount; ++i) {
    const Star& want = model.stars()[i];
    const Star& got = run.table[i];
    ASSERT_EQ(std::vector<std::int16_t>({got.x, got.y, got.z, got.sx, got.sy, got.speed}),
              std::vector<std::int16_t>({want.x, want.y, want.z, want.sx, want.sy, want.speed}))
        << "star " << i;
    // Stars never animated keep whatever the block held there.
    if (i <= model.active()) {
      EXPECT_EQ(got.old_sx, want.old_sx) << "star " << i;
      EXPECT_EQ(got.old_sy, want.old_sy) << "star " << i;
    }
  }
  EXPECT_TRUE(std::equal(run.screen.begin(), run.screen.end(), model.screen().begin()));
  EXPECT_EQ(run.screen.size(), model.screen().size());
}

std::string CountDown() {
  std::string text;
  for (int left = 3967; left >= 127; left -= 128) text += "\r" + std::to_string(left) + " ";
  return text;
}

struct FigureCase {
  const char* profile;   // a shipped profile, or "default" for the built-in XT
  std::uint16_t fewest;  // the figure the machine reaches
  std::uint16_t most;
  friend std::ostream& operator<<(std::ostream& out, const FigureCase& c) {
    return out << c.profile;
  }
};

class StarfieldFigureTest : public ::testing::TestWithParam<FigureCase> {};

// Until the count is settled (the first slow frame, or the limit) and long enough after it for
// many stars to start again.
TEST_P(StarfieldFigureTest, FramesAndFiguresFollowTheMachine) {
  const std::string name = GetParam().profile;
  auto profile = name == "default" ? pc::DefaultProfile() : Shipped(name);
  ASSERT_TRUE(profile);
  auto machine = Boot(*profile);
  ASSERT_TRUE(machine);
  std::uint32_t settled_at = 0;
  std::uint32_t frames_after = 0;
  const StarRun run = RunStars(*machine, [&](const FrameReport& report) {
    if (settled_at == 0 && TooSlow(report)) {
      settled_at = report.frame;
      frames_after = 200;
    } else if (settled_at == 0 && report.active_stars == kMaxActiveStars) {
      settled_at = report.frame;
      frames_after = 3;
    }
    return settled_at != 0 && report.frame == settled_at + frames_after;
  });
  ASSERT_EQ(run.result.exit_code, ExitCode::kStarfieldFinished);
  EXPECT_EQ(run.mode_in_frames, 6);
  EXPECT_EQ(machine->memory().Read8(0x449), 3);
  ExpectAsModelled(run);

  const std::uint16_t figure = run.result.active_stars;
  EXPECT_GE(figure, GetParam().fewest);
  EXPECT_LE(figure, GetParam().most);
  std::string line = "CosmoTest: " + std::to_string(figure);
  if (figure == kMaxActiveStars) line += " (maximum!)";
  EXPECT_EQ(run.output, "Initializing universe...\r\n" + CountDown() + line + "\r\n");
  // Every frame before the settling one kept within the budget, and the count stood still
  // after a slow one.
  for (const FrameReport& report : run.reports) {
    if (report.frame < settled_at) {
      EXPECT_FALSE(TooSlow(report)) << report.frame;
    }
    if (report.frame > settled_at && figure < kMaxActiveStars) {
      EXPECT_FALSE(report.timed);
      EXPECT_EQ(report.active_stars, figure);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, StarfieldFigureTest,
                         ::testing::Values(FigureCase{"default", 40, 250},
                                           FigureCase{"pentium-100", 4094, 4094}),
                         [](const auto& test_info) {
                           std::string name = test_info.param.profile;
                           for (char& c : name) c = (c == '-') ? '_' : c;
                           return name;
                         });

TEST(StarfieldTest, TwiceTheClockWithoutWaitStatesGivesTwiceTheFrameRate) {
  pc::MachineProfile profile = pc::DefaultProfile();
  profile.video[0].wait_states = 0;
  std::array<StarRun, 2> runs;
  for (int doubled = 0; doubled < 2; ++doubled) {
    profile.processor.clock_hz = 4772727u << doubled;
    auto machine = Boot(profile);
    ASSERT_TRUE(machine);
    runs[doubled] = RunStars(*machine, [](const FrameReport& report) { return TooSlow(report); });
    ASSERT_FALSE(runs[doubled].reports.empty());
  }
  // The same first frame in half the time, and about twice the stars in the budget.
  const double first_frame =
      double(runs[0].reports[0].microseconds) / double(runs[1].reports[0].microseconds);
  EXPECT_NEAR(first_frame, 2.0, 0.15);
  const double stars = double(runs[1].result.active_stars) / double(runs[0].result.active_stars);
  EXPECT_NEAR(stars, 2.0, 0.3);
}

TEST(StarfieldTest, KeyDuringTheCountDownEndsAfterTheFirstFrame) {
  auto machine = Boot(pc::DefaultProfile());
  ASSERT_TRUE(machine);
  machine->keyboard().Push(kEnter);
  const StarRun run = RunStars(*machine, [](const FrameReport&) { return true; });
  EXPECT_EQ(run.result.frames, 1u);
  ExpectAsModelled(run);  // stars 0 to 3 moved
  EXPECT_EQ(run.output, "Initializing universe...\r\n" + CountDown() +
                            "CosmoTest: " + std::to_string(run.result.active_stars) + "\r\n");
  // The key is left for whoever reads the keyboard next.
  Registers registers;
  registers.ax = 0x0100;
  machine->Interrupt(0x16, registers);
  EXPECT_FALSE(registers.zero);
  EXPECT_EQ(registers.ax, kEnter.word);
}

TEST(StarfieldTest, StarTableIsADosBlockGivenBackAtTheEnd) {
  auto machine = Boot(pc::DefaultProfile());
  ASSERT_TRUE(machine);
  const pc::DosMemory& blocks = machine->dos().blocks();
  const std::uint32_t free_before = blocks.HeapTotalFree();
  std::uint16_t table = 0;
  const StarRun run = RunStars(*machine, [&](const FrameReport& report) {
    table = report.star_table;
    EXPECT_TRUE(blocks.IsBlock(table));
    EXPECT_EQ(blocks.HeapTotalFree(), free_before - 65520);
    return report.frame == 5;
  });
  EXPECT_EQ(run.result.exit_code, ExitCode::kStarfieldFinished);
  EXPECT_NE(table, 0);
  EXPECT_FALSE(blocks.IsBlock(table));
  EXPECT_EQ(blocks.HeapTotalFree(), free_before);
}

// DOS is asked for the block; with one paragraph too few it refuses, and the mode ends in text
// mode with nothing held.
TEST(StarfieldTest, RefusedBlockEndsBeforeTheGraphics) {
  struct {
    std::uint16_t left;
    bool runs;
  } const cases[] = {{4095, true}, {4094, false}};
  for (const auto& c : cases) {
    auto machine = Boot(pc::DefaultProfile());
    ASSERT_TRUE(machine);
    Registers registers;
    registers.ax = 0x4800;
    registers.bx = 0xFFFF;
    machine->Interrupt(0x21, registers);
    ASSERT_TRUE(registers.carry);
    registers.bx = static_cast<std::uint16_t>(registers.bx - c.left);
    registers.ax = 0x4800;
    machine->Interrupt(0x21, registers);
    ASSERT_FALSE(registers.carry);
    const std::uint32_t free_before = machine->dos().blocks().HeapTotalFree();
    const StarRun run = RunStars(*machine, [](const FrameReport&) { return true; });
    EXPECT_EQ(machine->dos().blocks().HeapTotalFree(), free_before) << c.left;
    if (c.runs) {
      EXPECT_EQ(run.result.exit_code, ExitCode::kStarfieldFinished);
      continue;
    }
    EXPECT_EQ(run.result.exit_code, ExitCode::kStarfieldRefused);
    EXPECT_EQ(run.output, "Initializing universe...\r\nNot enough memory!\r\n");
    EXPECT_TRUE(run.reports.empty());
    EXPECT_EQ(machine->memory().Read8(0x449), 3);
  }
}

TEST(StarfieldTest, MonochromeAdapterIsRefusedBeforeAnythingChanges) {
  auto profile = Shipped("xt-mda");
  ASSERT_TRUE(profile);
  auto machine = Boot(*profile);
  ASSERT_TRUE(machine);
  const std::uint32_t free_before = machine->dos().blocks().HeapTotalFree();
  const StarRun run = RunStars(*machine, [](const FrameReport&) { return true; });
  EXPECT_EQ(run.result.exit_code, ExitCode::kStarfieldRefused);
  EXPECT_EQ(run.output, "Sorry, but cosmotesting requires CGA or higher.\r\n");
  EXPECT_EQ(machine->memory().Read8(0x449), 7);
  EXPECT_EQ(machine->dos().blocks().HeapTotalFree(), free_before);
}

// Frame code that never comes back (here the timer's start made to halt with interrupts off)
// ends the mode in text mode, with the block given back and interrupts as they were.
TEST(StarfieldTest, FrameThatDoesNotReturnEndsTheModeCleanly) {
  auto machine = Boot(pc::DefaultProfile());
  ASSERT_TRUE(machine);
  auto bench = bench::Bench::Load(*machine);
  ASSERT_TRUE(bench);
  const FarPointer start = bench->Address(bench::Symbol::kTimerStartFar);
  machine->Write8(start, 0xFA);          // CLI
  machine->Write8(start.Plus(1), 0xF4);  // HLT
  const std::uint32_t free_before = machine->dos().blocks().HeapTotalFree();
  const bool interrupts = machine->InterruptsEnabled();
  testing::RecordingSink console;
  const StarfieldResult result =
      RunStarfield(*machine, console, DetectVideoConfig(*machine), *bench);
  EXPECT_EQ(result.exit_code, ExitCode::kFatal);
  EXPECT_EQ(console.text(), "Initializing universe...\r\n" + CountDown() +
                                "The starfield code stopped unexpectedly.\r\n");
  EXPECT_EQ(machine->memory().Read8(0x449), 3);
  EXPECT_EQ(machine->dos().blocks().HeapTotalFree(), free_before);
  EXPECT_EQ(machine->InterruptsEnabled(), interrupts);
}

}  // namespace
}  // namespace vx
