// cputest: runs recorded single-instruction tests (gzipped JSON) against the 8086 model and
// reports how many pass, and how close the clock counts come to the recorded ones.
//
//   cputest [--require-normal PERCENT] [--require-exact PERCENT] FILE_OR_FOLDER...
//
// Each file's line gives its pass counts and the share of its tests whose clock count is the
// recorded one. With --require-normal the exit code is 1 when any opcode the metadata marks
// "normal" passes fewer than PERCENT of its tests; with --require-exact, when fewer than
// PERCENT of the normal opcodes' tests take exactly the recorded clocks.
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

#include "pc/cpu/cpu.h"
#include "pc/cpu/processor_catalogue.h"
#include "pc/memory/memory.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vx::pc::Cpu;
using vx::pc::Memory;

class NoIo : public vx::pc::IoBus {
 public:
  std::uint8_t In8(std::uint16_t) override { return 0xFF; }
  std::uint16_t In16(std::uint16_t) override { return 0xFFFF; }
  void Out8(std::uint16_t, std::uint8_t) override {}
  void Out16(std::uint16_t, std::uint16_t) override {}
  std::uint8_t AcknowledgeInterrupt() override { return 0xFF; }
};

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

struct FileResult {
  fs::path path;
  std::string error;  // empty when the file was read
  int passed = 0;
  int failed = 0;
  int timed_exact = 0;
  double timing_abs_diff = 0;
  std::vector<std::string> failures;  // the first few
};

// Status and defined-flags mask for one file (opcode, or opcode.reg for groups).
struct OpcodeInfo {
  std::string status = "normal";
  std::uint16_t flags_mask = 0xFFFF;
};

OpcodeInfo LookUp(const json& metadata, const std::string& stem) {
  OpcodeInfo info;
  if (!metadata.is_object() || !metadata.contains("opcodes")) return info;
  const auto dot = stem.find('.');
  const std::string opcode = stem.substr(0, dot);
  const auto& opcodes = metadata["opcodes"];
  if (!opcodes.contains(opcode)) return info;
  const json* entry = &opcodes[opcode];
  if (dot != std::string::npos && entry->contains("reg")) {
    const std::string reg = stem.substr(dot + 1);
    if ((*entry)["reg"].contains(reg)) entry = &(*entry)["reg"][reg];
  }
  if (entry->contains("status")) info.status = (*entry)["status"].get<std::string>();
  if (entry->contains("flags-mask")) info.flags_mask = (*entry)["flags-mask"].get<std::uint16_t>();
  return info;
}

