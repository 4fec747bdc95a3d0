// The exports on the host processor, against CPUID read here independently, and on a host
// whose processor the library cannot run anything on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "library_child.h"
#include "procid16/serial_number.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vx::procid16 {
namespace {

using testing::AskEveryExport;
using testing::AsString;
using testing::RunInChild;

// Bits of extra_flags. The first group is put together from CPUID below; kEmulation must stay
// clear when the host's own processor answers.
constexpr std::uint16_t kFpuOnChip = 0x01, kCpuid = 0x04, kEmulation = 0x08, kCentaurLevel = 0x10,
                        kTimeStampCounter = 0x20;

#if defined(__x86_64__)

std::array<std::uint32_t, 4> HostCpuid(std::uint32_t level) {
  // The registers are stored as EAX, EBX, ECX, EDX, so index 3 at level 1 is the EDX feature word.
  // The subleaf is fixed at 0.
  std::array<std::uint32_t, 4> r{};
  __cpuid_count(level, 0, r[0], r[1], r[2], r[3]);
  return r;
}

std::string HostVendor() {
  const auto level0 = HostCpuid(0);
  // Level 0 spells the vendor in EBX, EDX, ECX, hence the indices 1, 3, 2. The thirteenth byte
  // stays zero and ends the string.
  char text[13] = {};
  std::memcpy(text, &level0[1], 4);
  std::memcpy(text + 4, &level0[3], 4);
  std::memcpy(text + 8, &level0[2], 4);
  return text;
}

// Takes the first line that begins with the key and has a colon, and reads the number behind it:
// "cpu MHz : 2400.5" gives 2400.5. The result is empty if there is no such line.
std::optional<double> NumberAfter(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) return std::stod(line.substr(colon + 1));
  }
  return std::nullopt;
}

// The clock the host reports, in MHz, where it reports one its time-stamp counter keeps: the
// nominal frequency of a frequency-scaling driver or of CPUID level 16h, or, where nothing
// scales the clock, the kernel's calibrated one.
std::optional<double> ReportedMhz() {
  std::ifstream base("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency");
  double khz = 0;
  // The kernel gives this figure in kHz. If the file is missing the read fails and the next source
  // is tried.
  if (base >> khz && khz > 0) return khz / 1000;
  // A level may be asked for only up to the highest one that level 0 reports in EAX. The low 16
  // bits of level 16h's EAX are the base frequency in MHz, and 0 there means that it is not given.
  if (HostCpuid(0)[0] >= 0x16 && (HostCpuid(0x16)[0] & 0xFFFF) != 0) {
    return double(HostCpuid(0x16)[0] & 0xFFFF);
  }
  // Where the clock is scaled, the figure in cpuinfo may be a momentary speed, so no answer is
  // better than that one, and the clock test skips itself.
  if (std::filesystem::exists("/sys/devices/system/cpu/cpu0/cpufreq")) return std::nullopt;
  std::ifstream file("/proc/cpuinfo");
  const std::string cpuinfo((std::istreambuf_iterator<char>(file)), {});
  return NumberAfter(cpuinfo, "cpu MHz");
}

