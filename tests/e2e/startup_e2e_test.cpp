// The program's start-up and its non-interactive modes, driven through the real binary.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "program_run.h"

namespace vx {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;

// Starts the VELOXTAR binary in a non-interactive mode and judges it by its exit code, standard
// output and standard error. The fixture hands its own work folder to each run, and machines are
// chosen through the VELOXTAR_MACHINE variable, by profile name or by file path. The exit code is
// what tells the modes apart: 10 for help, 4 for a single profile, 3 for the cosmotest, 2 for its
// refusal. Code 5 stands both for a continuous run that was stopped and for the protected mode
// refusal, so those tests also look at the text. Runs with an unusable profile must end without
// the banner.
const std::string kBanner = "VELOXTAR | 16-bit real-mode x86 Benchmarking Suite | Version 0.38h\n";

// Compared with the output character by character, so a change of wording or spacing in the
// program's help has to be repeated here.
const std::string kHelp =
    "\n"
    "Command-line options:\n"
    "  -?,-h    This help message\n"
    "  -c       Attempt setting \"condensed\" mode on VGA and EGA systems\n"
    "  -q       Turn off sound in the realtime benchmarking section\n"
    "  -s       Skip the CPU detection tests\n"
    "  -v       Skip the video detection tests\n"
    "  -d#      Specify realtime benchmark search distance (default: 2)\n"
    "  -i       Profile this machine, print Score, then immediately exit\n"
    "  -l       Profile this machine infinitely, printing Score (any key exits)\n"
    "  -p       Skip test for protected mode\n"
    "  -k       Disable video \"special effects\" on color systems\n"
    "  -r       Return raw detected MHz (instead of quantizing to friendly value)\n"
    "  FILENAME Specify an alternate database filename\n";

std::string Profile(const std::string& name) {
  return std::string(VX_SOURCE_DIR) + "/profiles/" + name + ".ini";
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramResult Run(ProgramRun run) {
    return testing::RunProgram(VX_VELOXTAR, run, folder_.path());
  }
  std::string InFolder(const std::string& name) const { return folder_.path() + "/" + name; }

  // GoogleTest builds a new fixture object for each test, so tests do not share this folder, but
  // several runs inside one test do.
  testing::WorkFolder folder_;
};

TEST_F(ProgramTest, HelpWhateverElseIsOnTheLine) {
  // Help has to win over profiling and over the cosmotest, whichever comes first on the line. The
  // "/H" case also shows that a slash and a capital letter are accepted.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"-h"}, {"-?"}, {"-i", "/H", "db.ini"}, {"COSMOTEST", "-h"}}) {
    const ProgramResult result = Run({.arguments = arguments});
    EXPECT_EQ(result.exit_code, 10) << arguments[0];
    EXPECT_EQ(result.out, kBanner + kHelp) << arguments[0];
  }
}

TEST_F(ProgramTest, ProfileOncePrintsSixLabelledLines) {
  const ProgramResult result = Run({.arguments = {"-i"}});
  EXPECT_EQ(result.exit_code, 4) << result.err;
  // The whole output must match, so an extra line fails too. Numbers carry no leading zeros, and a
  // timing may be -1 while the score may not. The bytes C2 B5 are the micro sign in UTF-8.
  const std::regex expected(
      "VELOXTAR \\| 16-bit real-mode x86 Benchmarking Suite \\| Version 0\\.38h\n"
      "Score:                (0|[1-9][0-9]*)\n"
      "Memory:               (-1|0|[1-9][0-9]*) \xC2\xB5s\n"
      "Effective addressing: (-1|0|[1-9][0-9]*) \xC2\xB5s\n"
      "Opcode exercise:      (-1|0|[1-9][0-9]*) \xC2\xB5s\n"
      "Vid adapter speed:    (-1|0|[1-9][0-9]*) \xC2\xB5s\n"
      "3DGame distribution:  (-1|0|[1-9][0-9]*) \xC2\xB5s\n");
  EXPECT_TRUE(std::regex_match(result.out, expected)) << result.out;
}

TEST_F(ProgramTest, ProfileOnceWinsOverContinuous) {
  // "-l" stands first, so the result cannot come from the first option winning. Exit code 4
  // instead of 5 shows which mode ran.
  const ProgramResult result = Run({.arguments = {"-l", "-i"}});
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.out.find("Iteration"), std::string::npos);
}

TEST_F(ProgramTest, ContinuousModeAdvancesUntilAKey) {
  // The delay before the key must leave time for a second iteration, since "#0002" is looked for
  // below.
  const ProgramResult result =
      Run({.arguments = {"-l"}, .input = "x", .input_after = std::chrono::milliseconds(3000)});
  EXPECT_EQ(result.exit_code, 5) << result.err;
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test: it gives 0 or npos.
  EXPECT_EQ(
      result.out.rfind(kBanner + "Continuous Score benchmarking requested.  Press a key to abort.\n"
                                 "\rIteration #0001 This system's VELOXTAR Score: ",
                       0),
      0u)
      << result.out;
  EXPECT_NE(result.out.find("\rIteration #0002 This system's VELOXTAR Score: "), std::string::npos);
  // The iterations rewrite one line with "\r", so a last newline is needed to leave that line
  // finished.
  EXPECT_EQ(result.out.back(), '\n');
}

