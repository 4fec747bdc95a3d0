// VXBENCH.COM on the virtual PC: the same image as the program's, the same figures as the
// profile-once mode, the BIOS identity as the fingerprint computes it, a result file that the
// database imports, and the machine left as it was found on every way out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "base/numbers.h"
#include "bench/image.h"
#include "database/database.h"
#include "database/database_file.h"
#include "fingerprint/bios_identity.h"
#include "pc/bios/bios_data.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "shell/startup.h"
#include "shell/text_console.h"
#include "support/host_files_platform.h"

namespace vx {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path) {
  const auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

pc::MachineProfile Profile(const std::string& name) {
  if (name.empty()) return pc::DefaultProfile();
  auto result = pc::LoadProfileFile(std::string(VX_SOURCE_DIR) + "/profiles/" + name + ".ini");
  EXPECT_TRUE(result.profile) << result.error.Message();
  return result.profile.value_or(pc::DefaultProfile());
}

class Collect : public TextSink {
 public:
  void Write(std::string_view text) override {
    text_ += text;
    if (on_write) on_write(text_);
  }
  void Flush() override {}
  const std::string& text() const { return text_; }
  std::function<void(const std::string&)> on_write;

 private:
  std::string text_;
};

struct ComResult {
  RunOutcome outcome = RunOutcome::kFault;
  int exit_code = -1;
  std::string output;
};

// A machine of the profile with its DOS drive in a fresh folder, as vxdos sets it up.
class ComMachine {
 public:
  explicit ComMachine(const pc::MachineProfile& profile, std::filesystem::path folder = {})
      : folder_(folder.empty() ? std::filesystem::path(owned_.path()) : std::move(folder)) {
    pc::MachineOptions options;
    options.host_folder = folder_;
    machine_ = pc::Machine::Boot(profile, options).machine;
  }
  pc::Machine& machine() { return *machine_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path File(const std::string& name) const { return folder_ / name; }

  ComResult Run(const std::string& tail, const std::function<void(const std::string&)>& seen = {}) {
    Collect output;
    output.on_write = seen;
    TextConsole console(*machine_, &output);
    machine_->dos().SetConsole(&console);
    ComResult result;
    const auto entry = machine_->dos().LoadComProgram(ReadBytes(VX_VXBENCH_COM), tail);
    EXPECT_TRUE(entry);
    if (!entry) return result;
    Registers registers;
    registers.ax = registers.ds = registers.es = machine_->dos().psp_segment();
    result.outcome = machine_->RunRoutine(*entry, registers, std::uint64_t{1} << 36);
    machine_->dos().SetConsole(nullptr);
    result.exit_code = machine_->dos().exit_code().value_or(-1);
    result.output = output.text();
    return result;
  }

 private:
  testing::TemporaryFolder owned_;
  std::filesystem::path folder_;
  std::unique_ptr<pc::Machine> machine_;
};

// "Label:  value" lines by label.
std::map<std::string, std::string> Lines(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || line.size() < 22) continue;
    lines[line.substr(0, colon)] = line.substr(22);
  }
  return lines;
}

long Number(const std::string& value) { return std::strtol(value.c_str(), nullptr, 10); }

TEST(Vxbench, CarriesTheProgramsImageByteForByte) {
  const auto com = ReadBytes(VX_VXBENCH_COM);
  const bench::BenchImage& own = bench::BenchImage::Embedded();
  // The image starts on a paragraph of the program's segment (the file loads at 100h).
  std::optional<bench::BenchImage> embedded;
  std::size_t at = 0;
  for (; at + own.bytes().size() <= com.size() && !embedded; at += 16) {
    if (std::equal(own.bytes().begin(), own.bytes().begin() + 4, com.begin() + at)) {
      embedded = bench::BenchImage::Parse(std::span(com).subspan(at, own.bytes().size()));
    }
  }
  ASSERT_TRUE(embedded) << "no image header in VXBENCH.COM";
  for (std::size_t body = 0; body < bench::kBodyCount; ++body) {
    for (std::size_t copy = 0; copy < bench::kBodyCopyCount; ++copy) {
      const auto range = own.Range(bench::Body(body), bench::BodyCopy(copy));
      ASSERT_EQ(embedded->Range(bench::Body(body), bench::BodyCopy(copy)).start, range.start);
      EXPECT_TRUE(std::equal(own.bytes().begin() + range.start, own.bytes().begin() + range.end,
                             embedded->bytes().begin() + range.start))
          << "body " << body << " copy " << copy;
    }
  }
  // The timer, ScorePass, the loops and the tick handler too: the whole image is the same.
  EXPECT_TRUE(std::equal(own.bytes().begin(), own.bytes().end(), embedded->bytes().begin()));
}

