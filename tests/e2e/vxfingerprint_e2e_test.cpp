// vxfingerprint as a user runs it: named profiles and files, broken and unknown ones.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_run.h"

namespace vx {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;

// Runs the fingerprint tool and checks its exit code, the blocks on standard output and the
// messages on standard error. A profile is given by name or by path, and its block starts with the
// bare name in brackets. A bad profile makes the exit code 1 but does not hold back the blocks of
// the others. RunTool covers the runs that need arguments only; the last test fills in a
// ProgramRun itself because it also redirects the output.
ProgramResult RunTool(std::vector<std::string> arguments, const std::string& folder) {
  ProgramRun run;
  run.arguments = std::move(arguments);
  return testing::RunProgram(VX_FINGERPRINT_TOOL, run, folder);
}

std::string Profile(const std::string& name) {
  return std::string(VX_SOURCE_DIR) + "/profiles/" + name + ".ini";
}

TEST(VxFingerprint, PrintsOneBlockPerProfileByNameOrFile) {
  testing::WorkFolder folder;
  // One profile by name and one by path; the blocks must come in the order of the arguments.
  const ProgramResult result = RunTool({"xt-mda", Profile("pc-at")}, folder.path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto mda = result.out.find("[xt-mda]\n");
  const auto at = result.out.find("[pc-at]\n");
  ASSERT_NE(mda, std::string::npos) << result.out;
  ASSERT_NE(at, std::string::npos) << result.out;
  EXPECT_LT(mda, at);
  // This block is the last, so it runs to the end of the output, while the first one is cut out as
  // the text from mda up to at. That keeps a value in one block from satisfying a check on the
  // other.
  const std::string at_block = result.out.substr(at);
  EXPECT_NE(at_block.find("BIOSinfo=62X0820 COPR. IBM 1981, 1985 (11/15/85, rev. 0)\n"),
            std::string::npos)
      << at_block;
  // The date 11/15/85 from the BIOS text, turned into year, month and day.
  EXPECT_NE(at_block.find("BIOSdate=19851115\n"), std::string::npos);
  EXPECT_NE(at_block.find("VideoSystem=3\n"), std::string::npos);
  EXPECT_NE(result.out.substr(mda, at - mda).find("VideoSystem=1\n"), std::string::npos);
  for (const char* line :
       {"CPU=Intel 80286\n", "CPUspeed=8\n", "FPU=None\n", "ProcessorCode=08\n"}) {
    EXPECT_NE(at_block.find(line), std::string::npos) << line;
  }
  const auto measured = at_block.find("FCPU_SPEED=");
  ASSERT_NE(measured, std::string::npos);
  // Skips the 11 characters of "FCPU_SPEED="; std::stod then stops at the first character that is
  // not part of the number. The measured clock may lie from 7.96 to 8.04, whereas CPUspeed above
  // must be exactly 8.
  EXPECT_NEAR(std::stod(at_block.substr(measured + 11)), 8.0, 0.04);
  // The XT's clock as the database keeps it.
  EXPECT_NE(result.out.substr(mda, at - mda).find("CPUspeed=4.77\n"), std::string::npos);
}

TEST(VxFingerprint, ABrokenProfileIsNamedWithLineAndKeyAndTheOthersStillPrint) {
  testing::WorkFolder folder;
  const std::string broken = folder.path() + "/broken.ini";
  // The faulty key is on the fourth line, which the message must name. The temporary stream is
  // closed at the end of the statement, before the tool runs.
  std::ofstream(broken) << "[machine]\nname=Broken\n[bios]\nmodel=1234\n";
  // The broken file comes first, so the second block proves that the tool carried on after the
  // error.
  const ProgramResult result = RunTool({broken, "xt-mda"}, folder.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("broken.ini, line 4, key model"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("[xt-mda]\n"), std::string::npos);
  EXPECT_EQ(result.out.find("[broken]"), std::string::npos);
}

TEST(VxFingerprint, AnUnknownProfileNameListsTheKnownOnes) {
  testing::WorkFolder folder;
  const ProgramResult result = RunTool({"no-such-machine"}, folder.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("unknown machine profile \"no-such-machine\""), std::string::npos);
  EXPECT_NE(result.err.find("xt-mda"), std::string::npos) << result.err;
}

TEST(VxFingerprint, WithoutArgumentsEveryShippedProfileIsPrinted) {
  testing::WorkFolder folder;
  const ProgramResult result = RunTool({}, folder.path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Reads the folder at run time, so a newly added profile is checked without touching this test.
  // For example, pc-at.ini must give a "[pc-at]" block.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VX_SOURCE_DIR) + "/profiles")) {
    // The reference database lies beside the profiles and is none.
    if (entry.path().extension() != ".ini" || entry.path().stem() == "reference") continue;
    EXPECT_NE(result.out.find("[" + entry.path().stem().string() + "]\n"), std::string::npos)
        << entry.path();
  }
}

TEST(VxFingerprint, OutputThatCannotBeWrittenIsAnError) {
  testing::WorkFolder folder;
  ProgramRun run;
  run.arguments = {"xt-mda"};
  // Writes to this device fail for lack of space, so the tool must notice lost output and not end
  // with 0.
  run.output_file = "/dev/full";
  const ProgramResult result = testing::RunProgram(VX_FINGERPRINT_TOOL, run, folder.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("standard output could not be written"), std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace vx
