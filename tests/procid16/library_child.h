// Loads libprocid16 in a child process, since it identifies the processor once per process
// at load, calls every export by name and brings the answers back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vx::procid16::testing {

using Text = std::array<char, 256>;

// The 16 exports as the library gives them.
struct Exports {
  std::int16_t (*WEP)(std::int16_t);
  const char* (*CPU_TYPE)();
  const char* (*FPU_TYPE)();
  std::uint16_t (*CPU_SPEED)();
  std::uint16_t (*NCPU_SPEED)();
  double (*FCPU_SPEED)();
  void (*GETCPUID)(std::uint32_t, std::uint32_t*);
  void (*CXCPUIDENABLE)();
  std::uint8_t (*GETCPU)();
  std::uint8_t (*GETFPU)();
  const char* (*GETVENDORSTRING)();
  std::uint32_t (*GETSTEPPINGINFO)();
  std::uint32_t (*GETCPUFEATURES)();
  std::uint16_t (*GETEXTRAFLAGS)();
  const char* (*GETCPUSERIALNUMBER)();
  std::uint16_t (*GETVERSION)();
};

// Every export's answer, in the order the child asks them.
struct Report {
  // The accessors first, before anything computes afresh: what the load left.
  std::uint8_t cpu_at_load = 0;
  std::uint8_t fpu_at_load = 0;
  std::uint16_t extra_flags = 0;
  Text vendor{};
  std::uint32_t stepping_info = 0;
  std::uint32_t features = 0;
  Text serial{};
  Text cpu_type{};
  Text fpu_type{};
  bool cpu_type_twice_in_one_buffer = false;
  bool fpu_type_took_its_buffer = false;
  bool every_text_in_one_buffer = false;
  std::uint16_t cpu_speed = 0;
  std::uint16_t ncpu_speed = 0;
  double fcpu_speed = 0;
  std::array<std::uint32_t, 4> cpuid0{};
  std::array<std::uint32_t, 4> cpuid1{};
  std::uint16_t version = 0;
  std::int16_t wep = 0;
  // After CXCPUIDENABLE: the name again.
  Text cpu_type_after_enable{};
  std::uint32_t counted = 0;  // what a body of its own counts
};

struct ChildResult {
  bool loaded = false;
  std::string failure;  // when not loaded: dlopen's or dlsym's message, or how the child ended
  std::string err;      // what the child wrote to standard error
  Report report;
};

// Runs `body` in a child that has loaded `library` with `environment` set (VELOXTAR_MACHINE
// unset unless given there).
ChildResult RunInChild(const std::string& library,
                       const std::map<std::string, std::string>& environment,
                       const std::function<void(const Exports&, Report&)>& body);

// Asks every export, in the order of Report.
void AskEveryExport(const Exports& exports, Report& report);

std::string AsString(const Text& text);

}  // namespace vx::procid16::testing