class VxbenchOnProfile : public ::testing::TestWithParam<std::string> {};

TEST_P(VxbenchOnProfile, PrintsTheProfileOnceFiguresAndTheBiosIdentity) {
  const pc::MachineProfile profile = Profile(GetParam());
  ComMachine com(profile);
  const ComResult result = com.Run("");
  ASSERT_EQ(result.outcome, RunOutcome::kReturned) << result.output;
  EXPECT_EQ(result.exit_code, 0) << result.output;

  ComMachine program(profile);
  Collect printed;
  const std::vector<std::string> arguments = {"veloxtar", "-i"};
  RunProgram(program.machine(), CommandLine::FromArguments(arguments), RunModes::Default(),
             &printed);

  const auto dos = Lines(result.output);
  const auto own = Lines(printed.text());
  EXPECT_EQ(dos.at("Score"), own.at("Score"));
  // Each test starts in step with a DMA refresh, whatever ran before it, where the processor's
  // clock is a whole multiple of the timer's. Elsewhere the refresh may fall on other
  // instructions (the board's own refresh shows only as a polled port bit): 1 %, at least 1 us.
  const double ratio = double(profile.processor.clock_hz) / double(pc::kPitHz);
  const bool in_step =
      pc::RefreshOf(profile) == pc::RefreshKind::kDma && std::abs(ratio - std::round(ratio)) < 1e-5;
  for (const char* label : {"Memory", "Effective addressing", "Opcode exercise",
                            "Vid adapter speed", "3DGame distribution"}) {
    const double own_us = Number(own.at(label));
    EXPECT_NEAR(Number(dos.at(label)), own_us, in_step ? 1.0 : std::max(1.0, own_us / 100))
        << label;
    EXPECT_TRUE(dos.at(label).ends_with(" \xE6s")) << label;
  }
  Platform& platform = com.machine();
  EXPECT_EQ(dos.at("BIOS date"), BiosDateText(platform));
  EXPECT_EQ(dos.at("BIOS CRC16"), FormatHex(ComputeBiosCrc16(platform), 4));
  EXPECT_EQ(dos.at("BIOS"), ReadBiosInfo(platform));
  EXPECT_GT(Number(dos.at("Fingerprint Score")), 0);

  // The section imports, with the figures printed and the identity as the fingerprint has it.
  // The import runs on a fresh machine: the .COM program was given all memory.
  ComMachine importer(profile, com.folder());
  testing::RecordingLog log;
  database::Database database(importer.machine(), log);
  const auto imported = database::ImportDatabase(database, "VXBENCH.INI");
  ASSERT_EQ(imported.added, 1) << ReadText(com.File("VXBENCH.INI"));
  const database::SystemEntry& entry = database.systems().At(0);
  EXPECT_EQ(entry.usecMemTest, Number(dos.at("Memory")));
  EXPECT_EQ(entry.usecMemEA, Number(dos.at("Effective addressing")));
  EXPECT_EQ(entry.usecOpcodes, Number(dos.at("Opcode exercise")));
  EXPECT_EQ(entry.usecVidMem, Number(dos.at("Vid adapter speed")));
  EXPECT_EQ(entry.usec3DGames, Number(dos.at("3DGame distribution")));
  EXPECT_EQ(entry.Score, Number(dos.at("Fingerprint Score")));
  EXPECT_EQ(entry.BIOSCRC16, ComputeBiosCrc16(platform));
  EXPECT_EQ(entry.BIOSdate, ReadBiosDate(platform));
  EXPECT_EQ(entry.BIOSinfo(), ReadBiosInfo(platform));
  EXPECT_EQ(entry.Name(), " ");
  EXPECT_EQ(entry.CPU(), " ");
  EXPECT_TRUE(std::regex_match(entry.UID(),
                               std::regex("UID" + FormatHex(entry.BIOSCRC16) + "[0-9A-F]{1,8}")))
      << entry.UID();
}

