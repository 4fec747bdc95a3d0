// The machine's Platform services that forward to its parts: ports and memory with the
// processor's clocks, DOS environment, heap and host files.
#include "pc/machine.h"

namespace vx::pc {

// ---- Platform: ports and memory ----

// An IN or OUT the program makes: its clocks pass as time does outside machine code.
void Machine::HostIoCycle(std::uint64_t clocks) {
  // Charge comes first because it may run interrupt handlers, which move the clock on; the refresh
  // then catches up to the moment the port is really reached.
  Charge(clocks);
  refresh_->CatchUp(cpu_->Now());
  cpu_->BusHoldChanged();
}

std::uint8_t Machine::In8(std::uint16_t port) {
  HostIoCycle(timing_->in_dx + io_extra_byte_cycles_);
  // Now() is read after the charge, so the device sees the time at the end of the bus cycle,
  // including any handler that ran in it.
  return ports_.In8(port, cpu_->Now());
}

std::uint16_t Machine::In16(std::uint16_t port) {
  // An 8-bit bus splits the word into two bus cycles, hence 4 more clocks; the wait states of both
  // sizes are worked out beforehand in the io_extra fields.
  HostIoCycle(timing_->in_dx + (cpu_->model().bus_bits == 8 ? 4 : 0) + io_extra_word_cycles_);
  return ports_.In16(port, cpu_->Now());
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
  HostIoCycle(timing_->out_dx + io_extra_byte_cycles_);
  ports_.Out8(port, value, cpu_->Now());
  // The refresh looks at the new device state before the timer is caught up. Nothing is delivered
  // here: an interrupt this write lets through waits for the next call that delivers, such as the
  // next Charge.
  EndIoWrite();
  ProcessEvents();
}

void Machine::Out16(std::uint16_t port, std::uint16_t value) {
  HostIoCycle(timing_->out_dx + (cpu_->model().bus_bits == 8 ? 4 : 0) + io_extra_word_cycles_);
  ports_.Out16(port, value, cpu_->Now());
  EndIoWrite();
  ProcessEvents();
}

// Clocks of one data access. A word on an 8-bit bus costs mov_acc_mem + 4 plus the penalty of two
// accesses; a byte, or a word on a wider bus, costs mov_acc_mem plus the penalty of one.
std::uint64_t Machine::MemoryCost(std::uint32_t linear, bool word) {
  const bool two_cycles = word && cpu_->model().bus_bits == 8;
  return timing_->mov_acc_mem + (two_cycles ? 4 : 0) +
         memory_->AccessPenalty(linear, two_cycles ? 2 : 1);
}

std::uint8_t Machine::Read8(FarPointer at) {
  // Charged before the read, so a handler that falls due runs first and the value returned
  // includes what it wrote.
  Charge(MemoryCost(at.Linear(), false));
  return memory_->Read8(at.Linear());
}

std::uint16_t Machine::Read16(FarPointer at) {
  Charge(MemoryCost(at.Linear(), true));
  // Low byte first: 34h followed by 12h gives 1234h.
  return std::uint16_t(memory_->Read8(at.Linear()) | memory_->Read8(at.Plus(1).Linear()) << 8);
}

void Machine::Write8(FarPointer at, std::uint8_t value) {
  Charge(MemoryCost(at.Linear(), false));
  memory_->Write8(at.Linear(), value);
}

void Machine::Write16(FarPointer at, std::uint16_t value) {
  Charge(MemoryCost(at.Linear(), true));
  memory_->Write8(at.Linear(), std::uint8_t(value));
  memory_->Write8(at.Plus(1).Linear(), std::uint8_t(value >> 8));
}

void Machine::ReadBlock(FarPointer at, std::span<std::uint8_t> bytes) {
  // As REP MOVSB would copy it.
  std::uint64_t cost = timing_->rep_setup;
  // The whole block is copied before any time passes, so no handler runs halfway through it. The
  // index is cut to 16 bits: byte 65536 would come from offset 0 of the block again. An empty span
  // still costs rep_setup.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t linear = at.Plus(std::uint16_t(i)).Linear();
    bytes[i] = memory_->Read8(linear);
    cost += timing_->rep_movs + memory_->AccessPenalty(linear, 1);
  }
  Charge(cost);
}

void Machine::WriteBlock(FarPointer at, std::span<const std::uint8_t> bytes) {
  std::uint64_t cost = timing_->rep_setup;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t linear = at.Plus(std::uint16_t(i)).Linear();
    memory_->Write8(linear, bytes[i]);
    cost += timing_->rep_movs + memory_->AccessPenalty(linear, 1);
  }
  Charge(cost);
}

// ---- Platform: DOS ----

FarPointer Machine::GetVector(std::uint8_t vector) {
  Charge(DosServices::kServiceCycles);
  return dos_->GetVector(vector);
}

void Machine::SetVector(std::uint8_t vector, FarPointer handler) {
  // An interrupt that falls due during this charge still goes through the old vector.
  Charge(DosServices::kServiceCycles);
  dos_->SetVector(vector, handler);
}

std::optional<std::string> Machine::GetEnvironment(std::string_view name) {
  Charge(DosServices::kServiceCycles);
  return dos_->GetEnvironment(name);
}

// The heap calls charge nothing, so no time passes and no interrupt is delivered in them.
std::uint32_t Machine::HeapTotalFree() { return dos_->HeapTotalFree(); }
std::uint32_t Machine::HeapLargestFree() { return dos_->HeapLargestFree(); }
bool Machine::HeapAllocate(std::uint32_t bytes) { return dos_->HeapAllocate(bytes); }
void Machine::HeapRelease(std::uint32_t bytes) { dos_->HeapRelease(bytes); }

std::optional<FileHandle> Machine::OpenFile(std::string_view name, OpenMode mode) {
  // File calls cost a flat kFileCycles, charged before the outcome is known, so a failure costs as
  // much as a success.
  Charge(DosServices::kFileCycles);
  return files_->OpenFile(name, mode);
}

std::optional<std::size_t> Machine::ReadFile(FileHandle file, std::span<std::uint8_t> bytes) {
  // The cost does not depend on bytes.size().
  Charge(DosServices::kFileCycles);
  return files_->ReadFile(file, bytes);
}

bool Machine::WriteFile(FileHandle file, std::span<const std::uint8_t> bytes) {
  Charge(DosServices::kFileCycles);
  return files_->WriteFile(file, bytes);
}

bool Machine::CloseFile(FileHandle file) {
  Charge(DosServices::kFileCycles);
  return files_->CloseFile(file);
}

bool Machine::DeleteFile(std::string_view name) {
  Charge(DosServices::kFileCycles);
  return files_->DeleteFile(name);
}

bool Machine::ReplaceFile(std::string_view source, std::string_view target) {
  Charge(DosServices::kFileCycles);
  return files_->ReplaceFile(source, target);
}

std::optional<std::uint8_t> Machine::FileAttributes(std::string_view name) {
  Charge(DosServices::kFileCycles);
  return files_->FileAttributes(name);
}

std::optional<FoundFile> Machine::FindFirst(std::string_view pattern, std::uint8_t attributes) {
  Charge(DosServices::kFileCycles);
  return files_->FindFirst(pattern, attributes);
}

std::optional<FoundFile> Machine::FindNext() {
  Charge(DosServices::kFileCycles);
  return files_->FindNext();
}

}  // namespace vx::pc
