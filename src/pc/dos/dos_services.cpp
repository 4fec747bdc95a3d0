#include "pc/dos/dos_services.h"

#include <algorithm>

#include "base/numbers.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

constexpr std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return ((std::uint32_t{segment} << 4) + offset) & Memory::kAddressMask;
}

constexpr std::string_view kProgramPath = "C:\\VELOXTAR.EXE";
constexpr std::size_t kMaxPath = 128;

// DOS error codes.
constexpr std::uint16_t kFileNotFound = 0x02;
constexpr std::uint16_t kPathNotFound = 0x03;
constexpr std::uint16_t kAccessDenied = 0x05;
constexpr std::uint16_t kInvalidHandle = 0x06;
constexpr std::uint16_t kNotEnoughMemory = 0x08;
constexpr std::uint16_t kInvalidBlock = 0x09;
constexpr std::uint16_t kInvalidAccess = 0x0C;
constexpr std::uint16_t kNoMoreFiles = 0x12;

}  // namespace

DosServices::DosServices(const MachineProfile& profile, Memory& memory, HostFiles& files,
                         LogSink* log)
    : profile_(profile), memory_(memory), files_(files), log_(log) {}

void DosServices::Install() {
  // The environment block: NAME=value strings, an empty one, then the program's path.
  std::vector<std::uint8_t> block;
  for (const auto& [name, value] : profile_.dos.environment) {
    for (char c : name + "=" + value) block.push_back(std::uint8_t(c));
    block.push_back(0);
  }
  if (block.empty()) block.push_back(0);
  block.push_back(0);
  block.push_back(1);
  block.push_back(0);
  for (char c : kProgramPath) block.push_back(std::uint8_t(c));
  block.push_back(0);
  memory_.WriteBlock(Linear(kEnvironmentSegment, 0), block);
  const std::uint16_t environment_paragraphs = std::uint16_t((block.size() + 15) / 16);
  psp_segment_ = std::uint16_t(kEnvironmentSegment + environment_paragraphs);

  // The PSP: INT 20h at its start, the top of memory, the environment, an empty command
  // line (the program's parameters reach it through the shell, not through here).
  const std::uint16_t top = std::uint16_t(profile_.memory.conventional_kb * 64);
  std::vector<std::uint8_t> psp(0x100, 0);
  psp[0] = 0xCD;
  psp[1] = 0x20;
  psp[2] = std::uint8_t(top);
  psp[3] = std::uint8_t(top >> 8);
  psp[0x2C] = std::uint8_t(kEnvironmentSegment);
  psp[0x2D] = std::uint8_t(kEnvironmentSegment >> 8);
  psp[0x80] = 0;
  psp[0x81] = 0x0D;
  memory_.WriteBlock(Linear(psp_segment_, 0), psp);
  dta_ = {psp_segment_, 0x80};

  // INT 21h: DOS's entry jumps to the ROM trap that runs the native service.
  const std::uint8_t entry[] = {0xEA, std::uint8_t(kDosTrapOffset),
                                std::uint8_t(kDosTrapOffset >> 8), 0x00, 0xF0};
  memory_.WriteBlock(Linear(kKernelSegment, 0), entry);
  SetVector(0x21, Entry());

  // The heap is what conventional memory leaves above the program segment.
  const std::uint32_t heap_start = Linear(program_segment(), 0) + 0x10000;
  const std::uint32_t memory_end = profile_.memory.conventional_kb * 1024;
  heap_bytes_ = memory_end > heap_start ? memory_end - heap_start : 0;
  heap_used_ = 0;
  loaded_bytes_ = 0;
}

std::optional<std::uint16_t> DosServices::LoadImage(std::span<const std::uint8_t> image) {
  const std::uint32_t start = (loaded_bytes_ + 15) & ~15u;
  if (image.empty() || start + image.size() > 0x10000 - kStackReserveBytes) return std::nullopt;
  const std::uint16_t segment = std::uint16_t(program_segment() + start / 16);
  memory_.WriteBlock(Linear(segment, 0), image);
  loaded_bytes_ = start + std::uint32_t(image.size());
  return segment;
}

FarPointer DosServices::GetVector(std::uint8_t vector) const {
  const std::uint32_t slot = std::uint32_t(vector) * 4;
  return {memory_.Read16(slot + 2), memory_.Read16(slot)};
}

void DosServices::SetVector(std::uint8_t vector, FarPointer handler) {
  const std::uint32_t slot = std::uint32_t(vector) * 4;
  memory_.Write16(slot, handler.offset);
  memory_.Write16(slot + 2, handler.segment);
}

std::optional<std::string> DosServices::GetEnvironment(std::string_view name) const {
  for (const auto& [key, value] : profile_.dos.environment) {
    if (key == name) return value;
  }
  return std::nullopt;
}

bool DosServices::HeapAllocate(std::uint32_t bytes) {
  if (bytes > HeapLargestFree()) return false;
  heap_used_ += bytes;
  return true;
}

void DosServices::HeapRelease(std::uint32_t bytes) {
  // Releasing more than is taken cannot make memory appear.
  heap_used_ -= std::min(bytes, heap_used_);
}

std::optional<std::string> DosServices::ReadName(std::uint16_t segment,
                                                 std::uint16_t offset) const {
  std::string name;
  for (std::size_t i = 0; i < kMaxPath; ++i) {
    const std::uint8_t byte = memory_.Read8(Linear(segment, std::uint16_t(offset + i)));
    if (byte == 0) return name;
    name += char(byte);
  }
  return std::nullopt;  // no end within a DOS path's length
}

