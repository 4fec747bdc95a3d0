// Reading the assembled image back with ndisasm, for the tests that compare code with its
// listing or follow a trace through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/image.h"

namespace vx::bench::testing {

struct Instruction {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
  std::string text;
};

// The embedded image as a file for ndisasm, removed again when the test program ends.
class ImageFileHolder {
 public:
  ImageFileHolder()
      // One file per process: test binaries of several builds may run at once.
      : path_(::testing::TempDir() + "vx_bench_image_" + std::to_string(getpid()) + ".bin") {
    const auto bytes = BenchImage::Embedded().bytes();
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ~ImageFileHolder() { std::remove(path_.c_str()); }
  ImageFileHolder(const ImageFileHolder&) = delete;
  ImageFileHolder& operator=(const ImageFileHolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ImageFile() {
  static const ImageFileHolder file;
  return file.path();
}

inline std::vector<Instruction> Disassemble(BodyRange range) {
  std::vector<Instruction> result;
  const std::string command = std::string(VX_NDISASM) + " -b16 -o " + std::to_string(range.start) +
                              " -e " + std::to_string(range.start) + " " + ImageFile();
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return result;
  char buffer[512];
  static const std::regex kLine(R"(^([0-9A-F]{8})  ([0-9A-F]+) +(.*)$)");
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) continue;
    Instruction instruction;
    instruction.address = std::stoul(match[1], nullptr, 16);
    if (instruction.address >= range.end) break;
    const std::string hex = match[2];
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      instruction.bytes.push_back(std::uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    instruction.text = match[3];
    result.push_back(instruction);
  }
  pclose(pipe);
  return result;
}

}  // namespace vx::bench::testing
