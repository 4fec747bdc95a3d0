// cputest: runs recorded single-instruction tests (gzipped JSON) against the 8086 model and
// reports how many pass, how close the clock counts come to the recorded ones, and how many
// tests' bus cycles agree with the recorded per-clock traces.
//
//   cputest [--require-normal PERCENT] [--require-exact PERCENT] [--require-bus PERCENT]
//           [--list] FILE_OR_FOLDER...
//
// Each file's line gives its pass counts, the share of its tests whose clock count is the
// recorded one and the share whose bus cycles begin when, where and as the recorded ones do.
// The normal opcodes (as the metadata marks them) are also counted by group. With
// --require-normal the exit code is 1 when any normal opcode passes fewer than PERCENT of its
// tests; with --require-exact, when fewer than PERCENT of the normal opcodes' tests, or of any
// group's, take exactly the recorded clocks; with --require-bus, when fewer than PERCENT of the
// normal opcodes' tests agree with the recorded bus cycles. --list shows every test that does
// not, with both traces.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "recorded_test.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Returns the decompressed content, read in 64 KiB pieces; an open or read error gives nullopt and
// drops what was already read.
std::optional<std::string> ReadGzip(const fs::path& path) {
  gzFile file = gzopen(path.string().c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const int got = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got < 0) {
      gzclose(file);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  gzclose(file);
  return text;
}

// What one worker found in one file. Sums rather than averages are kept, so main can add files of
// different sizes and divide once at the end.
struct FileResult {
  fs::path path;
  std::string error;  // empty when the file was read
  int passed = 0;
  int failed = 0;
  int timed_exact = 0;
  int bus_agreeing = 0;
  double timing_abs_diff = 0;
  std::vector<std::string> failures;  // the first few
  std::vector<std::string> off;       // tests off the recorded clocks or bus cycles (--list)
};

// Status and defined-flags mask for one file (opcode, or opcode.reg for groups).
struct OpcodeInfo {
  // The defaults treat an opcode without metadata as normal, with all 16 flag bits compared.
  std::string status = "normal";
  std::uint16_t flags_mask = 0xFFFF;
};

// Finds the metadata by the file's stem: "F6.4" is looked up as opcode "F6" and, within it, reg
// "4"; a stem without a dot is the opcode alone. Null or unparsable metadata is no object and
// leaves the defaults.
OpcodeInfo LookUp(const json& metadata, const std::string& stem) {
  OpcodeInfo info;
  if (!metadata.is_object() || !metadata.contains("opcodes")) return info;
  const auto dot = stem.find('.');
  const std::string opcode = stem.substr(0, dot);
  const auto& opcodes = metadata["opcodes"];
  if (!opcodes.contains(opcode)) return info;
  const json* entry = &opcodes[opcode];
  // The register's entry takes the place of the opcode's, so a field it lacks falls back to the
  // default and not to the opcode's value.
  if (dot != std::string::npos && entry->contains("reg")) {
    const std::string reg = stem.substr(dot + 1);
    if ((*entry)["reg"].contains(reg)) entry = &(*entry)["reg"][reg];
  }
  if (entry->contains("status")) info.status = (*entry)["status"].get<std::string>();
  if (entry->contains("flags-mask")) info.flags_mask = (*entry)["flags-mask"].get<std::uint16_t>();
  return info;
}

// Runs on a worker thread, with its own runner and result. A file that cannot be read or parsed is
// reported through error, whereas a test that Run finds malformed counts as one failure and the
// loop goes on.
FileResult RunFile(const fs::path& path, const json& metadata, bool list) {
  FileResult result;
  result.path = path;
  const auto text = ReadGzip(path);
  if (!text) {
    result.error = "cannot read the file";
    return result;
  }
  const json tests = json::parse(*text, nullptr, false);
  if (tests.is_discarded() || !tests.is_array()) {
    result.error = "not a JSON array of tests";
    return result;
  }
  std::string stem = path.filename().string();
  stem = stem.substr(0, stem.find(".json"));
  const OpcodeInfo info = LookUp(metadata, stem);
  vx::tools::RecordedTestRunner runner;
  for (const auto& test : tests) {
    vx::tools::RecordedOutcome outcome;
    try {
      outcome = runner.Run(test, info.flags_mask);
    } catch (const json::exception& error) {
      outcome.diff = std::string(" malformed test: ") + error.what();
    }
    const std::string name = test.is_object() ? test.value("name", std::string("?")) : "?";
    if (outcome.diff.empty()) {
      ++result.passed;
    } else {
      ++result.failed;
      if (result.failures.size() < 10) result.failures.push_back(name + ":" + outcome.diff);
    }
    const bool exact = outcome.recorded_clocks == outcome.clocks;
    if (exact) ++result.timed_exact;
    if (outcome.bus_agrees) ++result.bus_agreeing;
    if (list && (!exact || !outcome.bus_agrees)) {
      char clocks[64];
      std::snprintf(clocks, sizeof clocks, ": %llu clocks (recorded %llu); bus ",
                    static_cast<unsigned long long>(outcome.clocks),
                    static_cast<unsigned long long>(outcome.recorded_clocks));
      result.off.push_back(name + clocks + outcome.trace + " | recorded " + outcome.recorded_trace);
    }
    // Both counts are unsigned, so they become doubles before the subtraction: 10 against 12 has
    // to give 2, not a wrapped value near 2^64.
    result.timing_abs_diff += std::fabs(double(outcome.recorded_clocks) - double(outcome.clocks));
  }
  return result;
}

// The groups the normal opcodes are counted in, by what they do.
std::string GroupOf(const std::string& stem) {
  // The stem starts with the two hex digits of the opcode; in "F6.4" the character at index 3 is
  // the register digit, and a plain "F6" gives -1. The order of the tests below matters, as some
  // later ranges rely on earlier ones having taken their exceptions.
  const unsigned op = unsigned(std::strtoul(stem.substr(0, 2).c_str(), nullptr, 16));
  const int reg = stem.size() > 3 ? stem[3] - '0' : -1;
  if (op < 0x40) {
    const unsigned low = op & 7;
    // 07h (POP ES) and 27h (DAA) both have 7 in the low bits; only the second is at or above 27h,
    // so it counts as arithmetic.
    if (low < 6 || op >= 0x27) return "arithmetic and logic";
    return "data transfer";  // PUSH and POP of segment registers
  }
  if (op < 0x50) return "arithmetic and logic";
  if (op < 0x60) return "data transfer";
  if (op < 0x80) return "control transfer";
  if (op <= 0x85 || op == 0x98 || op == 0x99 || op == 0xA8 || op == 0xA9 || op == 0xD6) {
    return "arithmetic and logic";
  }
  if (op >= 0xD0 && op <= 0xD3) return "arithmetic and logic";
  if (op == 0xD4 || op == 0xD5) return "multiply and divide";
  // Registers 0 to 3 are TEST, NOT and NEG, 4 to 7 the multiplications and divisions.
  if (op == 0xF6 || op == 0xF7) return reg < 4 ? "arithmetic and logic" : "multiply and divide";
  if (op == 0xFE) return "arithmetic and logic";
  if (op == 0xFF) {
    // Registers 0 and 1 are INC and DEC, 2 to 5 calls and jumps, and the rest PUSH.
    if (reg < 2) return "arithmetic and logic";
    return reg < 6 ? "control transfer" : "data transfer";
  }
  if ((op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF)) return "string";
  if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF)) return "input and output";
  // E4h to E7h lie inside the last range here but have already returned as input and output.
  if (op == 0x9A || (op >= 0xC0 && op <= 0xC3) || (op >= 0xC8 && op <= 0xCF) ||
      (op >= 0xE0 && op <= 0xEB)) {
    return "control transfer";
  }
  // F6h, F7h, FEh and FFh have returned above, so the open range from F0h leaves the prefixes, HLT
  // and the flag instructions.
  if (op == 0x9B || op >= 0xF0 || (op >= 0xD8 && op <= 0xDF)) return "processor control";
  return "data transfer";
}