void DosServices::FillDta(const FoundFile& found) {
  const std::uint32_t base = dta_.Linear();
  for (std::uint32_t i = 0; i < 0x2B; ++i) memory_.Write8(base + i, 0);
  memory_.Write8(base + 0x15, found.attributes);
  memory_.Write16(base + 0x1A, std::uint16_t(found.size));
  memory_.Write16(base + 0x1C, std::uint16_t(found.size >> 16));
  const std::string name = found.name.substr(0, 12);
  for (std::size_t i = 0; i < name.size(); ++i) {
    memory_.Write8(base + 0x1E + std::uint32_t(i), std::uint8_t(name[i]));
  }
}

void DosServices::Unknown(const CpuState& r) {
  const std::uint16_t key = std::uint16_t(r.ax() >> 8);
  if (!unknown_seen_.insert(key).second) return;
  std::string text = "INT 21h AH=" + FormatHex(key, 2) + "h is not offered by this DOS";
  unknown_.push_back(text);
  if (log_ != nullptr) log_->Log(LogLevel::kInformation, text);
}

std::uint64_t DosServices::CostOf(std::uint8_t ah) const {
  switch (ah) {
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x4E:
    case 0x4F:
      return kFileCycles;
    default:
      return kServiceCycles;
  }
}

ServiceResult DosServices::Call(CpuState& r, ServiceFlags& flags) {
  const std::uint8_t ah = std::uint8_t(r.ax() >> 8);
  const std::uint8_t al = std::uint8_t(r.ax());
  auto fail = [&](std::uint16_t code) {
    r.set_ax(code);
    flags.carry = true;
  };
  auto succeed = [&](std::uint16_t ax) {
    r.set_ax(ax);
    flags.carry = false;
  };
  switch (ah) {
    case 0x19:  // current drive: C:
      r.set_ax(std::uint16_t((r.ax() & 0xFF00) | 2));
      break;
    case 0x1A:  // disk transfer address := DS:DX
      dta_ = {r.ds(), r.dx()};
      break;
    case 0x25:  // vector AL := DS:DX
      SetVector(al, {r.ds(), r.dx()});
      break;
    case 0x2F:  // ES:BX := disk transfer address
      r.sreg[kEs] = dta_.segment;
      r.set_bx(dta_.offset);
      break;
    case 0x30:  // version: AL major, AH minor
      r.set_ax(std::uint16_t(profile_.dos.version_minor << 8 | profile_.dos.version_major));
      r.set_bx(0);
      r.set_cx(0);
      break;
    case 0x35: {  // ES:BX := vector AL
      const FarPointer vector = GetVector(al);
      r.sreg[kEs] = vector.segment;
      r.set_bx(vector.offset);
      break;
    }
    case 0x3C:    // create DS:DX
    case 0x3D: {  // open DS:DX, AL access (only reading is offered)
      const auto name = ReadName(r.ds(), r.dx());
      if (!name) {
        fail(kPathNotFound);
        break;
      }
      if (ah == 0x3D && (al & 0x07) != 0) {
        fail(kInvalidAccess);
        break;
      }
      const auto handle = files_.OpenFile(*name, ah == 0x3C ? OpenMode::kRewrite : OpenMode::kRead);
      if (handle) {
        succeed(*handle);
      } else {
        fail(ah == 0x3C ? kAccessDenied : kFileNotFound);
      }
      break;
    }
    case 0x3E:  // close BX
      if (files_.CloseFile(r.bx())) {
        succeed(r.ax());
      } else {
        fail(kInvalidHandle);
      }
      break;
    case 0x3F:    // read CX bytes of BX to DS:DX
    case 0x40: {  // write CX bytes of DS:DX to BX
      std::vector<std::uint8_t> buffer(r.cx());
      if (ah == 0x3F) {
        const auto count = files_.ReadFile(r.bx(), buffer);
        if (!count) {
          fail(kInvalidHandle);
          break;
        }
        for (std::size_t i = 0; i < *count; ++i) {
          memory_.Write8(Linear(r.ds(), std::uint16_t(r.dx() + i)), buffer[i]);
        }
        succeed(std::uint16_t(*count));
        break;
      }
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = memory_.Read8(Linear(r.ds(), std::uint16_t(r.dx() + i)));
      }
      if (r.bx() == 1 || r.bx() == 2) {  // the console: the program's screen is elsewhere
        succeed(r.cx());
      } else if (files_.WriteFile(r.bx(), buffer)) {
        succeed(r.cx());
      } else {
        fail(kAccessDenied);
      }
      break;
    }
    case 0x41: {  // delete DS:DX
      const auto name = ReadName(r.ds(), r.dx());
      if (name && files_.DeleteFile(*name)) {
        succeed(r.ax());
      } else {
        fail(kFileNotFound);
      }
      break;
    }
    case 0x48:  // allocate: the program owns all memory, as a DOS program does
      r.set_bx(0);
      fail(kNotEnoughMemory);
      break;
    case 0x49:  // free ES: no block was handed out
      fail(kInvalidBlock);
      break;
    case 0x4E:    // find first: DS:DX pattern, CX attributes
    case 0x4F: {  // find next
      std::optional<FoundFile> found;
      if (ah == 0x4E) {
        const auto pattern = ReadName(r.ds(), r.dx());
        if (!pattern) {
          fail(kPathNotFound);
          break;
        }
        found = files_.FindFirst(*pattern, std::uint8_t(r.cx()));
      } else {
        found = files_.FindNext();
      }
      if (!found) {
        fail(kNoMoreFiles);
        break;
      }
      FillDta(*found);
      succeed(0);
      break;
    }
    case 0x62:  // BX := PSP
      r.set_bx(psp_segment_);
      break;
    default:
      Unknown(r);
      flags.carry = true;
      break;
  }
  return ServiceResult::kDone;
}

}  // namespace vx::pc