constexpr const char* kRegNames[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
constexpr const char* kSegNames[] = {"es", "cs", "ss", "ds"};

class Runner {
 public:
  Runner() : cpu_(memory_, io_, vx::pc::ModelOf(vx::pc::Processor::k8086)) {
    memory_.MapRam(0, Memory::kSize);
  }

  // Returns an empty text when the test passes, else what differed.
  std::string RunOne(const json& test, std::uint16_t flags_mask, std::uint64_t& clocks) {
    const json& initial = test.at("initial");
    const json& regs = initial.at("regs");
    cpu_.Reset();
    auto& state = cpu_.state();
    for (unsigned r = 0; r < 8; ++r) state.set_r16(vx::pc::Reg(r), regs.at(kRegNames[r]));
    for (unsigned s = 0; s < 4; ++s) state.sreg[s] = regs.at(kSegNames[s]);
    state.ip = regs.at("ip");
    cpu_.SetFlags(regs.at("flags").get<std::uint16_t>());
    for (const auto& pair : initial.at("ram")) {
      memory_.Write8(pair[0].get<std::uint32_t>(), pair[1].get<std::uint8_t>());
    }
    std::vector<std::uint8_t> queue;
    for (const auto& byte : initial.at("queue")) queue.push_back(byte.get<std::uint8_t>());
    cpu_.LoadQueue(queue.data(), queue.size());

    const auto before = cpu_.Now();
    cpu_.Step();
    clocks = (cpu_.Now() - before).count;

    const json& final_state = test.at("final");
    const json& final_regs = final_state.at("regs");
    std::string diff;
    auto expect = [&](const char* name, std::uint32_t actual, std::uint32_t mask) {
      const std::uint32_t wanted = final_regs.contains(name) ? final_regs[name].get<std::uint32_t>()
                                                             : regs.at(name).get<std::uint32_t>();
      if ((actual & mask) != (wanted & mask)) {
        char text[96];
        std::snprintf(text, sizeof text, " %s=%04X (want %04X)", name, actual & mask,
                      wanted & mask);
        diff += text;
      }
    };
    for (unsigned r = 0; r < 8; ++r) expect(kRegNames[r], state.r16(vx::pc::Reg(r)), 0xFFFF);
    for (unsigned s = 0; s < 4; ++s) expect(kSegNames[s], state.sreg[s], 0xFFFF);
    expect("ip", state.ip, 0xFFFF);
    expect("flags", cpu_.Flags(), flags_mask);
    for (const auto& pair : final_state.at("ram")) {
      const std::uint32_t at = pair[0].get<std::uint32_t>();
      const std::uint8_t wanted = pair[1].get<std::uint8_t>();
      const std::uint8_t actual = memory_.Read8(at);
      if (actual != wanted) {
        char text[96];
        std::snprintf(text, sizeof text, " [%05X]=%02X (want %02X)", at, actual, wanted);
        diff += text;
      }
    }
    return diff;
  }

 private:
  Memory memory_;
  NoIo io_;
  Cpu cpu_;
};

FileResult RunFile(const fs::path& path, const json& metadata) {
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
  Runner runner;
  for (const auto& test : tests) {
    std::uint64_t clocks = 0;
    std::string diff;
    try {
      diff = runner.RunOne(test, info.flags_mask, clocks);
    } catch (const json::exception& error) {
      diff = std::string(" malformed test: ") + error.what();
    }
    if (diff.empty()) {
      ++result.passed;
    } else {
      ++result.failed;
      if (result.failures.size() < 10) {
        result.failures.push_back(test.value("name", std::string("?")) + ":" + diff);
      }
    }
    const std::uint64_t recorded = test.contains("cycles") ? test["cycles"].size() : 0;
    if (recorded == clocks) ++result.timed_exact;
    result.timing_abs_diff += std::fabs(double(recorded) - double(clocks));
  }
  return result;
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
  return name.size() > 8 && name.compare(name.size() - 8, 8, ".json.gz") == 0;
}

std::optional<double> ParsePercent(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 0 && value <= 100)) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  double require_percent = -1;
  double require_exact = -1;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--require-normal" || arg == "--require-exact") && i + 1 < argc) {
      const auto percent = ParsePercent(argv[++i]);
      if (!percent) {
        std::fprintf(stderr, "cputest: %s wants a percentage, not \"%s\"\n", arg.c_str(), argv[i]);
        return 2;
      }
      (arg == "--require-normal" ? require_percent : require_exact) = *percent;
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
    std::fprintf(
        stderr,
        "usage: cputest [--require-normal PERCENT] [--require-exact PERCENT] FILE_OR_FOLDER...\n");
    return 2;
  }

  std::map<fs::path, json> metadata;
  for (const auto& file : files) {
    const fs::path folder = file.parent_path();
    if (!metadata.count(folder)) metadata[folder] = LoadMetadata(folder);
  }

  std::vector<FileResult> results(files.size());
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
        results[i] = RunFile(files[i], metadata[files[i].parent_path()]);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  long passed = 0, failed = 0, timed = 0, exact = 0, normal_tests = 0, normal_exact = 0;
  double abs_diff = 0;
  bool below = false;
  bool unreadable = false;
  for (const auto& r : results) {
    const std::string name = r.path.filename().string();
    if (!r.error.empty()) {
      std::printf("%s: %s\n", name.c_str(), r.error.c_str());
      unreadable = true;
      continue;
    }
    const int total = r.passed + r.failed;
    std::printf("%s: %d passed, %d failed; clocks: %.0f%% exact, mean difference %.2f\n",
                name.c_str(), r.passed, r.failed, total > 0 ? 100.0 * r.timed_exact / total : 0.0,
                total > 0 ? r.timing_abs_diff / total : 0.0);
    for (const auto& failure : r.failures) std::printf("  failed: %s\n", failure.c_str());
    passed += r.passed;
    failed += r.failed;
    timed += r.passed + r.failed;
    exact += r.timed_exact;
    abs_diff += r.timing_abs_diff;
    const std::string stem = name.substr(0, name.find(".json"));
    const OpcodeInfo info = LookUp(metadata[r.path.parent_path()], stem);
    if (info.status == "normal") {
      normal_tests += total;
      normal_exact += r.timed_exact;
    }
    if (require_percent >= 0) {
      if (info.status == "normal" && total > 0 && 100.0 * r.passed / total < require_percent) {
        std::printf("  below %.1f%% for a normal opcode\n", require_percent);
        below = true;
      }
    }
  }
  std::printf("%ld passed, %ld failed\n", passed, failed);
  if (timed > 0) {
    std::printf(
        "timing: %.1f%% of tests at the recorded clock count, mean difference %.2f clocks\n",
        100.0 * double(exact) / double(timed), abs_diff / double(timed));
  }
  if (normal_tests > 0) {
    const double share = 100.0 * double(normal_exact) / double(normal_tests);
    std::printf("timing of the normal opcodes: %.1f%% at the recorded clock count\n", share);
    if (require_exact >= 0 && share < require_exact) {
      std::printf("  below %.1f%% at the recorded clock count\n", require_exact);
      below = true;
    }
  }
  if (unreadable) return 1;
  return below ? 1 : 0;
}