TEST_F(ProgramTest, EndOfInputCountsAsAKey) {
  // No input is given here, unlike in the test above. The run must still end with the code of a
  // key press, after announcing its first iteration.
  const ProgramResult result = Run({.arguments = {"-l"}});
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_NE(result.out.find("Iteration #0001"), std::string::npos);
}

TEST_F(ProgramTest, CosmotestCountsDownAndPrintsItsResult) {
  // The keyword is in lower case here and in capitals in the monochrome test; both must work. Code
  // 3 instead of 4 shows that the cosmotest wins over "-i".
  const ProgramResult result = Run({.arguments = {"cosmotest", "-i"},
                                    .input = "x",
                                    .input_after = std::chrono::milliseconds(500)});
  EXPECT_EQ(result.exit_code, 3) << result.err;
  std::string count_down;
  // Gives 31 numbers, 3967, 3839 and so on down to 127; the next would be -1. The space after the
  // number wipes the digit left over when it gets shorter, as from 1023 to 895.
  for (int left = 3967; left >= 127; left -= 128) count_down += "\r" + std::to_string(left) + " ";
  EXPECT_NE(result.out.find(kBanner + "Initializing universe...\n" + count_down), std::string::npos)
      << result.out;
  EXPECT_TRUE(std::regex_search(result.out, std::regex("CosmoTest: [0-9]+( \\(maximum!\\))?\n$")))
      << result.out;
}

TEST_F(ProgramTest, CosmotestRefusedOnMonochrome) {
  const ProgramResult result =
      Run({.arguments = {"COSMOTEST"}, .environment = {{"VELOXTAR_MACHINE", "xt-mda"}}});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, kBanner + "Sorry, but cosmotesting requires CGA or higher.\n");
}

TEST_F(ProgramTest, ProtectedModeIsRefusedUnlessOverridden) {
  {
    // Copies a shipped profile and puts the extra key right after the "[processor]" header, so
    // that it falls in that section. The header must match as a whole line, or the key is not
    // added. The enclosing block closes the output file, and so flushes it, before the program
    // reads it.
    std::ifstream in(Profile("386dx-33"));
    std::ofstream out(InFolder("v86.ini"));
    std::string line;
    while (std::getline(in, line)) {
      out << line << "\n";
      if (line == "[processor]") out << "virtual_8086=yes\n";
    }
  }
  const std::map<std::string, std::string> machine = {{"VELOXTAR_MACHINE", InFolder("v86.ini")}};
  const ProgramResult refused = Run({.arguments = {"-i"}, .environment = machine});
  EXPECT_EQ(refused.exit_code, 5) << refused.err;
  EXPECT_EQ(refused.out,
            kBanner +
                "The system appears to be in protected mode, which can greatly skew operation.\n"
                "Please boot clean before running VELOXTAR.  (If you are _100% sure_ this is a\n"
                "false positive, re-run with /p to override.)\n");
  // The same machine file is used again, so the override alone accounts for the different result.
  const ProgramResult overridden = Run({.arguments = {"-i", "/p"}, .environment = machine});
  EXPECT_EQ(overridden.exit_code, 4);
}

TEST_F(ProgramTest, RealModeMachinesRun) {
  // The help ties "-c" to VGA and EGA systems, yet it is passed to all five machines and must not
  // keep any of them from finishing with code 4.
  for (const char* machine : {"ibm-5150", "pc-at", "386dx-33", "ega-mda", "vga-hercules"}) {
    const ProgramResult result =
        Run({.arguments = {"-i", "-c"}, .environment = {{"VELOXTAR_MACHINE", machine}}});
    EXPECT_EQ(result.exit_code, 4) << machine << ": " << result.err;
    EXPECT_NE(result.out.find("Score:"), std::string::npos) << machine;
  }
}

TEST_F(ProgramTest, UnknownMachineEndsBeforeAnythingRuns) {
  const ProgramResult result =
      Run({.arguments = {"-i"}, .environment = {{"VELOXTAR_MACHINE", "no-such-machine"}}});
  EXPECT_NE(result.exit_code, 0);
  // A finished "-i" run ends with 4, which is not zero either, so the check against zero would not
  // be enough.
  EXPECT_NE(result.exit_code, 4);
  EXPECT_EQ(result.out.find("VELOXTAR |"), std::string::npos);
  EXPECT_NE(result.err.find("no-such-machine"), std::string::npos) << result.err;
}

TEST_F(ProgramTest, BrokenProfileNamesTheFile) {
  {
    std::ofstream out(InFolder("broken.ini"));
    out << "[processor]\nmodel=Z80\n";
  }
  // Even a request for help must report the broken profile, so the profile is checked before the
  // help is printed. That is why code 10 is ruled out below.
  const ProgramResult result =
      Run({.arguments = {"-h"}, .environment = {{"VELOXTAR_MACHINE", InFolder("broken.ini")}}});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.exit_code, 10);
  EXPECT_EQ(result.out.find("VELOXTAR |"), std::string::npos);
  EXPECT_NE(result.err.find("broken.ini"), std::string::npos) << result.err;
}

TEST_F(ProgramTest, NonInteractiveModesLeaveNoFiles) {
  // Names a database that does not exist. The run must not create it, nor leave anything else in
  // the folder.
  Run({.arguments = {"-i", "other.ini"}});
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

}  // namespace
}  // namespace vx
