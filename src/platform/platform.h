// What the program needs of a PC, and nothing more. The program talks to the machine only
// through this interface, the way a DOS program talks to a real PC: ports, memory, software
// interrupts, machine code, and the DOS services. Every call advances the machine's clock by
// what the equivalent instruction or service would cost, so polling loops see time pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vx {

struct FarPointer {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  constexpr std::uint32_t Linear() const {
    return ((std::uint32_t{segment} << 4) + offset) & 0xFFFFF;
  }
  constexpr FarPointer Plus(std::uint16_t bytes) const {
    return {segment, static_cast<std::uint16_t>(offset + bytes)};
  }
  friend constexpr bool operator==(FarPointer, FarPointer) = default;
};

// The register set of a software interrupt or a machine-code routine, in and out.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t si = 0, di = 0, bp = 0;
  std::uint16_t ds = 0, es = 0;
  bool carry = false;  // carry flag in and out
  bool zero = false;   // zero flag out (INT 16h AH=01h reports a waiting key with ZF clear)

  static constexpr std::uint8_t High(std::uint16_t word) { return std::uint8_t(word >> 8); }
  static constexpr std::uint8_t Low(std::uint16_t word) { return std::uint8_t(word); }
  static constexpr std::uint16_t Word(std::uint8_t high, std::uint8_t low) {
    return std::uint16_t(high << 8 | low);
  }
  std::uint8_t ah() const { return High(ax); }
  std::uint8_t al() const { return Low(ax); }
  std::uint8_t bh() const { return High(bx); }
  std::uint8_t bl() const { return Low(bx); }
  std::uint8_t ch() const { return High(cx); }
  std::uint8_t cl() const { return Low(cx); }
  std::uint8_t dh() const { return High(dx); }
  std::uint8_t dl() const { return Low(dx); }
};

// How a machine-code routine ended.
enum class RunOutcome : std::uint8_t {
  kReturned,       // it returned to its caller
  kHaltedForever,  // HLT with interrupts disabled: the machine could never wake up
  kCycleLimit,     // it ran longer than the caller allowed
  kFault,          // the processor met an instruction this model cannot execute
};

enum class OpenMode : std::uint8_t {
  kRead,       // an existing file, for reading
  kRewrite,    // created, or truncated when it exists, for writing
  kAppend,     // an existing file (created when missing), writing at its end
  kCreateNew,  // a new file, for writing; fails when anything is there already (AH=5Bh)
  kUpdate,     // an existing file, for reading and writing from its start
};

using FileHandle = std::uint16_t;

// DOS file attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

struct FoundFile {
  std::string name;  // the DOS name found (no directory part)
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // I/O ports. An unmapped port reads FFh (FFFFh for a word).
  virtual std::uint8_t In8(std::uint16_t port) = 0;
  virtual std::uint16_t In16(std::uint16_t port) = 0;
  virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
  virtual void Out16(std::uint16_t port, std::uint16_t value) = 0;

  // Memory by far address; offsets wrap within the segment, linear addresses at FFFFFh.
  virtual std::uint8_t Read8(FarPointer at) = 0;
  virtual std::uint16_t Read16(FarPointer at) = 0;
  virtual void Write8(FarPointer at, std::uint8_t value) = 0;
  virtual void Write16(FarPointer at, std::uint16_t value) = 0;
  virtual void ReadBlock(FarPointer at, std::span<std::uint8_t> bytes) = 0;
  virtual void WriteBlock(FarPointer at, std::span<const std::uint8_t> bytes) = 0;

  // INT n through the vector table, exactly as a program's INT instruction: whatever handler
  // the vector holds runs, so hooked vectors are honoured.
  virtual void Interrupt(std::uint8_t vector, Registers& registers) = 0;

  // The interrupt-enable flag around port sequences: Disable returns the state it found.
  virtual bool InterruptsEnabled() const = 0;
  virtual bool DisableInterrupts() = 0;
  virtual void RestoreInterrupts(bool enabled) = 0;

  // Machine code. LoadProgram copies the program's image into its memory block (a DOS program
  // is loaded once) and returns the segment it starts at; RunRoutine far-calls the routine at
  // `entry` with the registers (SS:SP is the program's own stack) and runs it until it returns
  // (RETF), updating the registers. `cycle_limit` 0 means no limit.
  virtual std::optional<std::uint16_t> LoadProgram(std::span<const std::uint8_t> image) = 0;
  virtual RunOutcome RunRoutine(FarPointer entry, Registers& registers,
                                std::uint64_t cycle_limit = 0) = 0;

  // DOS: interrupt vectors (INT 21h AH=35h/25h).
  virtual FarPointer GetVector(std::uint8_t vector) = 0;
  virtual void SetVector(std::uint8_t vector, FarPointer handler) = 0;

  // DOS: a variable of the environment block, by exact name; none when it is not set.
  virtual std::optional<std::string> GetEnvironment(std::string_view name) = 0;

  // DOS: the program's heap. Allocations are accounted in bytes against the machine's
  // conventional memory; Allocate fails (false) when the largest free block is too small.
  virtual std::uint32_t HeapTotalFree() = 0;
  virtual std::uint32_t HeapLargestFree() = 0;
  virtual bool HeapAllocate(std::uint32_t bytes) = 0;
  virtual void HeapRelease(std::uint32_t bytes) = 0;

  // DOS: files, by DOS name relative to the current folder ("\" or "/" separate folders).
  // Read returns the count read (0 at the end) or none on an error; Write reports false
  // unless every byte was written.
  virtual std::optional<FileHandle> OpenFile(std::string_view name, OpenMode mode) = 0;
  virtual std::optional<std::size_t> ReadFile(FileHandle file, std::span<std::uint8_t> bytes) = 0;
  virtual bool WriteFile(FileHandle file, std::span<const std::uint8_t> bytes) = 0;
  virtual bool CloseFile(FileHandle file) = 0;
  virtual bool DeleteFile(std::string_view name) = 0;
  // Replaces `target` by `source` in one step (the old target stays intact until then),
  // keeping the target's permissions; both the file and its folder reach the disk.
  virtual bool ReplaceFile(std::string_view source, std::string_view target) = 0;
  // The attributes of what a name stands for (AX=4300h); none when nothing is there, so a
  // missing file can be told from one that exists but cannot be opened.
  virtual std::optional<std::uint8_t> FileAttributes(std::string_view name) = 0;

  // DOS: find-first/find-next with DOS wildcard rules ("*", "?", case-insensitive).
  // `attributes` as INT 21h AH=4Eh takes them: normal files always match; hidden, system and
  // directory entries only when their bit is asked for.
  virtual std::optional<FoundFile> FindFirst(std::string_view pattern, std::uint8_t attributes) = 0;
  virtual std::optional<FoundFile> FindNext() = 0;
};

}  // namespace vx