TEST(HostExportsTest, AnswerAsTheHostsCpuid) {
  const auto result = RunInChild(VX_PROCID16_LIBRARY, {}, AskEveryExport);
  ASSERT_TRUE(result.loaded) << result.failure;
  const auto& r = result.report;
  const auto level0 = HostCpuid(0);
  const auto level1 = HostCpuid(1);
  EXPECT_EQ(AsString(r.vendor), HostVendor());
  EXPECT_EQ(r.stepping_info, level1[0]);
  EXPECT_EQ(r.features, level1[3]);
  EXPECT_EQ(r.cpuid0, level0);
  // EBX bits 24-31 are the local APIC of whichever processor ran the instruction.
  EXPECT_EQ(r.cpuid1[0], level1[0]);
  EXPECT_EQ(r.cpuid1[1] & 0x00FFFFFF, level1[1] & 0x00FFFFFF);
  EXPECT_EQ(r.cpuid1[2], level1[2]);
  EXPECT_EQ(r.cpuid1[3], level1[3]);

  // The expected flags follow from level 1's EDX: bit 0 is the FPU and bit 4 the time-stamp
  // counter. kCentaurLevel is due only if level C0000000h returns its own number in EAX.
  std::uint16_t flags = kCpuid;
  if (level1[3] & 0x01) flags |= kFpuOnChip;
  if (level1[3] & 0x10) flags |= kTimeStampCounter;
  if (HostCpuid(0xC0000000)[0] == 0xC0000000) flags |= kCentaurLevel;
  EXPECT_EQ(r.extra_flags, flags);
  EXPECT_EQ(r.extra_flags & kEmulation, 0);

  if (level1[3] & 0x01) {
    EXPECT_EQ(r.fpu_at_load, 100);
    EXPECT_EQ(AsString(r.fpu_type), "Internal");
  }
  // Bits 8 to 11 of the signature hold the family. Only family 15 has its type code and name
  // pinned here, so on other hosts these two checks do not run.
  if (((level1[0] >> 8) & 0xF) == 15) {
    EXPECT_EQ(r.cpu_at_load, 0x23);
    EXPECT_EQ(AsString(r.cpu_type), "Intel P8");
  }
  // EDX bit 18 announces a processor serial number. Its upper 32 bits are the level 1 signature,
  // and level 3 supplies the rest in EDX and ECX, hence the order of the arguments. Without the
  // bit the text must be empty.
  if (level1[3] & (1u << 18)) {
    const auto level3 = HostCpuid(3);
    EXPECT_EQ(AsString(r.serial), SerialNumberText(level1[0], level3[3], level3[2]));
  } else {
    EXPECT_EQ(AsString(r.serial), "");
  }
  EXPECT_EQ(r.version, 0x0215);
  EXPECT_EQ(r.wep, 1);
  EXPECT_EQ(AsString(r.cpu_type_after_enable), AsString(r.cpu_type));
}

TEST(HostExportsTest, TextsShareOneBuffer) {
  const auto result = RunInChild(VX_PROCID16_LIBRARY, {}, AskEveryExport);
  ASSERT_TRUE(result.loaded) << result.failure;
  // With a shared buffer, a text lasts only until the next export that returns one, so a caller
  // who needs it longer has to copy it.
  EXPECT_TRUE(result.report.cpu_type_twice_in_one_buffer);
  EXPECT_TRUE(result.report.fpu_type_took_its_buffer);
  EXPECT_TRUE(result.report.every_text_in_one_buffer);
}

TEST(HostExportsTest, TheClockIsTheOneTheHostReports) {
  const auto reported = ReportedMhz();
  if (!reported) GTEST_SKIP() << "the host reports no clock its time-stamp counter keeps";
  const auto result = RunInChild(VX_PROCID16_LIBRARY, {}, AskEveryExport);
  ASSERT_TRUE(result.loaded) << result.failure;
  const auto& r = result.report;
  ASSERT_TRUE(r.extra_flags & kTimeStampCounter);
  // Five per cent either way: for a reported 3000 MHz, 2850 to 3150 pass.
  EXPECT_NEAR(r.cpu_speed, *reported, *reported * 0.05);
  // Above the last standard clock of its class the value is the measured one.
  EXPECT_NEAR(r.ncpu_speed, *reported, *reported * 0.05);
  EXPECT_GT(r.fcpu_speed, 0.0);
}

#endif  // __x86_64__

