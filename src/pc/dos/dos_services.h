// The DOS that the program runs under: the resident layout of low memory (DOS, the
// environment, the program's PSP, its 64 KB program segment with the stack at the top), the
// interrupt vectors, the environment variables, the heap budget, and INT 21h for machine
// code. Files go to the host file services.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/sinks.h"
#include "pc/bios/bios_services.h"
#include "pc/dos/host_files.h"
#include "pc/memory/memory.h"
#include "pc/profile/profile.h"
#include "platform/platform.h"

namespace vx::pc {

class DosServices {
 public:
  // Where DOS keeps its INT 21h entry (a far jump to the ROM trap) and where it ends.
  static constexpr std::uint16_t kKernelSegment = 0x0070;
  static constexpr std::uint16_t kEnvironmentSegment = 0x0B00;
  // Room the program segment keeps free for the stack below its top.
  static constexpr std::uint32_t kStackReserveBytes = 4096;
  static constexpr std::uint64_t kServiceCycles = 400;
  static constexpr std::uint64_t kFileCycles = 2000;

  // Everything referenced must outlive the services; `log` may be null.
  DosServices(const MachineProfile& profile, Memory& memory, HostFiles& files, LogSink* log);

  // Writes the environment block, the PSP and the INT 21h entry, and points the vectors.
  void Install();

  // INT 21h entry as the vector table holds it after Install.
  FarPointer Entry() const { return {kKernelSegment, 0}; }
  std::uint16_t psp_segment() const { return psp_segment_; }
  std::uint16_t program_segment() const { return std::uint16_t(psp_segment_ + 0x10); }
  // The program's stack: SS, and SP at the top of the program segment.
  std::uint16_t stack_segment() const { return program_segment(); }
  static constexpr std::uint16_t kStackTop = 0x0000;

  // Copies an image into the program segment after what is already loaded (paragraph
  // aligned) and returns its segment; none when it would not fit below the stack.
  std::optional<std::uint16_t> LoadImage(std::span<const std::uint8_t> image);

  FarPointer GetVector(std::uint8_t vector) const;
  void SetVector(std::uint8_t vector, FarPointer handler);
  std::optional<std::string> GetEnvironment(std::string_view name) const;

  std::uint32_t HeapTotalFree() const { return heap_bytes_ - heap_used_; }
  std::uint32_t HeapLargestFree() const { return HeapTotalFree(); }
  bool HeapAllocate(std::uint32_t bytes);
  void HeapRelease(std::uint32_t bytes);

  // INT 21h from machine code.
  ServiceResult Call(CpuState& registers, ServiceFlags& flags);
  std::uint64_t CostOf(std::uint8_t ah) const;
  const std::vector<std::string>& unknown_functions() const { return unknown_; }

 private:
  std::optional<std::string> ReadName(std::uint16_t segment, std::uint16_t offset) const;
  void FillDta(const FoundFile& found);
  void Unknown(const CpuState& registers);

  const MachineProfile& profile_;
  Memory& memory_;
  HostFiles& files_;
  LogSink* log_;
  std::uint16_t psp_segment_ = 0;
  std::uint32_t loaded_bytes_ = 0;  // used part of the program segment
  std::uint32_t heap_bytes_ = 0;
  std::uint32_t heap_used_ = 0;
  FarPointer dta_;
  std::set<std::uint16_t> unknown_seen_;
  std::vector<std::string> unknown_;
};

}  // namespace vx::pc
