// The exports with VELOXTAR_MACHINE naming a virtual PC: on every model of the processor
// catalogue they answer what the program's own identification finds on that machine, and on
// the shipped profiles what those machines are.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpuid/identification.h"
#include "cpuid/platform_port.h"
#include "cpuid/tables.h"
#include "library_child.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "procid16/serial_number.h"

namespace vx::procid16 {
namespace {

using testing::AskEveryExport;
using testing::AsString;
using testing::RunInChild;

constexpr std::uint32_t kClockMhz = 33;

// The one text serves both sides of the comparison: it is written to the file the child's library
// reads, and parsed again in this process. Both therefore boot the same model at the same 33 MHz.
std::string ProfileText(std::string_view model) {
  return "[processor]\nmodel=" + std::string(model) + "\nclock=" + std::to_string(kClockMhz) +
         " MHz\n";
}

// Holds a profile on disk for as long as the object lives. The process id in the name keeps test
// processes running side by side apart, but two objects in one process would share the path, so
// only one may live at a time. Copying is deleted because a copy's destructor would remove the
// file under the original.
class ProfileFile {
 public:
  explicit ProfileFile(const std::string& text)
      : path_(std::filesystem::temp_directory_path() /
              ("procid16-model-" + std::to_string(getpid()) + ".ini")) {
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before a child opens the file.
    std::ofstream(path_) << text;
  }
  ~ProfileFile() { std::filesystem::remove(path_); }
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Within 5 %, or 1 MHz of rounding.
bool NearClock(double measured, double mhz) {
  // At 33 MHz the margin is 1.65, so 31.35 to 34.65 passes. Below 20 MHz five percent is less than
  // 1, and the fixed 1 MHz takes over: a 5 MHz clock accepts 4 to 6.
  return std::abs(measured - mhz) <= std::max(1.0, mhz * 0.05);
}

std::vector<std::string> CatalogueNames() {
  std::vector<std::string> names;
  for (const pc::ProcessorModel& model : pc::ProcessorCatalogue()) names.emplace_back(model.name);
  return names;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's test name, so
// "ibm-5150" becomes "ibm_5150". Two texts that differ only in punctuation would collide. The cast
// is needed because isalnum is undefined for negative char values.
std::string TestName(std::string_view text) {
  std::string name;
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class EveryModelTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryModelTest, ExportsAnswerAsTheProgramIdentifies) {
  const std::string text = ProfileText(GetParam());
  const ProfileFile file(text);
  const auto result =
      RunInChild(VX_PROCID16_LIBRARY, {{"VELOXTAR_MACHINE", file.path()}}, AskEveryExport);
  ASSERT_TRUE(result.loaded) << result.failure;
  EXPECT_EQ(result.err, "");
  const auto& r = result.report;

  // The reference side boots a second machine from the same text in this process and runs the
  // identification on it directly, without the library.
  const auto profile = pc::ParseProfile(text, "model.ini");
  ASSERT_TRUE(profile.profile) << profile.error.Message();
  auto booted = pc::Machine::Boot(*profile.profile);
  ASSERT_TRUE(booted.machine) << booted.error;
  cpuid::PlatformPort port(*booted.machine);
  cpuid::Identification program(port);
  // As the library at load: both named once, which may refine the class; then named again.
  program.CPU_TYPE();
  const std::string fpu_type = program.FPU_TYPE();
  const std::string cpu_type = program.CPU_TYPE();

  EXPECT_EQ(AsString(r.cpu_type), cpu_type);
  EXPECT_EQ(AsString(r.fpu_type), fpu_type);
  // The child reads these codes before it calls CPU_TYPE itself, so they are what the load left.
  // They match only because the reference has also named both units by now, which may have changed
  // its class.
  EXPECT_EQ(r.cpu_at_load, program.processor_code());
  EXPECT_EQ(r.fpu_at_load, program.coprocessor_code());
  EXPECT_EQ(r.extra_flags, program.extra_flags());
  EXPECT_EQ(AsString(r.vendor), program.vendor_string());
  EXPECT_EQ(r.stepping_info, program.stepping_info());
  EXPECT_EQ(r.features, program.cpu_features());
  if (program.extra_flags() & cpuid::kCpuidAvailable) {
    for (const std::uint32_t level : {0u, 1u}) {
      const cpuid::CpuidRegisters answer = program.GETCPUID(level);
      // The order is EAX, EBX, ECX, EDX, the order in which GETCPUID fills its four words.
      const std::array<std::uint32_t, 4> expected{answer.eax, answer.ebx, answer.ecx, answer.edx};
      EXPECT_EQ(level == 0 ? r.cpuid0 : r.cpuid1, expected) << "level " << level;
    }
  } else {
    EXPECT_EQ(r.cpuid0, (std::array<std::uint32_t, 4>{})) << "CPUID is not run without it";
    EXPECT_EQ(AsString(r.vendor), "");
    EXPECT_EQ(r.stepping_info, 0u);
    EXPECT_EQ(r.features, 0u);
  }
  // Bit 18 of the level 1 feature word announces the processor serial number. Its upper 32 bits
  // are the level 1 signature in EAX, the rest comes from level 3 as EDX, then ECX. Without the
  // bit the export must give an empty text, not a row of zeros.
  if (program.cpu_features() & (1u << 18)) {
    const auto level1 = program.GETCPUID(1);
    const auto level3 = program.GETCPUID(3);
    EXPECT_EQ(AsString(r.serial), SerialNumberText(level1.eax, level3.edx, level3.ecx));
  } else {
    EXPECT_EQ(AsString(r.serial), "");
  }
  if (program.extra_flags() & cpuid::kFpuOnChip) {
    EXPECT_EQ(r.fpu_at_load, 100);
  }

  EXPECT_TRUE(NearClock(r.cpu_speed, kClockMhz)) << r.cpu_speed;
  EXPECT_TRUE(NearClock(r.fcpu_speed, kClockMhz)) << r.fcpu_speed;
  // The whole-number speed may have been moved to a standard clock of the processor's class, which
  // can lie further from 33 than NearClock allows. Either outcome passes, while a value that is
  // neither near 33 nor in the list fails.
  const auto clocks = cpuid::StandardClocks(r.cpu_at_load);
  EXPECT_TRUE(NearClock(r.ncpu_speed, kClockMhz) ||
              std::find(clocks.begin(), clocks.end(), r.ncpu_speed) != clocks.end())
      << r.ncpu_speed;
  EXPECT_TRUE(r.cpu_type_twice_in_one_buffer);
  EXPECT_TRUE(r.fpu_type_took_its_buffer);
  EXPECT_EQ(r.version, 0x0215);
  EXPECT_EQ(r.wep, 1);
  EXPECT_EQ(AsString(r.cpu_type_after_enable), cpu_type) << "identified once, at load";
}

// The catalogue is walked when the tests are registered, so a model added there gets its own test
// without a change here.
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryModelTest, ::testing::ValuesIn(CatalogueNames()),
                         [](const ::testing::TestParamInfo<std::string>& model) {
                           return TestName(model.param);
                         });

// The expected answers for one shipped profile. The codes are compared with GETCPU and GETFPU as
// they stood after the load, and the speed with NCPU_SPEED exactly, without the margin of
// NearClock.
struct ShippedMachine {
  const char* profile;
  const char* cpu_type;
  const char* fpu_type;
  std::uint8_t cpu;
  std::uint8_t fpu;
  std::uint16_t ncpu_speed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShippedMachine. Failures then show the profile's name instead of the bytes of the struct.
void PrintTo(const ShippedMachine& machine, std::ostream* out) { *out << machine.profile; }

class ShippedProfileTest : public ::testing::TestWithParam<ShippedMachine> {};

// By name, as a user writes it: the library finds the profiles from its own file.
TEST_P(ShippedProfileTest, IsIdentifiedAsWhatItIs) {
  const ShippedMachine& m = GetParam();
  const auto result =
      RunInChild(VX_PROCID16_LIBRARY, {{"VELOXTAR_MACHINE", m.profile}}, AskEveryExport);
  ASSERT_TRUE(result.loaded) << result.failure;
  EXPECT_EQ(AsString(result.report.cpu_type), m.cpu_type);
  EXPECT_EQ(AsString(result.report.fpu_type), m.fpu_type);
  EXPECT_EQ(result.report.cpu_at_load, m.cpu);
  EXPECT_EQ(result.report.fpu_at_load, m.fpu);
  EXPECT_EQ(result.report.ncpu_speed, m.ncpu_speed);
}

// In these rows coprocessor code 0 goes with "None" and 100 with "Internal", while separate units
// have small codes of their own. The speed is the clock and not the number in a model's name:
// cyrix-6x86-p166 is expected at 133.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ShippedProfileTest,
    ::testing::Values(ShippedMachine{"ibm-5150", "Intel 8088", "None", 0x00, 0, 5},
                      ShippedMachine{"xt-v20", "NEC V20", "None", 0x06, 0, 10},
                      ShippedMachine{"pc-at", "Intel 80286", "None", 0x08, 0, 8},
                      // The coprocessor detection at load makes the 386 a RapidCAD.
                      ShippedMachine{"rapidcad-33", "Intel RapidCAD", "Intel RapidCAD", 0x11, 5,
                                     33},
                      ShippedMachine{"am386dx-40", "AMD Am386DX", "Intel 80387", 0x0E, 4, 40},
                      ShippedMachine{"486dx2-66", "Intel i486DX2", "Internal", 0x13, 100, 66},
                      ShippedMachine{"pentium-100", "Intel Pentium", "Internal", 0x1C, 100, 100},
                      ShippedMachine{"cyrix-6x86-p166", "Cyrix 6x86-S (clock x2 mode)", "Internal",
                                     0x1D, 100, 133},
                      ShippedMachine{"pentium-4-1500", "Intel P8", "Internal", 0x23, 100, 1500}),
    [](const ::testing::TestParamInfo<ShippedMachine>& machine) {
      return TestName(machine.param.profile);
    });

// The expected text splits into three 32-bit values, 00000672, 0000A3F1 and 0019C60B, each written
// as two groups. The first is the processor signature, so a change to the model's stepping in the
// catalogue changes this text too.
TEST(SerialNumberExportTest, APentiumIIIGivesItsSerialNumber) {
  const ProfileFile file("[processor]\nmodel=PentiumIII\nclock=500 MHz\n");
  const auto result =
      RunInChild(VX_PROCID16_LIBRARY, {{"VELOXTAR_MACHINE", file.path()}}, AskEveryExport);
  ASSERT_TRUE(result.loaded) << result.failure;
  EXPECT_EQ(AsString(result.report.serial), "0000-0672-0000-A3F1-0019-C60B");
}

}  // namespace
}  // namespace vx::procid16