json LoadMetadata(const fs::path& folder) {
  const fs::path path = folder / "metadata.json";
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return json();
  std::string text;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  return json::parse(text, nullptr, false);
}

bool IsTestFile(const fs::path& path) {
  const std::string name = path.filename().string();
  // The length test keeps the subtraction from wrapping on short names and turns away a bare
  // ".json.gz", which has no stem.
  return name.size() > 8 && name.compare(name.size() - 8, 8, ".json.gz") == 0;
}

std::optional<double> ParsePercent(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // The whole argument has to be a number, so "95%" is refused. Writing the range as a negated
  // condition also refuses NaN, which would slip past a test for value < 0 or value > 100.
  if (end == text || *end != '\0' || !(value >= 0 && value <= 100)) return std::nullopt;
  return value;
}

}  // namespace

// An empty share counts as 100 percent, so a group without tests cannot fall below a required
// figure.
struct Share {
  long tests = 0;
  long exact = 0;
  long agreeing = 0;
  double Exact() const { return tests > 0 ? 100.0 * double(exact) / double(tests) : 100.0; }
  double Agreeing() const { return tests > 0 ? 100.0 * double(agreeing) / double(tests) : 100.0; }
};

int main(int argc, char** argv) {
  // -1 stands for a requirement that was not given; ParsePercent yields 0 to 100, so 0 remains a
  // value one can ask for.
  double require_percent = -1;
  double require_exact = -1;
  double require_bus = -1;
  bool list = false;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list") {
      list = true;
      continue;
    }
    if ((arg == "--require-normal" || arg == "--require-exact" || arg == "--require-bus") &&
        i + 1 < argc) {
      const auto percent = ParsePercent(argv[++i]);
      if (!percent) {
        std::fprintf(stderr, "cputest: %s wants a percentage, not \"%s\"\n", arg.c_str(), argv[i]);
        return 2;
      }
      (arg == "--require-normal"  ? require_percent
       : arg == "--require-exact" ? require_exact
                                  : require_bus) = *percent;
      continue;
    }
    std::error_code error;
    if (fs::is_directory(arg, error)) {
      std::vector<fs::path> found;
      for (const auto& entry : fs::directory_iterator(arg, error)) {
        if (entry.is_regular_file() && IsTestFile(entry.path())) found.push_back(entry.path());
      }
      std::sort(found.begin(), found.end());
      if (found.empty()) {
        std::fprintf(stderr, "cputest: no .json.gz test files in %s\n", arg.c_str());
        return 2;
      }
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(arg, error)) {
      files.emplace_back(arg);
    } else {
      std::fprintf(stderr, "cputest: no such file or folder: %s\n", arg.c_str());
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: cputest [--require-normal PERCENT] [--require-exact PERCENT] "
                 "[--require-bus PERCENT] [--list] FILE_OR_FOLDER...\n");
    return 2;
  }

  // Loaded once per folder before the workers start, so their lookups find the key present and
  // insert nothing. A bare file name has an empty parent, which makes the path metadata.json in
  // the working folder.
  std::map<fs::path, json> metadata;
  for (const auto& file : files) {
    const fs::path folder = file.parent_path();
    if (!metadata.count(folder)) metadata[folder] = LoadMetadata(folder);
  }

  // Sized up front so that each worker writes to a slot of its own and the vector does not
  // reallocate while they run; the report then follows the order of files, whichever finishes
  // first.
  std::vector<FileResult> results(files.size());
  std::atomic<std::size_t> next{0};
  // hardware_concurrency may return 0, hence the lower bound.
  const unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // fetch_add hands each index to one thread only; a worker ends when the index it draws is
      // past the last file.
      for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
        results[i] = RunFile(files[i], metadata[files[i].parent_path()], list);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  long passed = 0, failed = 0;
  Share all, normal;
  std::map<std::string, Share> groups;
  double abs_diff = 0;
  bool below = false;
  bool unreadable = false;
  for (const auto& r : results) {
    const std::string name = r.path.filename().string();
    if (!r.error.empty()) {
      std::printf("%s: %s\n", name.c_str(), r.error.c_str());
      // The file stays out of the totals but makes the exit code 1 even when no requirement was
      // given.
      unreadable = true;
      continue;
    }
    const int total = r.passed + r.failed;
    Share file{total, r.timed_exact, r.bus_agreeing};
    std::printf(
        "%s: %d passed, %d failed; clocks: %.0f%% exact, mean difference %.2f; bus: %.0f%% "
        "agreeing\n",
        name.c_str(), r.passed, r.failed, file.Exact(), total > 0 ? r.timing_abs_diff / total : 0.0,
        file.Agreeing());
    for (const auto& failure : r.failures) std::printf("  failed: %s\n", failure.c_str());
    for (const auto& off : r.off) std::printf("  off: %s\n", off.c_str());
    passed += r.passed;
    failed += r.failed;
    all.tests += total;
    all.exact += r.timed_exact;
    all.agreeing += r.bus_agreeing;
    abs_diff += r.timing_abs_diff;
    const std::string stem = name.substr(0, name.find(".json"));
    const OpcodeInfo info = LookUp(metadata[r.path.parent_path()], stem);
    if (info.status == "normal") {
      for (Share* share : {&normal, &groups[GroupOf(stem)]}) {
        share->tests += total;
        share->exact += r.timed_exact;
        share->agreeing += r.bus_agreeing;
      }
    }
    if (require_percent >= 0) {
      // Checked per file, not over the total: 9989 of 10000 is 99.89 and misses a requirement of
      // 99.9. Files without tests are passed over.
      if (info.status == "normal" && total > 0 && 100.0 * r.passed / total < require_percent) {
        std::printf("  below %.1f%% for a normal opcode\n", require_percent);
        below = true;
      }
    }
  }
  std::printf("%ld passed, %ld failed\n", passed, failed);
  if (all.tests > 0) {
    std::printf(
        "timing: %.1f%% of tests at the recorded clock count, mean difference %.2f clocks; "
        "bus cycles of %.1f%% agreeing with the recording\n",
        all.Exact(), abs_diff / double(all.tests), all.Agreeing());
  }
  if (normal.tests > 0) {
    std::printf(
        "timing of the normal opcodes: %.1f%% at the recorded clock count, bus cycles of %.1f%% "
        "agreeing\n",
        normal.Exact(), normal.Agreeing());
    // The map keeps the groups in alphabetical order. Each is held to require_exact, so a weak
    // group shows even when the total is good enough; require_bus is compared with the total only.
    for (const auto& [group, share] : groups) {
      std::printf("  %s: %.1f%% at the recorded clock count, %.1f%% agreeing (%ld tests)\n",
                  group.c_str(), share.Exact(), share.Agreeing(), share.tests);
      if (require_exact >= 0 && share.Exact() < require_exact) {
        std::printf("    below %.1f%% at the recorded clock count\n", require_exact);
        below = true;
      }
    }
    if (require_exact >= 0 && normal.Exact() < require_exact) {
      std::printf("  below %.1f%% at the recorded clock count\n", require_exact);
      below = true;
    }
    if (require_bus >= 0 && normal.Agreeing() < require_bus) {
      std::printf("  below %.1f%% agreeing with the recorded bus cycles\n", require_bus);
      below = true;
    }
  }
  // Failed tests alone leave the exit code at 0; it takes an unreadable file or a missed
  // requirement to give 1, while 2 is returned for bad arguments.
  if (unreadable) return 1;
  return below ? 1 : 0;
}
