#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recording_sink.h"
#include "support/fake_platform.h"

namespace vx {
namespace {

using testing::RecordingSink;

// A PC/AT-like fake: colour text mode, a BIOS that answers the calls the start-up makes, and
// a processor whose class and CR0 the test chooses (the start-up routines' entries are at
// offsets 0 and 3 of the first program loaded; the routines of later programs return at once).
class StartupPlatform : public testing::FakePlatform {
 public:
  // The last-row byte at 40:84 is not written here; the CGA case of CondensedTest counts on it
  // staying 0.
  StartupPlatform() {
    Write8({0x40, 0x49}, 3);
    Write16({0x40, 0x4A}, 80);
    OnInterrupt(0x10, [this](Registers& r) { Video(r); });
    OnInterrupt(0x16, [](Registers& r) { r.zero = false; });  // a key is always waiting
  }

  // Answers by address instead of executing code. A call before any program is loaded faults, and
  // so does an unexpected offset in the first program, so a wrong entry point cannot pass for a
  // good one.
  RunOutcome RunRoutine(FarPointer entry, Registers& registers, std::uint64_t) override {
    if (!first_segment_) return RunOutcome::kFault;
    if (entry.segment != *first_segment_) return RunOutcome::kReturned;
    if (entry.offset == 0) {
      registers.ax = processor_class;
      return RunOutcome::kReturned;
    }
    if (entry.offset == 3) {
      // Counted before the fault is considered, so a trapped read counts too.
      ++cr0_reads;
      if (cr0_faults) return RunOutcome::kFault;
      // Bit 0 is PE. Bit 4 is set in both values, so code that took any nonzero word for protected
      // mode would fail the real mode case.
      registers.ax = protected_mode ? 0x0011 : 0x0010;
      return RunOutcome::kReturned;
    }
    return RunOutcome::kFault;
  }

  std::optional<std::uint16_t> LoadProgram(std::span<const std::uint8_t> image) override {
    // Each program gets its own block, as DOS gives it.
    const auto segment = static_cast<std::uint16_t>(next_segment_);
    WriteBlock({segment, 0}, image);
    // Rounds the size up to whole 16-byte paragraphs: a 17-byte image takes two, so after a first
    // load at 1000h the next one goes to 1002h.
    next_segment_ += static_cast<std::uint16_t>((image.size() + 15) / 16);
    // Only the first load is remembered, so the start-up routines must be loaded before the bench
    // for RunRoutine to answer for them.
    if (!first_segment_) first_segment_ = segment;
    return segment;
  }

  // Handed back as it is, so a test can also supply a class that no processor has.
  std::uint16_t processor_class = 0;
  bool protected_mode = false;
  bool cr0_faults = false;
  int cr0_reads = 0;
  std::string video_class = "CGA";  // which adapter the BIOS reports: CGA, EGA or VGA
  std::vector<std::uint16_t> video_calls;

 private:
  void Video(Registers& r) {
    // AX is noted before the branches below overwrite it, so the list holds the calls as they were
    // made.
    video_calls.push_back(r.ax);
    if (r.ax == 0x1A00 && video_class == "VGA") {
      r.ax = 0x001A;
      r.bx = 0x0008;
    } else if (r.ah() == 0x12 && r.bl() == 0x10 && video_class != "CGA") {
      // On CGA this branch is skipped and BL keeps the 10h it came with, the usual sign that there
      // is no EGA BIOS.
      r.bx = 0x0003;
      r.cx = 0x0009;
    } else if (r.ax == 0x1112) {
      // Stores the last row for 50 rows on VGA and 43 otherwise. A font wrongly loaded on CGA
      // would therefore leave 42 here, where CondensedTest expects 0.
      Write8({0x40, 0x84}, video_class == "VGA" ? 49 : 42);
    } else if (r.ah() == 0x00) {
      // The mode is kept in the BIOS data area, so a later AH=0Fh query or direct read sees the
      // mode last set.
      Write8({0x40, 0x49}, r.al());
    } else if (r.ah() == 0x0F) {
      r.ax = Registers::Word(80, Read8({0x40, 0x49}));
    }
  }

