// procid16-info as a user runs it: one NAME=value line for every export.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>

#include "e2e/program_run.h"

namespace vx::procid16 {
namespace {

// The lines by name; a name seen twice is kept as "twice".
std::map<std::string, std::string> Lines(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The first equals sign ends the name, so a value may contain others. Lines without one are
    // skipped.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    // Every name that starts with GETCPUID is filed under the one key. As emplace doesn't replace
    // an existing entry, the first such line is the one kept, and these repeats aren't marked as
    // "twice".
    if (name.rfind("GETCPUID", 0) == 0) name = "GETCPUID";
    auto [at, added] = lines.emplace(name, line.substr(equals + 1));
    if (!added && name != "GETCPUID") at->second = "twice";
  }
  return lines;
}

// The names that must each appear in the output. A new export has to be added here to be checked.
constexpr const char* kExports[] = {"WEP",
                                    "CPU_TYPE",
                                    "FPU_TYPE",
                                    "CPU_SPEED",
                                    "NCPU_SPEED",
                                    "FCPU_SPEED",
                                    "GETCPUID",
                                    "CXCPUIDENABLE",
                                    "GETCPU",
                                    "GETFPU",
                                    "GETVENDORSTRING",
                                    "GETSTEPPINGINFO",
                                    "GETCPUFEATURES",
                                    "GETEXTRAFLAGS",
                                    "GETCPUSERIALNUMBER",
                                    "GETVERSION"};

struct InfoCase {
  const char* machine;   // empty: the host
  const char* cpu_type;  // empty: not checked
  const char* getcpuid;  // the start of the GETCPUID value
};

// Keeps failure messages readable, with "host" standing for a run that names no machine.
void PrintTo(const InfoCase& c, std::ostream* out) { *out << (*c.machine ? c.machine : "host"); }

class InfoTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoTest, PrintsEveryExportOnce) {
  const InfoCase& c = GetParam();
  const testing::WorkFolder folder;
  testing::ProgramRun run;
  // The variable is set only for a virtual machine; the host case adds nothing to the environment
  // of the run.
  if (*c.machine) run.environment["VELOXTAR_MACHINE"] = c.machine;
  const auto result = testing::RunProgram(VX_PROCID16_INFO, run, folder.path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto lines = Lines(result.out);
  for (const char* name : kExports) {
    // This has to be an ASSERT: if the name were missing, the at() calls below would throw instead
    // of giving a readable failure with the program's output.
    ASSERT_TRUE(lines.count(name)) << name << " missing in\n" << result.out;
    EXPECT_NE(lines.at(name), "twice") << name;
  }
  EXPECT_EQ(lines.at("GETVERSION"), "0215h");
  EXPECT_EQ(lines.at("WEP"), "1");
  EXPECT_TRUE(lines.count("BRAND_STRING"));
  // The host's processor differs from one computer to the next, so its name can't be fixed here.
  if (*c.cpu_type) {
    EXPECT_EQ(lines.at("CPU_TYPE"), c.cpu_type);
  }
  // Compares the start of the value only, since rfind from position 0 can match nowhere else.
  EXPECT_EQ(lines.at("GETCPUID").rfind(c.getcpuid, 0), 0u) << lines.at("GETCPUID");
}

// For pentium-100 the kept line is that of level 0: EAX is 1, the highest level, and 756E6547 is
// EBX, the first four letters of GenuineIntel in little-endian order. On pc-at the program must
// explain that the instruction isn't there instead of printing registers.
INSTANTIATE_TEST_SUITE_P(
    Machines, InfoTest,
    ::testing::Values(InfoCase{"", "", ""},
                      InfoCase{"pc-at", "Intel 80286", "not called: the processor has no CPUID"},
                      InfoCase{"pentium-100", "Intel Pentium", "00000001 756E6547"}),
    [](const ::testing::TestParamInfo<InfoCase>& info_case) {
      std::string name = *info_case.param.machine ? info_case.param.machine : "host";
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The usage goes to standard error with exit code 2 and standard output stays empty, so a script
// that reads NAME=value lines gets none.
TEST(InfoUsageTest, AnArgumentGetsTheUsage) {
  const testing::WorkFolder folder;
  testing::ProgramRun run;
  run.arguments = {"--help"};
  const auto result = testing::RunProgram(VX_PROCID16_INFO, run, folder.path());
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("usage: procid16-info"), std::string::npos);
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace vx::procid16
