// A small stand-in for the machine in unit tests: flat memory, port and interrupt handlers
// given by the test, a plain heap counter. Files are not served here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vx::testing {

// Memory, the vector table and the BIOS data area are one 1 MB array, so a test can prepare state
// through Write8 or memory() and the code under test reads the same bytes. Ports and interrupts go
// to handlers kept in maps, where registering again for a number replaces the earlier handler.
class FakePlatform : public Platform {
 public:
  using PortReader = std::function<std::uint8_t()>;
  using PortWriter = std::function<void(std::uint8_t)>;
  using Service = std::function<void(Registers&)>;

  // The array is allocated on the heap so that a local platform does not put 1 MB on the stack.
  FakePlatform() : memory_(std::make_unique<std::array<std::uint8_t, 0x100000>>()) {
    memory_->fill(0);
  }

  std::array<std::uint8_t, 0x100000>& memory() { return *memory_; }
  void OnIn(std::uint16_t port, PortReader reader) { readers_[port] = std::move(reader); }
  void OnOut(std::uint16_t port, PortWriter writer) { writers_[port] = std::move(writer); }
  void OnInterrupt(std::uint8_t vector, Service service) { services_[vector] = std::move(service); }
  void SetEnvironment(const std::string& name, const std::string& value) { env_[name] = value; }
  void SetHeap(std::uint32_t free_bytes) { heap_free_ = free_bytes; }
  // Holds writes in order, including those to ports with no writer; a 16-bit write appears as two
  // entries.
  const std::vector<std::pair<std::uint16_t, std::uint8_t>>& port_writes() const { return writes_; }

  std::uint8_t In8(std::uint16_t port) override {
    auto found = readers_.find(port);
    // A port with no reader gives FFh, as an unconnected port on a PC usually does.
    return found == readers_.end() ? 0xFF : found->second();
  }
  std::uint16_t In16(std::uint16_t port) override {
    // The high byte comes from the next port, so a test must serve both: 34h and 12h give 1234h.
    return std::uint16_t(In8(port) | In8(std::uint16_t(port + 1)) << 8);
  }
  void Out8(std::uint16_t port, std::uint8_t value) override {
    // Recorded before the handler runs, so a handler that looks at port_writes() finds its own
    // write there.
    writes_.emplace_back(port, value);
    auto found = writers_.find(port);
    if (found != writers_.end()) found->second(value);
  }
  void Out16(std::uint16_t port, std::uint16_t value) override {
    Out8(port, std::uint8_t(value));
    Out8(std::uint16_t(port + 1), std::uint8_t(value >> 8));
  }

  std::uint8_t Read8(FarPointer at) override { return (*memory_)[at.Linear()]; }
  std::uint16_t Read16(FarPointer at) override {
    return std::uint16_t(Read8(at) | Read8(at.Plus(1)) << 8);
  }
  void Write8(FarPointer at, std::uint8_t value) override { (*memory_)[at.Linear()] = value; }
  void Write16(FarPointer at, std::uint16_t value) override {
    Write8(at, std::uint8_t(value));
    Write8(at.Plus(1), std::uint8_t(value >> 8));
  }
  void ReadBlock(FarPointer at, std::span<std::uint8_t> bytes) override {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = Read8(at.Plus(std::uint16_t(i)));
  }
  void WriteBlock(FarPointer at, std::span<const std::uint8_t> bytes) override {
    for (std::size_t i = 0; i < bytes.size(); ++i) Write8(at.Plus(std::uint16_t(i)), bytes[i]);
  }

  // The service changes the caller's registers in place; without one they stay as they were.
  // Handlers come from OnInterrupt only, and SetVector has no effect on them.
  void Interrupt(std::uint8_t vector, Registers& registers) override {
    auto found = services_.find(vector);
    if (found != services_.end()) found->second(registers);
  }
  bool InterruptsEnabled() const override { return interrupts_enabled_; }
  // Returns the earlier state for RestoreInterrupts, so nested pairs work: the inner one restores
  // false and the outer one true.
  bool DisableInterrupts() override {
    const bool was = interrupts_enabled_;
    interrupts_enabled_ = false;
    return was;
  }
  void RestoreInterrupts(bool enabled) override { interrupts_enabled_ = enabled; }

  std::optional<std::uint16_t> LoadProgram(std::span<const std::uint8_t> image) override {
    // Every image goes to the same segment, so a second load overwrites the first.
    WriteBlock({kProgramSegment, 0}, image);
    return kProgramSegment;
  }
  RunOutcome RunRoutine(FarPointer, Registers&, std::uint64_t) override {
    // No processor is simulated, so running code ends in a fault with the registers unchanged.
    return RunOutcome::kFault;
  }

  FarPointer GetVector(std::uint8_t vector) override {
    // A slot is four bytes, offset word first and segment word second: vector 10h is at 0:40h.
    const FarPointer slot{0, std::uint16_t(vector * 4)};
    return {Read16(slot.Plus(2)), Read16(slot)};
  }
  void SetVector(std::uint8_t vector, FarPointer handler) override {
    const FarPointer slot{0, std::uint16_t(vector * 4)};
    Write16(slot, handler.offset);
    Write16(slot.Plus(2), handler.segment);
  }
  std::optional<std::string> GetEnvironment(std::string_view name) override {
    auto found = env_.find(std::string(name));
    if (found == env_.end()) return std::nullopt;
    return found->second;
  }

  std::uint32_t HeapTotalFree() override { return heap_free_; }
  // One counter serves as total and largest block, so the heap never looks fragmented.
  std::uint32_t HeapLargestFree() override { return heap_free_; }
  bool HeapAllocate(std::uint32_t bytes) override {
    // A refused request leaves the counter alone; one for exactly the free amount succeeds and
    // leaves 0.
    if (bytes > heap_free_) return false;
    heap_free_ -= bytes;
    return true;
  }
  void HeapRelease(std::uint32_t bytes) override { heap_free_ += bytes; }

  // The file calls report failure or no result here; HostFilesPlatform overrides them.
  std::optional<FileHandle> OpenFile(std::string_view, OpenMode) override { return std::nullopt; }
  std::optional<std::size_t> ReadFile(FileHandle, std::span<std::uint8_t>) override {
    return std::nullopt;
  }
  bool WriteFile(FileHandle, std::span<const std::uint8_t>) override { return false; }
  bool CloseFile(FileHandle) override { return false; }
  bool DeleteFile(std::string_view) override { return false; }
  bool ReplaceFile(std::string_view, std::string_view) override { return false; }
  std::optional<std::uint8_t> FileAttributes(std::string_view) override { return std::nullopt; }
  std::optional<FoundFile> FindFirst(std::string_view, std::uint8_t) override {
    return std::nullopt;
  }
  std::optional<FoundFile> FindNext() override { return std::nullopt; }

  static constexpr std::uint16_t kProgramSegment = 0x1000;

 private:
  std::unique_ptr<std::array<std::uint8_t, 0x100000>> memory_;
  std::map<std::uint16_t, PortReader> readers_;
  std::map<std::uint16_t, PortWriter> writers_;
  std::map<std::uint8_t, Service> services_;
  std::map<std::string, std::string> env_;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes_;
  std::uint32_t heap_free_ = 400 * 1024;
  bool interrupts_enabled_ = true;
};

}  // namespace vx::testing
