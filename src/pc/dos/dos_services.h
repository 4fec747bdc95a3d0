// The DOS that the program runs under: the resident layout of low memory (DOS, the
// environment, the program's PSP, its 64 KB program segment with the stack at the top), the
// interrupt vectors, the environment variables, the memory blocks and the heap budget, and
// INT 21h for machine code, including what a small .COM program needs to run on its own.
// Files go to the host file services, console output to an optional sink.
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
#include "pc/dos/dos_memory.h"
#include "pc/dos/host_files.h"
#include "pc/memory/memory.h"
#include "pc/profile/profile.h"
#include "platform/platform.h"

namespace vx::pc {

// Who asked for a service: machine code through INT 21h (whose return frame a terminating or
// interrupted call redirects) or the host program through the Platform.
enum class DosCaller : std::uint8_t { kHost, kMachineCode };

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

  // Writes the environment block, the PSP and DOS's resident code, and points the vectors;
  // the date is the one DOS starts counting from.
  void Install(const PowerOnTime& time = {});

  // INT 21h entry as the vector table holds it after Install.
  FarPointer Entry() const { return {kKernelSegment, 0}; }
  // Where console output (handles 1 and 2, AH=02h and 09h) goes; none drops it.
  void SetConsole(TextSink* console) { console_ = console; }

  // Makes the PSP ready for a .COM program with its command tail (what follows the name, up to
  // 126 characters), copies it to PSP:0100h and gives it all free memory. Returns the routine
  // to far-call with AX = DS = ES = the PSP segment; it runs the program until it terminates.
  // None when the image does not fit its segment or the tail is too long.
  std::optional<FarPointer> LoadComProgram(std::span<const std::uint8_t> image,
                                           std::string_view tail);
  // The code of the last terminate call (INT 21h AH=4Ch, 00h or INT 20h).
  std::optional<std::uint8_t> exit_code() const { return exit_code_; }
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

  std::uint32_t HeapTotalFree() const { return blocks_.HeapTotalFree(); }
  std::uint32_t HeapLargestFree() const { return blocks_.HeapLargestFree(); }
  bool HeapAllocate(std::uint32_t bytes) { return blocks_.HeapAllocate(bytes); }
  void HeapRelease(std::uint32_t bytes) { blocks_.HeapRelease(bytes); }
  const DosMemory& blocks() const { return blocks_; }

  // INT 21h.
  ServiceResult Call(CpuState& registers, ServiceFlags& flags, DosCaller caller = DosCaller::kHost);
  std::uint64_t CostOf(std::uint8_t ah) const;
  const std::vector<std::string>& unknown_functions() const { return unknown_; }

 private:
  struct Kernel {  // offsets of the resident parts in DOS's segment
    std::uint16_t int20 = 0, break_default = 0, break_call = 0, start_com = 0, critical = 0;
  };

  void WritePsp();
  std::optional<std::string> ReadName(std::uint16_t segment, std::uint16_t offset) const;
  void FillDta(const FoundFile& found);
  void Unknown(const CpuState& registers);
  void WriteConsole(std::string_view text);
  bool BreakWaiting();
  void CallBreakHandler(CpuState& registers);
  void Terminate(CpuState& registers, std::uint8_t code, DosCaller caller);
  void ReturnFrameTo(CpuState& registers, FarPointer target);
  void GetDate(CpuState& registers);
  void GetTime(CpuState& registers) const;
  void FileCall(std::uint8_t ah, CpuState& registers, ServiceFlags& flags);
  void MemoryCall(std::uint8_t ah, CpuState& registers, ServiceFlags& flags);

  const MachineProfile& profile_;
  Memory& memory_;
  HostFiles& files_;
  LogSink* log_;
  TextSink* console_ = nullptr;
  Kernel kernel_;
  std::uint16_t psp_segment_ = 0;
  std::uint32_t loaded_bytes_ = 0;  // used part of the program segment
  DosMemory blocks_;
  FarPointer dta_;
  std::optional<std::uint8_t> exit_code_;
  std::uint16_t year_ = 1990;
  std::uint8_t month_ = 1;
  std::uint8_t day_ = 1;
  std::set<std::uint16_t> unknown_seen_;
  std::vector<std::string> unknown_;
};

}  // namespace vx::pc