TEST(ExportsTest, AHostThatRunsNothingSaysItDoesNotKnowTheProcessor) {
  const auto result = RunInChild(VX_PROCID16_ABSENT_LIBRARY, {}, AskEveryExport);
  // The library must load even so; the answers then fall back to empty texts and zeros, with FFh
  // as the type code, while the version stays the same as on a known processor.
  ASSERT_TRUE(result.loaded) << result.failure;
  const auto& r = result.report;
  EXPECT_EQ(AsString(r.cpu_type), "Unknown CPU");
  EXPECT_EQ(r.cpu_at_load, 0xFF);
  EXPECT_EQ(AsString(r.vendor), "");
  EXPECT_EQ(r.stepping_info, 0u);
  EXPECT_EQ(r.features, 0u);
  EXPECT_EQ(r.extra_flags, 0);
  EXPECT_EQ(r.cpu_speed, 0);
  EXPECT_EQ(r.fcpu_speed, 0.0);
  EXPECT_EQ(r.cpuid0, (std::array<std::uint32_t, 4>{}));
  EXPECT_EQ(r.version, 0x0215);
}

struct UnusableMachine {
  const char* what;
  std::string profile_text;  // written to a file when not empty; otherwise `selection`
  std::string selection;
  std::string message;  // what standard error names
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name;
// otherwise it would dump the bytes of the struct.
void PrintTo(const UnusableMachine& machine, std::ostream* out) { *out << machine.what; }

class UnusableMachineTest : public ::testing::TestWithParam<UnusableMachine> {};

TEST_P(UnusableMachineTest, LeavesTheProcessorUnknownAndSaysWhy) {
  const UnusableMachine& c = GetParam();
  std::string selection = c.selection;
  // The process id keeps test processes that run side by side from writing the same file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("procid16-" + std::to_string(getpid()) + ".ini");
  if (!c.profile_text.empty()) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child is started.
    std::ofstream(file) << c.profile_text;
    selection = file.string();
  }
  const auto result =
      RunInChild(VX_PROCID16_LIBRARY, {{"VELOXTAR_MACHINE", selection}}, AskEveryExport);
  // Removal comes before the ASSERT, which would leave the function and the file behind. For a
  // case that wrote no file, remove just returns false.
  std::filesystem::remove(file);
  ASSERT_TRUE(result.loaded) << result.failure;
  EXPECT_EQ(AsString(result.report.cpu_type), "Unknown CPU");
  EXPECT_EQ(result.report.cpu_at_load, 0xFF);
  // Standard error has to name both the cause, which differs by case, and the consequence.
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("the processor stays unknown"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, UnusableMachineTest,
    ::testing::Values(UnusableMachine{"unknown_name", "", "no-such-machine", "\"no-such-machine\""},
                      UnusableMachine{"missing_file", "", "/nonexistent/machine.ini",
                                      "machine.ini"},
                      UnusableMachine{"refused_key", "[processor]\nmodel=80286\nspeed=fast\n", "",
                                      "line 3, key speed"}),
    [](const ::testing::TestParamInfo<UnusableMachine>& machine) {
      // This becomes part of the test's name, so it must be unique and made of letters, digits and
      // underscores.
      return std::string(machine.param.what);
    });

// Several threads at once take turns on the one machine and the one buffer.
TEST(ExportsTest, CallersOnSeveralThreadsTakeTurns) {
  const auto result = RunInChild(VX_PROCID16_LIBRARY, {{"VELOXTAR_MACHINE", "pc-at"}},
                                 [](const testing::Exports& e, testing::Report& r) {
                                   // Four threads with 20 rounds of two calls make 160 answers.
                                   // The counter is atomic because any of the threads may raise
                                   // it.
                                   std::atomic<int> wrong = 0;
                                   std::vector<std::thread> threads;
                                   for (int t = 0; t < 4; ++t) {
                                     threads.emplace_back([&] {
                                       for (int i = 0; i < 20; ++i) {
                                         if (e.CPU_SPEED() != 8) ++wrong;
                                         if (e.GETCPU() != 0x08) ++wrong;
                                       }
                                     });
                                   }
                                   // The threads use wrong and e by reference, so they must be
                                   // joined before the count is read and the locals go away.
                                   for (auto& thread : threads) thread.join();
                                   r.counted = std::uint32_t(wrong.load());
                                 });
  ASSERT_TRUE(result.loaded) << result.failure;
  EXPECT_EQ(result.report.counted, 0u) << "answers that went wrong";
}

}  // namespace
}  // namespace vx::procid16
