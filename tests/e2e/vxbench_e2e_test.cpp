// VXBENCH.COM as an owner runs it: in DOSBox, whose result file VELOXTAR's import must accept,
// and through vxdos on a disk that fills up, where the old result file must survive.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "database/database.h"
#include "database/database_file.h"
#include "dosbox_run.h"
#include "support/host_files_platform.h"

namespace vx::testing {
namespace {

// Runs VXBENCH.COM under DOSBox and under vxdos and checks what it prints and what it leaves in
// VXBENCH.INI. The DOSBox test passes the written file on to VELOXTAR's database import, the full
// disk test compares the old file byte for byte, and the last test gives vxdos programs, outputs
// and machines it cannot use. Files are read here in binary, so "\r\n" and the 1A byte arrive
// unchanged; a file that cannot be opened gives an empty string.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(VxbenchInDosbox, PrintsTheSixLinesAndWritesASectionTheImportAccepts) {
  const auto dosbox = FindDosbox();
  if (!dosbox) GTEST_SKIP() << "DOSBox is not installed (scripts/setup installs it)";
  WorkFolder folder;
  std::filesystem::copy_file(VX_VXBENCH_COM, std::filesystem::path(folder.path()) / "VXBENCH.COM");
  DosboxRun run;
  // The text is redirected inside DOS, so it is read from OUT.TXT in the shared folder and not
  // from the output of DOSBox itself.
  run.commands = {"VXBENCH.COM > OUT.TXT"};
  run.limit = std::chrono::seconds(60);
  const ProgramResult result = RunDosbox(*dosbox, folder.path(), run);
  const std::filesystem::path out = std::filesystem::path(folder.path()) / "OUT.TXT";
  // Skips only when DOSBox failed by itself without OUT.TXT ever appearing. Once that file exists,
  // a failure is left to the checks below.
  if (!result.timed_out && result.exit_code != 0 && !std::filesystem::exists(out)) {
    GTEST_SKIP() << "DOSBox does not start here (exit " << result.exit_code << "): " << result.err;
  }
  ASSERT_FALSE(result.timed_out) << "DOSBox did not finish";
  const std::string text = ReadText(out);
  // E6 is the micro sign in the DOS code page 437, a single byte where the host program prints two
  // in UTF-8. The escape ends before the "s" because that is no hex digit. Unlike there, -1 is not
  // accepted as a timing.
  const std::regex lines(
      "VELOXTAR \\| 16-bit real-mode x86 Benchmarking Suite \\| Version 0.38h\r\n"
      "Score:                [0-9]+\r\n"
      "Memory:               [0-9]+ \xE6s\r\n"
      "Effective addressing: [0-9]+ \xE6s\r\n"
      "Opcode exercise:      [0-9]+ \xE6s\r\n"
      "Vid adapter speed:    [0-9]+ \xE6s\r\n"
      "3DGame distribution:  [0-9]+ \xE6s\r\n"
      "BIOS date:            .{8}\r\n"
      "BIOS CRC16:           [0-9A-F]{4}\r\n"
      "BIOS:                 .+\r\n"
      "Fingerprint Score:    [0-9]+\r\n"
      "Results written to the new VXBENCH.INI as \\[UID[0-9A-F]+\\]\\.\r\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;

  // VELOXTAR's own import takes the section.
  HostFilesPlatform platform;
  std::filesystem::copy_file(std::filesystem::path(folder.path()) / "VXBENCH.INI",
                             platform.folder() / "VXBENCH.INI");
  RecordingLog log;
  database::Database database(platform, log);
  const auto imported = database::ImportDatabase(database, "VXBENCH.INI");
  EXPECT_EQ(imported.added, 1) << ReadText(platform.folder() / "VXBENCH.INI");
  // Must stop the test on failure, because the next line reads the first system.
  ASSERT_EQ(database.systems().Count(), 1);
  EXPECT_GT(database.systems().At(0).Score, 0);
}

TEST(VxbenchOnAFullDisk, LeavesTheOldResultFileAsItWas) {
  WorkFolder folder;
  const std::filesystem::path ini = std::filesystem::path(folder.path()) / "VXBENCH.INI";
  // Ends with 1A, the DOS end-of-file mark, which must survive as well.
  const std::string old = "[OLD]\r\nMachine=mine\r\n\x1A";
  std::ofstream(ini, std::ios::binary) << old;
  // The disk holds only a little more than the old file: the new section cannot fit.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The old text is 22 bytes long, so no file may grow beyond 62 bytes. The limit is set in the
    // child only and stays in force across execl; it does not apply to the pipe, so the message
    // still gets through.
    const rlimit limit{old.size() + 40, old.size() + 40};
    setrlimit(RLIMIT_FSIZE, &limit);
    // By default this signal would kill the process at the first write over the limit. Ignored, it
    // lets the write fail with an error, and the ignoring also lasts across execl.
    signal(SIGXFSZ, SIG_IGN);
    // _exit leaves the child without running the exit handlers or flushing the buffers copied from
    // the test process. Codes 120 and 127 cannot be mistaken for the expected 2.
    if (chdir(folder.path().c_str()) != 0) _exit(120);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    unsetenv("VELOXTAR_MACHINE");
    execl(VX_VXDOS, VX_VXDOS, VX_VXBENCH_COM, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its own writing end, or the read loop would never see the end of the
  // output.
  close(out[1]);
  std::string printed;
  char buffer[4096];
  // Reads everything before waiting for the child, which could otherwise block on a full pipe and
  // never end.
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, std::size_t(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << printed;
  EXPECT_NE(printed.find("VXBENCH.INI could not be written (disk full?); it was left as it was."),
            std::string::npos)
      << printed;
  EXPECT_EQ(ReadText(ini), old);
}

// vxdos's own host files: what cannot be a .COM program, or an output that cannot be written,
// is told and gives vxdos's failure code, never a crash or a silent success.
TEST(Vxdos, HostFailuresAreToldWithItsFailureCode) {
  WorkFolder folder;
  const std::filesystem::path base(folder.path());
  std::filesystem::create_directory(base / "FOLDER.COM");
  // This file never reaches its end, so vxdos has to stop reading at a size limit of its own.
  std::filesystem::create_symlink("/dev/zero", base / "ENDLESS.COM");
  // One case per row. "/dev/full" accepts being opened but fails writes as a full disk does.
  const struct {
    std::vector<std::string> arguments;
    const char* output_file;
    const char* told;
  } cases[] = {
      {{"FOLDER.COM"}, "", "FOLDER.COM cannot be read"},
      {{"ENDLESS.COM"}, "", "ENDLESS.COM is too large for a .COM program"},
      // The usage is printed, and lost.
      {{VX_VXBENCH_COM, "/?"}, "/dev/full", "standard output could not be written"},
      {{"no-such-machine", VX_VXBENCH_COM}, "", "unknown machine profile \"no-such-machine\""},
  };
  for (const auto& each : cases) {
    ProgramRun run;
    run.arguments = each.arguments;
    run.output_file = each.output_file;
    const ProgramResult result = RunProgram(VX_VXDOS, run, folder.path());
    EXPECT_EQ(result.exit_code, 125) << result.err;
    EXPECT_NE(result.err.find(each.told), std::string::npos) << result.err;
    // The wrong machine name came from the command line, so the message must not blame the
    // environment variable.
    EXPECT_EQ(result.err.find("VELOXTAR_MACHINE"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace vx::testing