INSTANTIATE_TEST_SUITE_P(Profiles, VxbenchOnProfile,
                         ::testing::Values("", "xt-mda", "pc-at", "486dx2-66", "pentium-100"),
                         [](const auto& param_info) {
                           std::string name =
                               param_info.param.empty() ? "default" : param_info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(Vxbench, AppendsToAnExistingFileAndKeepsEveryOldByte) {
  ComMachine com(pc::DefaultProfile());
  // A hand-edited file: no line end after its last key, and the Ctrl-Z an old editor leaves.
  const std::string old = "[OLD]\r\nMemoryTest=1\r\nSubmitter=me\x1A";
  std::ofstream(com.File("VXBENCH.INI"), std::ios::binary) << old;
  const ComResult result = com.Run("");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("Results appended to VXBENCH.INI as [UID"), std::string::npos);
  const std::string now = ReadText(com.File("VXBENCH.INI"));
  EXPECT_EQ(now.substr(0, old.size() - 1), old.substr(0, old.size() - 1));
  EXPECT_EQ(now.find('\x1A'), std::string::npos) << "the section must not follow the end mark";
  EXPECT_NE(now.find("\r\n[UID"), std::string::npos);
  EXPECT_TRUE(now.ends_with("Submitter= \r\n\r\n"));

  // A second run adds a second section below the first.
  EXPECT_EQ(com.Run("").exit_code, 0);
  const std::string twice = ReadText(com.File("VXBENCH.INI"));
  EXPECT_EQ(twice.substr(0, now.size()), now);
  EXPECT_GT(twice.size(), now.size());
}

TEST(Vxbench, AFileItCannotOpenIsReportedAndLeftAlone) {
  ComMachine com(pc::DefaultProfile());
  const std::string old = "[OLD]\r\n";
  std::ofstream(com.File("VXBENCH.INI"), std::ios::binary) << old;
  ::chmod(com.File("VXBENCH.INI").c_str(), 0444);
  const ComResult result = com.Run("");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.output.find("VXBENCH.INI could not be opened (DOS error 5)."), std::string::npos)
      << result.output;
  EXPECT_EQ(ReadText(com.File("VXBENCH.INI")), old);
}

struct ArgumentCase {
  std::string tail;
  int exit_code;
  bool usage;   // the usage is printed
  bool silent;  // nothing at all is printed
};

class VxbenchArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(VxbenchArguments, AreReadAsTheUsageSays) {
  const ArgumentCase& c = GetParam();
  ComMachine com(pc::DefaultProfile());
  const ComResult result = com.Run(c.tail);
  EXPECT_EQ(result.outcome, RunOutcome::kReturned);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
  EXPECT_EQ(result.output.find("Usage: VXBENCH [/P:n]") != std::string::npos, c.usage);
  EXPECT_EQ(result.output.empty(), c.silent) << result.output;
  EXPECT_FALSE(std::filesystem::exists(com.File("VXBENCH.INI")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VxbenchArguments,
    ::testing::Values(ArgumentCase{" /?", 0, true, false}, ArgumentCase{" /P:3", 0, false, true},
                      ArgumentCase{" -p:0  ", 0, false, true},
                      ArgumentCase{"\t/p:4294967295x", 1, true, false},
                      ArgumentCase{" /P:4294967296", 1, true, false},
                      ArgumentCase{" /P:", 1, true, false}, ArgumentCase{" /P3", 1, true, false},
                      ArgumentCase{" /P:2 more", 1, true, false},
                      ArgumentCase{" /X", 1, true, false}, ArgumentCase{" FILE", 1, true, false}));

TEST(Vxbench, CtrlBreakLeavesTheMachineAsItWasFound) {
  ComMachine com(pc::DefaultProfile());
  pc::Machine& machine = com.machine();
  Platform& platform = machine;
  const FarPointer tick = platform.GetVector(0x08);
  // A tone on channel 2 with the speaker on, which the program must not touch.
  platform.Out8(0x43, 0xB6);
  platform.Out8(0x42, 0x34);
  platform.Out8(0x42, 0x12);
  platform.Out8(0x61, std::uint8_t(platform.In8(0x61) | 3));
  const std::uint8_t speaker = platform.In8(0x61) & 3;  // the gate and the data bit
  bool pressed = false;
  // Ctrl-C once the Score is out: DOS meets it at a later line, with channel 0 reprogrammed.
  const ComResult result = com.Run("", [&](const std::string& text) {
    if (!pressed && text.find("Score:") != std::string::npos) {
      pressed = machine.keyboard().Push(pc::PcKey::Of(0x2E, 0x03));
    }
  });
  ASSERT_TRUE(pressed);
  EXPECT_EQ(result.exit_code, 3) << result.output;
  EXPECT_NE(result.output.find("Interrupted"), std::string::npos);
  EXPECT_EQ(result.output.find("Results"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(com.File("VXBENCH.INI")));
  EXPECT_EQ(platform.GetVector(0x08), tick);
  const auto channel0 = machine.timer().Status(0, machine.Now());
  EXPECT_EQ(channel0.mode, 3);
  EXPECT_EQ(channel0.period_ticks, 65536u);
  const auto channel2 = machine.timer().Status(2, machine.Now());
  EXPECT_EQ(channel2.mode, 3);
  EXPECT_EQ(channel2.period_ticks, 0x1234u);
  EXPECT_EQ(platform.In8(0x61) & 3, speaker);
  EXPECT_TRUE(platform.InterruptsEnabled());
}

}  // namespace
}  // namespace vx