  std::optional<std::uint16_t> first_segment_;
  std::uint32_t next_segment_ = 0x1000;
};

struct Seen {
  int profile_once = 0;
  int profile_continuous = 0;
  int interactive = 0;
  int screen_size_changes = 0;
  std::optional<Settings> settings;
};

// The callbacks hold a reference to the Seen, which must outlive the returned modes. Their results
// 4, 5 and 0 become the program's exit code. Since 5 is also the code of the protected mode
// refusal, tests check the counters or the text as well.
RunModes StandInModes(Seen& seen) {
  RunModes modes;
  modes.profile_once = [&seen](bench::Bench&, TextSink& console) {
    ++seen.profile_once;
    console.Write("once\r\n");
    return 4;
  };
  modes.profile_continuous = [&seen](bench::Bench&, TextSink&) {
    ++seen.profile_continuous;
    return 5;
  };
  modes.interactive = [&seen](Platform&, TextSink&, const Settings& settings, const StartupState&,
                              bench::Bench* bench) {
    ++seen.interactive;
    seen.settings = settings;
    // The interactive mode must be given a loaded bench, even when the arguments ask for no
    // profiling.
    EXPECT_NE(bench, nullptr);
    return 0;
  };
  modes.screen_size_changed = [&seen] { ++seen.screen_size_changes; };
  return modes;
}

struct RunResult {
  int exit_code = -1;
  std::string output;
};

// The arguments are the parameters alone, without a program name. All output is collected in a
// sink local to the run, so its text is copied into the result before returning.
RunResult RunVeloxtar(StartupPlatform& platform, std::vector<std::string> arguments, Seen& seen) {
  RecordingSink echo;
  RunResult result;
  result.exit_code =
      RunProgram(platform, CommandLine::FromArguments(arguments), StandInModes(seen), &echo);
  result.output = echo.text();
  return result;
}

const std::string kBannerLine = std::string(kBanner) + "\r\n";

// Each line ends in CR LF, the empty first one included.
std::string HelpText() {
  std::string text;
  for (const std::string_view line : kHelpLines) text += std::string(line) + "\r\n";
  return text;
}

TEST(StartupTest, HelpWinsWhateverElseIsOnTheLine) {
  const std::vector<std::vector<std::string>> lines = {{"-h"},
                                                       {"-?"},
                                                       {"/H"},
                                                       {"-i", "-h"},
                                                       {"COSMOTEST", "-?"},
                                                       {"db.ini", "-l", "/help"},
                                                       {"--help"},
                                                       {"-help"},
                                                       {"-i", "--HELP"}};
  for (const auto& arguments : lines) {
    StartupPlatform platform;
    // A 386 in protected mode would normally be refused with exit code 5. Getting 10 without a
    // single CR0 read shows that help is handled before the processor check.
    platform.processor_class = 2;
    platform.protected_mode = true;
    Seen seen;
    const RunResult result = RunVeloxtar(platform, arguments, seen);
    EXPECT_EQ(result.exit_code, 10) << arguments[0];
    EXPECT_EQ(result.output, kBannerLine + HelpText());
    EXPECT_EQ(seen.profile_once + seen.profile_continuous + seen.interactive, 0);
    EXPECT_EQ(platform.cr0_reads, 0);
  }
}

TEST(StartupTest, HelpTextIsFourteenLinesInOrder) {
  ASSERT_EQ(kHelpLines.size(), 14u);
  EXPECT_EQ(kHelpLines[0], "");
  EXPECT_EQ(kHelpLines[3], "  -c       Attempt setting \"condensed\" mode on VGA and EGA systems");
  EXPECT_EQ(kHelpLines[13], "  FILENAME Specify an alternate database filename");
  // The format is checked from the third line on. Two blanks and a 9-character field put the
  // description at index 11: "-c" is followed by seven blanks, FILENAME by one.
  for (std::size_t i = 2; i < kHelpLines.size(); ++i) {
    EXPECT_EQ(kHelpLines[i].substr(0, 2), "  ");
    EXPECT_EQ(kHelpLines[i][10], ' ') << i;  // the option fills a 9-character field
    EXPECT_NE(kHelpLines[i][11], ' ') << i;
  }
}

TEST(StartupTest, CosmotestAsFirstParameterInAnyCaseEvenInProtectedMode) {
  for (const char* keyword : {"COSMOTEST", "cosmotest", "CosmoTest"}) {
    StartupPlatform platform;
    platform.processor_class = 2;
    platform.protected_mode = true;
    Seen seen;
    const RunResult result = RunVeloxtar(platform, {keyword, "-i", "-l"}, seen);
    // Code 3 means that the starfield ran to its end. The fake always has a key waiting and its
    // later routines return at once, so the mode cannot run on here.
    EXPECT_EQ(result.exit_code, 3) << keyword;
    EXPECT_NE(result.output.find("Initializing universe...\r\n"), std::string::npos);
    // Only the label is looked for, because the figure after it means nothing on a platform that
    // executes no machine code.
    EXPECT_NE(result.output.find("CosmoTest: "), std::string::npos);
    EXPECT_EQ(seen.profile_once + seen.profile_continuous, 0);
    EXPECT_EQ(platform.cr0_reads, 0);
  }
}

TEST(StartupTest, CosmotestLaterIsTheDatabaseName) {
  StartupPlatform platform;
  Seen seen;
  // The keyword counts only as the first parameter; after -q it is an ordinary file name, and the
  // interactive mode starts.
  const RunResult result = RunVeloxtar(platform, {"-q", "cosmotest"}, seen);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_TRUE(seen.settings);
  EXPECT_EQ(seen.settings->database_file_name, "cosmotest");
}

TEST(StartupTest, CosmotestRefusedOnMonochrome) {
  StartupPlatform platform;
  platform.Write8({0x40, 0x49}, 7);
  // Only a monochrome controller answers.
  std::uint8_t index = 0, cursor = 0;
  platform.OnOut(0x3B4, [&](std::uint8_t v) { index = v; });
  // Register 0Fh keeps what is written to it and port 3B5h reads it back, the usual sign of a CRT
  // controller. Nothing is set up to answer at the colour ports.
  platform.OnOut(0x3B5, [&](std::uint8_t v) { cursor = index == 0x0F ? v : cursor; });
  platform.OnIn(0x3B5, [&] { return cursor; });
  Seen seen;
  const RunResult result = RunVeloxtar(platform, {"COSMOTEST"}, seen);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output, kBannerLine + "Sorry, but cosmotesting requires CGA or higher.\r\n");
}

// One processor state and command line, with the outcome expected. A faulting CR0 read leads to
// refusal even when protected_mode is false.
struct ProtectedCase {
  std::uint16_t processor_class;
  bool protected_mode;
  bool cr0_faults;
  std::vector<std::string> arguments;
  bool refused;
};

class ProtectedModeTest : public ::testing::TestWithParam<ProtectedCase> {};

TEST_P(ProtectedModeTest, RefusedUnlessRealModeOrOverridden) {
  const ProtectedCase& c = GetParam();
  StartupPlatform platform;
  platform.processor_class = c.processor_class;
  platform.protected_mode = c.protected_mode;
  platform.cr0_faults = c.cr0_faults;
  Seen seen;
  const RunResult result = RunVeloxtar(platform, c.arguments, seen);
  if (c.refused) {
    EXPECT_EQ(result.exit_code, 5);
    std::string expected = kBannerLine;
    for (const std::string_view line : kProtectedModeLines) expected += std::string(line) + "\r\n";
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(seen.profile_once, 0);
  } else {
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(seen.profile_once, 1);
  }
  // CR0 is only ever read on a 386 or later.
  if (c.processor_class < 2) {
    EXPECT_EQ(platform.cr0_reads, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Processors, ProtectedModeTest,
    ::testing::Values(ProtectedCase{0, true, false, {"-i"}, false},  // 8086: never asked
                      ProtectedCase{1, true, false, {"-i"}, false},  // 80286: never asked
                      ProtectedCase{2, false, false, {"-i"}, false},
                      ProtectedCase{2, true, false, {"-i"}, true},
                      ProtectedCase{2, true, false, {"-i", "/P"}, false},
                      ProtectedCase{2, false, true, {"-i"}, true},     // reading CR0 trapped
                      ProtectedCase{7, true, false, {"-i"}, false}));  // nonsense counts as 8086

TEST(StartupTest, ProcessorClassReachesTheSettings) {
  for (const std::uint16_t processor_class : {0, 1, 2}) {
    StartupPlatform platform;
    platform.processor_class = processor_class;
    Seen seen;
    // Without arguments the interactive mode starts, and that is the one that receives the
    // Settings.
    RunVeloxtar(platform, {}, seen);
    ASSERT_TRUE(seen.settings);
    EXPECT_EQ(seen.settings->processor_class, processor_class);
  }
}

struct SettingsCase {
  std::vector<std::string> arguments;
  Settings expected;
};

// Starts from the default Settings, so each case names only what its command line changes, and the
// comparison also proves that the other switches stayed at their defaults.
Settings With(std::function<void(Settings&)> change) {
  Settings settings;
  change(settings);
  return settings;
}

class SettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// The processor class is not compared here, since it comes from the machine and not from the
// command line; ProcessorClassReachesTheSettings covers it.
TEST_P(SettingsTest, CommandLineFillsTheSettings) {
  StartupPlatform platform;
  Seen seen;
  const RunResult result = RunVeloxtar(platform, GetParam().arguments, seen);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_TRUE(seen.settings);
  const Settings& got = *seen.settings;
  const Settings& want = GetParam().expected;
  EXPECT_EQ(got.sound_enabled, want.sound_enabled);
  EXPECT_EQ(got.skip_cpu_detection, want.skip_cpu_detection);
  EXPECT_EQ(got.skip_video_detection, want.skip_video_detection);
  EXPECT_EQ(got.raw_mhz, want.raw_mhz);
  EXPECT_EQ(got.special_effects_disabled, want.special_effects_disabled);
  EXPECT_EQ(got.search_distance, want.search_distance);
  EXPECT_EQ(got.database_file_name, want.database_file_name);
}

// The number must follow -d directly; in "-d 5" the 5 becomes the file name. Only the low 8 bits
// are kept: 300 gives 300 - 256 = 44, -1 gives 255 and 256 gives 0. A dollar sign marks
// hexadecimal, so $10 is 16, and -dx leaves the default.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsTest,
    ::testing::Values(SettingsCase{{}, Settings{}},
                      SettingsCase{{"-q", "/S", "-v", "-r", "-K"}, With([](Settings& s) {
                                     // The five switches are given with either lead character and
                                     // in either case, and each must set its own field.
                                     s.sound_enabled = false;
                                     s.skip_cpu_detection = true;
                                     s.skip_video_detection = true;
                                     s.raw_mhz = true;
                                     s.special_effects_disabled = true;
                                   })},
                      SettingsCase{{"-d", "5"},
                                   With([](Settings& s) { s.database_file_name = "5"; })},
                      SettingsCase{{"-d0"}, Settings{}},
                      SettingsCase{{"-d300"}, With([](Settings& s) { s.search_distance = 44; })},
                      SettingsCase{{"-d$10"}, With([](Settings& s) { s.search_distance = 16; })},
                      SettingsCase{{"-d-1"}, With([](Settings& s) { s.search_distance = 255; })},
                      SettingsCase{{"-d256"}, With([](Settings& s) { s.search_distance = 0; })},
                      SettingsCase{{"-dx"}, Settings{}},
                      SettingsCase{{"one.ini", "two.ini"},
                                   With([](Settings& s) { s.database_file_name = "one.ini"; })},
                      SettingsCase{{std::string(200, 'n')}, With([](Settings& s) {
                                     // A name of 200 characters is cut to its first 128.
                                     s.database_file_name = std::string(128, 'n');
                                   })}));

TEST(StartupTest, ProfileOnceWinsOverContinuous) {
  StartupPlatform platform;
  Seen seen;
  // -i stands last on the line and still wins, so the choice does not depend on the order of the
  // switches.
  const RunResult result = RunVeloxtar(platform, {"-l", "-i"}, seen);
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(seen.profile_once, 1);
  EXPECT_EQ(seen.profile_continuous, 0);
  EXPECT_EQ(result.output, kBannerLine + "once\r\n");
}

TEST(StartupTest, ContinuousMode) {
  StartupPlatform platform;
  Seen seen;
  EXPECT_EQ(RunVeloxtar(platform, {"/L"}, seen).exit_code, 5);
  EXPECT_EQ(seen.profile_continuous, 1);
  EXPECT_EQ(seen.interactive, 0);
}

struct CondensedCase {
  const char* video_class;
  bool condensed;
  std::uint8_t last_row;
};

class CondensedTest : public ::testing::TestWithParam<CondensedCase> {};

TEST_P(CondensedTest, EightByEightFontOnEgaAndVga) {
  StartupPlatform platform;
  platform.video_class = GetParam().video_class;
  Seen seen;
  EXPECT_EQ(RunVeloxtar(platform, {"-c", "-i"}, seen).exit_code, 4);
  const bool font_loaded = std::find(platform.video_calls.begin(), platform.video_calls.end(),
                                     0x1112) != platform.video_calls.end();
  EXPECT_EQ(font_loaded, GetParam().condensed);
  // The screen size callback must come exactly once when the font is loaded and not at all on CGA,
  // where -c is ignored without an error.
  EXPECT_EQ(seen.screen_size_changes, GetParam().condensed ? 1 : 0);
  EXPECT_EQ(platform.Read8({0x40, 0x84}), GetParam().last_row);
}

INSTANTIATE_TEST_SUITE_P(Adapters, CondensedTest,
                         ::testing::Values(CondensedCase{"CGA", false, 0},
                                           CondensedCase{"EGA", true, 42},
                                           CondensedCase{"VGA", true, 49}));

TEST(StartupTest, StartUpStepsPutTheMachineInAKnownState) {
  StartupPlatform platform;
  // Replaces the text mode set by the constructor, so StartUp has something to correct.
  platform.Write8({0x40, 0x49}, 0x13);  // left in a graphics mode
  Program program(platform);
  const StartupState& state = program.StartUp();
  EXPECT_EQ(platform.video_calls.front(), 0x0003);  // text mode first
  // Channel 0: mode 2, full count, with interrupts off around it and restored after.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> timer_writes;
  // Keeps only the writes to the timer's control port and channel 0, in order. 34h selects channel
  // 0, low byte then high byte, mode 2; a count of two zero bytes means 65536.
  for (const auto& write : platform.port_writes()) {
    if (write.first == 0x43 || write.first == 0x40) timer_writes.push_back(write);
  }
  EXPECT_EQ(timer_writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{
                              {0x43, 0x34}, {0x40, 0x00}, {0x40, 0x00}}));
  EXPECT_TRUE(platform.InterruptsEnabled());
  EXPECT_EQ(state.video_config.primary_class, "(unknown)");  // no CRT controller in the fake
  EXPECT_EQ(state.video_pointer, (FarPointer{0xB800, 0}));
}

TEST(StartupTest, VideoPointerFollowsMonochromeMode) {
  StartupPlatform platform;
  // Overrides the constructor's mode 3 before StartUp looks at it. Mode 7 is already a text mode
  // and has to survive for the pointer to be B000h.
  platform.Write8({0x40, 0x49}, 7);
  Program program(platform);
  EXPECT_EQ(program.StartUp().video_pointer, (FarPointer{0xB000, 0}));
}

TEST(StartupTest, BiosCrcIsComputedAtStart) {
  StartupPlatform platform;
  const char jump[] = "\xEA\x00\xE0\x00\xF0";  // JMP F000:E000
  // The jump goes to the reset entry at FFFF0h, offset and segment stored low byte first. Its
  // target F000:E000 is linear FE000h, the byte that the test changes, so the checksum has to
  // cover the code there.
  for (int i = 0; i < 5; ++i) platform.memory()[0xFFFF0 + i] = std::uint8_t(jump[i]);
  platform.memory()[0xFE000] = 0x5A;
  Program program(platform);
  const std::uint16_t with_byte = program.StartUp().bios_crc16;
  platform.memory()[0xFE000] = 0x5B;
  // The checksum is taken in StartUp, so a second Program is started to see the changed byte.
  Program again(platform);
  EXPECT_NE(again.StartUp().bios_crc16, with_byte);
}

TEST(StartupTest, DefaultModesAreTheEngines) {
  const RunModes modes = RunModes::Default();
  // Checks only that the default modes are filled in; they are not run.
  EXPECT_TRUE(modes.profile_once);
  EXPECT_TRUE(modes.profile_continuous);
}

}  // namespace
}  // namespace vx
