#include "pc/dos/dos_services.h"

#include <algorithm>

#include "base/numbers.h"
#include "pc/bios/bios_data.h"
#include "pc/profile/rom_layout.h"

namespace vx::images {
extern const std::uint8_t kDosKernelImage[];
extern const std::size_t kDosKernelImageSize;
}  // namespace vx::images

namespace vx::pc {
namespace {

constexpr std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return ((std::uint32_t{segment} << 4) + offset) & Memory::kAddressMask;
}

constexpr std::string_view kProgramPath = "C:\\VELOXTAR.EXE";
constexpr std::size_t kMaxPath = 128;
constexpr std::size_t kMaxTail = 126;
constexpr std::uint16_t kComStart = 0x0100;
// A .COM program keeps its stack at the top of its segment.
constexpr std::size_t kMaxComBytes = 0x10000 - kComStart - 0x200;
// The PSP and the 64 KB program segment above it, as the program's own block.
constexpr std::uint16_t kProgramBlockParagraphs = 0x1010;

// The PSP's fields.
constexpr std::uint16_t kPspTopOfMemory = 0x02;
constexpr std::uint16_t kPspTerminate = 0x0A;  // the INT 22h, 23h and 24h vectors, in order
constexpr std::uint16_t kPspParent = 0x16;
constexpr std::uint16_t kPspEnvironment = 0x2C;
constexpr std::uint16_t kPspFcb1 = 0x5C;
constexpr std::uint16_t kPspFcb2 = 0x6C;
constexpr std::uint16_t kPspTail = 0x80;

// DOS error codes.
constexpr std::uint16_t kNotEnoughMemory = 0x08;
constexpr std::uint16_t kInvalidBlock = 0x09;

constexpr std::uint8_t kCtrlC = 0x03;

// The handle functions (create, open, close, read, write, delete, seek) and find-first/next.
bool IsFileFunction(std::uint8_t ah) {
  return (ah >= 0x3C && ah <= 0x42) || ah == 0x4E || ah == 0x4F;
}

std::uint8_t DayOfWeek(int year, int month, int day) {
  // Sakamoto's method: 0 is Sunday, as DOS counts.
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return std::uint8_t((year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7);
}

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

DosServices::DosServices(const MachineProfile& profile, Memory& memory, HostFiles& files,
                         LogSink* log)
    : profile_(profile), memory_(memory), files_(files), log_(log) {}

void DosServices::Install(const PowerOnTime& time) {
  year_ = time.year;
  month_ = time.month;
  day_ = time.day;

  // DOS's resident code; its entry jumps to the ROM trap that runs the native services.
  const std::span<const std::uint8_t> kernel(images::kDosKernelImage, images::kDosKernelImageSize);
  memory_.WriteBlock(Linear(kKernelSegment, 0), kernel);
  memory_.Write16(Linear(kKernelSegment, 1), kDosTrapOffset);
  memory_.Write16(Linear(kKernelSegment, 3), kSystemRomSegment);
  auto word = [&](std::uint16_t at) { return memory_.Read16(Linear(kKernelSegment, at)); };
  kernel_ = {word(5), word(7), word(9), word(11), word(13)};
  SetVector(0x20, {kKernelSegment, kernel_.int20});
  SetVector(0x21, Entry());
  SetVector(0x22, {kSystemRomSegment, kReturnTrapOffset});
  SetVector(0x23, {kKernelSegment, kernel_.break_default});
  SetVector(0x24, {kKernelSegment, kernel_.critical});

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
  WritePsp();
  dta_ = {psp_segment_, 0x80};

  // The program owns its PSP and program segment; memory above is free for blocks and the heap.
  const std::uint16_t top = std::uint16_t(profile_.memory.conventional_kb * 64);
  blocks_.Reset(psp_segment_, top);
  blocks_.Claim(psp_segment_, kProgramBlockParagraphs, psp_segment_);
  loaded_bytes_ = 0;
  exit_code_.reset();
}

void DosServices::WritePsp() {
  // INT 20h at its start, the top of memory, the vectors DOS restores when the program ends,
  // the environment, empty FCBs and an empty command line.
  const std::uint16_t top = std::uint16_t(profile_.memory.conventional_kb * 64);
  std::vector<std::uint8_t> psp(0x100, 0);
  auto put = [&psp](std::uint16_t at, std::uint16_t value) {
    psp[at] = std::uint8_t(value);
    psp[at + 1] = std::uint8_t(value >> 8);
  };
  psp[0] = 0xCD;
  psp[1] = 0x20;
  put(kPspTopOfMemory, top);
  for (std::uint8_t i = 0; i < 3; ++i) {
    const FarPointer vector = GetVector(std::uint8_t(0x22 + i));
    put(std::uint16_t(kPspTerminate + i * 4), vector.offset);
    put(std::uint16_t(kPspTerminate + i * 4 + 2), vector.segment);
  }
  put(kPspParent, psp_segment_);
  put(kPspEnvironment, kEnvironmentSegment);
  for (const std::uint16_t fcb : {kPspFcb1, kPspFcb2}) {
    std::fill_n(psp.begin() + fcb + 1, 11, std::uint8_t(' '));
  }
  psp[kPspTail] = 0;
  psp[kPspTail + 1] = 0x0D;
  memory_.WriteBlock(Linear(psp_segment_, 0), psp);
}

std::optional<FarPointer> DosServices::LoadComProgram(std::span<const std::uint8_t> image,
                                                      std::string_view tail) {
  if (image.size() > kMaxComBytes || tail.size() > kMaxTail) return std::nullopt;
  WritePsp();
  memory_.Write8(Linear(psp_segment_, kPspTail), std::uint8_t(tail.size()));
  for (std::size_t i = 0; i < tail.size(); ++i) {
    memory_.Write8(Linear(psp_segment_, std::uint16_t(kPspTail + 1 + i)), std::uint8_t(tail[i]));
  }
  memory_.Write8(Linear(psp_segment_, std::uint16_t(kPspTail + 1 + tail.size())), 0x0D);
  memory_.WriteBlock(Linear(psp_segment_, kComStart), image);
  // A .COM program is given all the memory there is, as DOS gives it.
  blocks_.Resize(psp_segment_, blocks_.MostInPlace(psp_segment_));
  dta_ = {psp_segment_, kPspTail};
  exit_code_.reset();
  return FarPointer{kKernelSegment, kernel_.start_com};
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

void DosServices::Unknown(const CpuState& r) {
  const std::uint16_t key = std::uint16_t(r.ax() >> 8);
  if (!unknown_seen_.insert(key).second) return;
  std::string text = "INT 21h AH=" + FormatHex(key, 2) + "h is not offered by this DOS";
  unknown_.push_back(text);
  if (log_ != nullptr) log_->Log(LogLevel::kInformation, text);
}

std::uint64_t DosServices::CostOf(std::uint8_t ah) const {
  return IsFileFunction(ah) ? kFileCycles : kServiceCycles;
}

void DosServices::WriteConsole(std::string_view text) {
  if (console_ == nullptr) return;
  console_->Write(text);
  console_->Flush();
}

bool DosServices::BreakWaiting() {
  // Ctrl-C next in the BIOS keyboard buffer is taken out, as DOS takes it when it checks.
  const std::uint16_t head = memory_.Read16(bda::kBase + bda::kKeyboardHead);
  if (head == memory_.Read16(bda::kBase + bda::kKeyboardTail)) return false;
  if (memory_.Read8(bda::kBase + head) != kCtrlC) return false;
  std::uint16_t start = memory_.Read16(bda::kBase + bda::kBufferStart);
  std::uint16_t end = memory_.Read16(bda::kBase + bda::kBufferEnd);
  if (start == 0 || end <= start) {
    start = bda::kKeyboardBuffer;
    end = bda::kKeyboardBufferEnd;
  }
  const std::uint16_t next = std::uint16_t(head + 2 >= end ? start : head + 2);
  memory_.Write16(bda::kBase + bda::kKeyboardHead, next);
  return true;
}

void DosServices::ReturnFrameTo(CpuState& r, FarPointer target) {
  // The INT 21h frame the ROM stub's IRET takes: IP, CS, FLAGS.
  memory_.Write16(Linear(r.ss(), r.sp()), target.offset);
  memory_.Write16(Linear(r.ss(), std::uint16_t(r.sp() + 2)), target.segment);
}

void DosServices::CallBreakHandler(CpuState& r) {
  // A second frame below the caller's, so the stub's IRET enters DOS's Ctrl-Break path with the
  // caller's registers and its own frame still in place for a retry.
  const std::uint16_t flags = memory_.Read16(Linear(r.ss(), std::uint16_t(r.sp() + 4)));
  r.set_sp(std::uint16_t(r.sp() - 6));
  memory_.Write16(Linear(r.ss(), std::uint16_t(r.sp() + 4)), flags);
  ReturnFrameTo(r, {kKernelSegment, kernel_.break_call});
}

void DosServices::Terminate(CpuState& r, std::uint8_t code, DosCaller caller) {
  exit_code_ = code;
  // The vectors the PSP saved are put back, and the program leaves to its terminate address.
  const std::uint32_t psp = Linear(psp_segment_, 0);
  for (std::uint8_t i = 0; i < 3; ++i) {
    const std::uint32_t at = psp + kPspTerminate + i * 4u;
    SetVector(std::uint8_t(0x22 + i), {memory_.Read16(at + 2), memory_.Read16(at)});
  }
  if (caller == DosCaller::kMachineCode) ReturnFrameTo(r, GetVector(0x22));
}

void DosServices::GetDate(CpuState& r) {
  // The BIOS's midnight flag moves the date on, as DOS reads it.
  if (memory_.Read8(bda::kBase + bda::kMidnight) != 0) {
    memory_.Write8(bda::kBase + bda::kMidnight, 0);
    if (++day_ > DaysIn(year_, month_)) {
      day_ = 1;
      if (++month_ > 12) {
        month_ = 1;
        ++year_;
      }
    }
  }
  r.set_cx(year_);
  r.set_dx(std::uint16_t(month_ << 8 | day_));
  r.set_ax(std::uint16_t((r.ax() & 0xFF00) | DayOfWeek(year_, month_, day_)));
}

void DosServices::GetTime(CpuState& r) const {
  const std::uint32_t ticks = memory_.Read16(bda::kBase + bda::kTicks) |
                              std::uint32_t{memory_.Read16(bda::kBase + bda::kTicks + 2)} << 16;
  // Ticks run at 1193182 / 65536 Hz; hundredths of a second since midnight.
  const std::uint64_t hundredths = std::uint64_t{ticks} * 65536 * 100 / 1193182;
  const std::uint64_t seconds = hundredths / 100;
  r.set_cx(std::uint16_t((seconds / 3600 % 24) << 8 | (seconds / 60 % 60)));
  r.set_dx(std::uint16_t((seconds % 60) << 8 | (hundredths % 100)));
}

void DosServices::MemoryCall(std::uint8_t ah, CpuState& r, ServiceFlags& flags) {
  auto fail = [&](std::uint16_t code) {
    r.set_ax(code);
    flags.carry = true;
  };
  switch (ah) {
    case 0x48: {  // allocate BX paragraphs: AX := segment, or BX := the largest there is
      const auto segment = blocks_.Allocate(r.bx(), psp_segment_);
      if (segment) {
        r.set_ax(*segment);
        flags.carry = false;
      } else {
        r.set_bx(blocks_.LargestFree());
        fail(kNotEnoughMemory);
      }
      break;
    }
    case 0x49:  // free the block at ES
      if (blocks_.Free(r.es())) {
        flags.carry = false;
      } else {
        fail(kInvalidBlock);
      }
      break;
    case 0x4A:  // resize the block at ES to BX paragraphs, or BX := the most it can take
      if (!blocks_.IsBlock(r.es())) {
        fail(kInvalidBlock);
      } else if (blocks_.Resize(r.es(), r.bx())) {
        flags.carry = false;
      } else {
        r.set_bx(blocks_.MostInPlace(r.es()));
        fail(kNotEnoughMemory);
      }
      break;
    default:
      break;
  }
}

ServiceResult DosServices::Call(CpuState& r, ServiceFlags& flags, DosCaller caller) {
  const std::uint8_t ah = std::uint8_t(r.ax() >> 8);
  const std::uint8_t al = std::uint8_t(r.ax());
  const bool console_output =
      ah == 0x02 || ah == 0x09 || (ah == 0x40 && (r.bx() == 1 || r.bx() == 2));
  if (console_output && caller == DosCaller::kMachineCode && BreakWaiting()) {
    CallBreakHandler(r);
    return ServiceResult::kDone;
  }
  if (IsFileFunction(ah)) {
    FileCall(ah, r, flags);
    return ServiceResult::kDone;
  }
  switch (ah) {
    case 0x00:  // terminate with code 0
      Terminate(r, 0, caller);
      break;
    case 0x02:  // write DL to the console
      WriteConsole(std::string(1, char(r.dx() & 0xFF)));
      r.set_ax(std::uint16_t((r.ax() & 0xFF00) | (r.dx() & 0xFF)));
      break;
    case 0x09: {  // write the text at DS:DX up to "$"
      std::string text;
      for (std::uint32_t i = 0; i < 0x10000; ++i) {
        const char c = char(memory_.Read8(Linear(r.ds(), std::uint16_t(r.dx() + i))));
        if (c == '$') break;
        text += c;
      }
      WriteConsole(text);
      r.set_ax(std::uint16_t((r.ax() & 0xFF00) | '$'));
      break;
    }
    case 0x19:  // current drive: C:
      r.set_ax(std::uint16_t((r.ax() & 0xFF00) | 2));
      break;
    case 0x1A:  // disk transfer address := DS:DX
      dta_ = {r.ds(), r.dx()};
      break;
    case 0x25:  // vector AL := DS:DX
      SetVector(al, {r.ds(), r.dx()});
      break;
    case 0x2A:  // date: CX year, DH month, DL day, AL day of the week
      GetDate(r);
      break;
    case 0x2C:  // time: CH hours, CL minutes, DH seconds, DL hundredths
      GetTime(r);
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
    case 0x48:
    case 0x49:
    case 0x4A:
      MemoryCall(ah, r, flags);
      break;
    case 0x4C:  // terminate with code AL
      Terminate(r, al, caller);
      break;
    case 0x4D:  // AX := the code the last program ended with
      r.set_ax(exit_code_.value_or(0));
      flags.carry = false;
      break;
    case 0x51:  // BX := PSP (the older name of AH=62h)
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
