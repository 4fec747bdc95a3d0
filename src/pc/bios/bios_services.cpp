#include "pc/bios/bios_services.h"

#include <algorithm>

#include "base/numbers.h"
#include "pc/bios/rom_image.h"
#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

constexpr std::uint16_t kBiosSegment = 0xF000;
constexpr std::uint16_t kFontOffset = 0xFA6E;  // the 8x8 font's place in compatibles' ROMs
constexpr std::uint16_t kDisketteParameters = 0xEFC7;

bool IsEgaClass(AdapterKind kind) {
  return kind == AdapterKind::kEga || kind == AdapterKind::kVga || kind == AdapterKind::kMcga;
}

bool IsMonochromeAdapter(const VideoProfile& video) { return AtMonochromePorts(video); }

std::uint8_t Bcd(unsigned value) { return std::uint8_t((value / 10) << 4 | (value % 10)); }

std::uint16_t TextPageSize(std::uint16_t columns, std::uint16_t rows) {
  return std::uint16_t((columns * rows * 2 + 0xFF) & 0xFF00);
}

std::uint16_t GraphicsPageSize(std::uint8_t mode) {
  switch (mode) {
    case 0x0D:
      return 0x2000;
    case 0x0E:
      return 0x4000;
    case 0x0F:
    case 0x10:
      return 0x8000;
    case 0x11:
    case 0x12:
      return 0xA000;
    case 0x13:
      return 0xFA00;
    default:
      return 0x4000;
  }
}

std::uint16_t GraphicsColumns(std::uint8_t mode) {
  switch (mode) {
    case 4:
    case 5:
    case 0x0D:
    case 0x13:
      return 40;
    default:
      return 80;
  }
}

}  // namespace

BiosServices::BiosServices(const MachineProfile& profile, Memory& memory, Keyboard& keyboard,
                           std::vector<BiosAdapter> adapters, LogSink* log)
    : profile_(profile),
      memory_(memory),
      keyboard_(keyboard),
      adapters_(std::move(adapters)),
      log_(log) {
  const CpuFamily family = ModelOf(profile.processor.model).family;
  generation_ =
      family == CpuFamily::k8086 || family == CpuFamily::kNecV || family == CpuFamily::k80186 ? 0
                                                                                              : 2;
}

std::uint8_t BiosServices::Byte(std::uint16_t offset) const {
  return memory_.Read8(bda::kBase + offset);
}
std::uint16_t BiosServices::Word(std::uint16_t offset) const {
  return memory_.Read16(bda::kBase + offset);
}
void BiosServices::SetByte(std::uint16_t offset, std::uint8_t value) {
  memory_.Write8(bda::kBase + offset, value);
}
void BiosServices::SetWord(std::uint16_t offset, std::uint16_t value) {
  memory_.Write16(bda::kBase + offset, value);
}

void BiosServices::Unknown(std::uint8_t vector, const CpuState& r) {
  const std::uint32_t key = std::uint32_t(vector) << 16 | r.ax();
  if (!unknown_seen_.insert(key).second) return;
  std::string text = "INT " + FormatHex(vector, 2) + "h AX=" + FormatHex(r.ax(), 4) +
                     "h is not offered by this BIOS";
  unknown_.push_back(text);
  if (log_ != nullptr) log_->Log(LogLevel::kInformation, text);
}

void BiosServices::PowerOn(const PowerOnTime& time) {
  // Vectors: every one to a plain IRET first, then the services and the spare IRQ handlers.
  for (int vector = 0; vector < 256; ++vector) {
    memory_.Write16(std::uint32_t(vector) * 4, kIretOffset);
    memory_.Write16(std::uint32_t(vector) * 4 + 2, kBiosSegment);
  }
  auto set_vector = [&](std::uint8_t vector, std::uint16_t segment, std::uint16_t offset) {
    memory_.Write16(std::uint32_t(vector) * 4, offset);
    memory_.Write16(std::uint32_t(vector) * 4 + 2, segment);
  };
  for (std::uint8_t irq = 0x0A; irq <= 0x0F; ++irq) set_vector(irq, kBiosSegment, kSpareIrqOffset);
  if (generation_ >= 2) {
    for (std::uint8_t irq = 0x70; irq <= 0x77; ++irq) {
      set_vector(irq, kBiosSegment, kSpareIrqOffset + 8);
    }
  }
  for (const StubPlace& place : BiosStubPlaces())
    set_vector(place.vector, kBiosSegment, place.offset);
  set_vector(0x00, kBiosSegment, kFaultTrapOffset);  // a divide error would repeat forever
  set_vector(0x06, kBiosSegment, kFaultTrapOffset);  // invalid opcode
  set_vector(0x18, kBiosSegment, profile_.bios.entry_offset);
  set_vector(0x19, kBiosSegment, profile_.bios.entry_offset);
  set_vector(0x1D, kBiosSegment, kVideoParametersOffset);
  set_vector(0x1E, kBiosSegment, kDisketteParameters);
  set_vector(0x1F, 0, 0);
  if (HasEgaBios() || HasPs2VideoBios()) set_vector(0x43, kBiosSegment, kFontOffset);

  // Data area.
  for (std::uint16_t offset = 0; offset < 0x100; ++offset) SetByte(offset, 0);
  std::uint16_t equipment = 0x0001;  // one diskette drive
  if (profile_.processor.coprocessor != Coprocessor::kNone) equipment |= 0x0002;
  if (generation_ == 0) equipment |= 0x000C;  // planar RAM fully populated
  SetWord(bda::kEquipment, equipment);
  SetWord(bda::kMemoryKb, std::uint16_t(profile_.memory.conventional_kb));
  SetWord(bda::kKeyboardHead, bda::kKeyboardBuffer);
  SetWord(bda::kKeyboardTail, bda::kKeyboardBuffer);
  SetWord(bda::kBufferStart, bda::kKeyboardBuffer);
  SetWord(bda::kBufferEnd, bda::kKeyboardBufferEnd);
  SetWord(bda::kResetFlag, 0x1234);
  const std::uint64_t ticks = std::uint64_t(time.seconds_since_midnight % 86400) * kPitHz / 65536;
  memory_.Write16(bda::kBase + bda::kTicks, std::uint16_t(ticks));
  memory_.Write16(bda::kBase + bda::kTicks + 2, std::uint16_t(ticks >> 16));
  boot_date_ = time;

  // Every adapter gets its own mode, the boot mode's adapter last so that it is current.
  for (BiosAdapter& entry : adapters_) {
    if (AdapterForMode(profile_.boot_video_mode) == &entry) continue;
    SetVideoMode(IsMonochromeAdapter(entry.profile) ? 7 : 3, true);
  }
  SetVideoMode(profile_.boot_video_mode, true);
}

bool BiosServices::Serves(std::uint8_t vector) const { return BiosStubOffset(vector).has_value(); }

std::uint64_t BiosServices::CostOf(std::uint8_t vector, std::uint8_t ah) const {
  if (vector == 0x08) return kTickCycles;
  if (vector == 0x10 && ah == 0x00) return kModeSetCycles;
  return kServiceCycles;
}

ServiceResult BiosServices::Call(std::uint8_t vector, CpuState& r, ServiceFlags& flags) {
  switch (vector) {
    case 0x08:
      Tick();
      break;
    case 0x09:
      DeliverKeys();
      break;
    case 0x10:
      Int10(r, flags);
      break;
    case 0x11:  // equipment word
      r.set_ax(Word(bda::kEquipment));
      break;
    case 0x12:  // conventional memory in KB
      r.set_ax(Word(bda::kMemoryKb));
      break;
    case 0x13:
      Int13(r, flags);
      break;
    case 0x14:  // no serial ports: time-out
      r.set_ax(std::uint16_t(r.ax() | 0x8000));
      break;
    case 0x15:
      Int15(r, flags);
      break;
    case 0x16:
      return Int16(r, flags);
    case 0x17:  // no printer: time-out
      r.set_ax(std::uint16_t((r.ax() & 0x00FF) | 0x0100));
      break;
    case 0x1A:
      Int1A(r, flags);
      break;
    default:
      Unknown(vector, r);
      break;
  }
  return ServiceResult::kDone;
}

void BiosServices::Tick() {
  std::uint32_t ticks = memory_.Read16(bda::kBase + bda::kTicks) |
                        std::uint32_t(memory_.Read16(bda::kBase + bda::kTicks + 2)) << 16;
  if (++ticks >= bda::kTicksPerDay) {
    ticks = 0;
    SetByte(bda::kMidnight, 1);
  }
  memory_.Write16(bda::kBase + bda::kTicks, std::uint16_t(ticks));
  memory_.Write16(bda::kBase + bda::kTicks + 2, std::uint16_t(ticks >> 16));
  // Diskette motors stop when their time-out count runs out.
  if (const std::uint8_t timeout = Byte(bda::kMotorTimeout); timeout > 0) {
    SetByte(bda::kMotorTimeout, std::uint8_t(timeout - 1));
    if (timeout == 1) SetByte(bda::kMotorStatus, Byte(bda::kMotorStatus) & 0xF0);
  }
  DeliverKeys();
}

// ---- keyboard ----

std::uint16_t BiosServices::BufferNext(std::uint16_t at) const {
  std::uint16_t start = Word(bda::kBufferStart);
  std::uint16_t end = Word(bda::kBufferEnd);
  if (start == 0 || end <= start) {
    start = bda::kKeyboardBuffer;
    end = bda::kKeyboardBufferEnd;
  }
  at = std::uint16_t(at + 2);
  return at >= end ? start : at;
}

bool BiosServices::BufferPush(std::uint16_t key) {
  const std::uint16_t tail = Word(bda::kKeyboardTail);
  const std::uint16_t next = BufferNext(tail);
  if (next == Word(bda::kKeyboardHead)) return false;
  SetWord(tail, key);
  SetWord(bda::kKeyboardTail, next);
  return true;
}

std::optional<std::uint16_t> BiosServices::BufferPeek() const {
  const std::uint16_t head = Word(bda::kKeyboardHead);
  if (head == Word(bda::kKeyboardTail)) return std::nullopt;
  return Word(head);
}

void BiosServices::BufferPop() {
  SetWord(bda::kKeyboardHead, BufferNext(Word(bda::kKeyboardHead)));
}

void BiosServices::DeliverKeys() {
  while (BufferNext(Word(bda::kKeyboardTail)) != Word(bda::kKeyboardHead) && keyboard_.HasKey()) {
    if (auto key = keyboard_.Pop()) BufferPush(key->word);
  }
}

ServiceResult BiosServices::Int16(CpuState& r, ServiceFlags& flags) {
  const std::uint8_t ah = std::uint8_t(r.ax() >> 8);
  // The standard functions hide the E0h marks of the enhanced keyboard's extra keys.
  auto standard = [](std::uint16_t key) {
    return (key & 0xFF) == 0xE0 ? std::uint16_t(key & 0xFF00) : key;
  };
  switch (ah) {
    case 0x00:  // wait for a key and take it
    case 0x10: {
      DeliverKeys();
      if (auto key = BufferPeek()) {
        BufferPop();
        r.set_ax(ah == 0x00 ? standard(*key) : *key);
        return ServiceResult::kDone;
      }
      if (keyboard_.Exhausted()) {
        // No key can ever come: give the program a null key rather than hang.
        input_exhausted_ = true;
        r.set_ax(0);
        return ServiceResult::kDone;
      }
      return ServiceResult::kWait;
    }
    case 0x01:  // is a key waiting? ZF clear and the key in AX when one is
    case 0x11: {
      DeliverKeys();
      auto key = BufferPeek();
      if (!key && keyboard_.Exhausted()) {
        // The end of the host's input counts as a key press: the null key that AH=00h gives.
        input_exhausted_ = true;
        key = 0;
      }
      flags.zero = !key.has_value();
      if (key) r.set_ax(ah == 0x01 ? standard(*key) : *key);
      return ServiceResult::kDone;
    }
    case 0x02:  // shift flags
      r.set_ax(std::uint16_t((r.ax() & 0xFF00) | Byte(bda::kKeyboardFlags)));
      return ServiceResult::kDone;
    case 0x12:
      r.set_ax(std::uint16_t(Byte(bda::kKeyboardFlags + 1) << 8 | Byte(bda::kKeyboardFlags)));
      return ServiceResult::kDone;
    case 0x05:  // store a key in the buffer: AL 0 done, 1 full
      if (generation_ < 2) break;
      r.set_ax(std::uint16_t((r.ax() & 0xFF00) | (BufferPush(r.cx()) ? 0 : 1)));
      return ServiceResult::kDone;
    default:
      break;
  }
  Unknown(0x16, r);
  return ServiceResult::kDone;
}

// ---- disk, system, time ----

void BiosServices::Int13(CpuState& r, ServiceFlags& flags) {
  const std::uint8_t ah = std::uint8_t(r.ax() >> 8);
  if (ah == 0x00) {  // reset: nothing to do
    r.set_ax(r.ax() & 0x00FF);
    flags.carry = false;
    SetByte(bda::kDisketteStatus, 0);
    return;
  }
  // No drive answers: "drive not ready".
  Unknown(0x13, r);
  r.set_ax(std::uint16_t((r.ax() & 0x00FF) | 0x8000));
  SetByte(bda::kDisketteStatus, 0x80);
  flags.carry = true;
}

void BiosServices::Int15(CpuState& r, ServiceFlags& flags) {
  const std::uint8_t ah = std::uint8_t(r.ax() >> 8);
  auto unsupported = [&] {
    r.set_ax(std::uint16_t((r.ax() & 0x00FF) | 0x8600));
    flags.carry = true;
  };
  switch (ah) {
    case 0xC0:  // ES:BX -> system configuration table
      if (!profile_.bios.configuration_table) {
        unsupported();
        return;
      }
      r.sreg[kEs] = kBiosSegment;
      r.set_bx(kConfigTableOffset);
      r.set_ax(r.ax() & 0x00FF);
      flags.carry = false;
      return;
    case 0x88:  // extended memory in KB
      if (generation_ < 2) break;
      r.set_ax(std::uint16_t(std::min<std::uint32_t>(profile_.memory.extended_kb, 0xFFFF)));
      flags.carry = false;
      return;
    case 0x90:  // device busy / interrupt complete: nothing waits here
    case 0x91:
      if (generation_ < 2) break;
      r.set_ax(r.ax() & 0x00FF);
      flags.carry = false;
      return;
    case 0xC9:  // AL=10h: processor identification, where this BIOS offers it
      if (r.ax() == 0xC910 && profile_.bios.cpu_identification) {
        r.set_cx(*profile_.bios.cpu_identification);
        r.set_ax(r.ax() & 0x00FF);
        flags.carry = false;
        return;
      }
      break;
    default:
      break;
  }
  Unknown(0x15, r);
  unsupported();
}

void BiosServices::Int1A(CpuState& r, ServiceFlags& flags) {
  const std::uint8_t ah = std::uint8_t(r.ax() >> 8);
  const std::uint32_t ticks = memory_.Read16(bda::kBase + bda::kTicks) |
                              std::uint32_t(memory_.Read16(bda::kBase + bda::kTicks + 2)) << 16;
  switch (ah) {
    case 0x00:  // tick count in CX:DX, AL = midnight passed (and cleared)
      r.set_cx(std::uint16_t(ticks >> 16));
      r.set_dx(std::uint16_t(ticks));
      r.set_ax(std::uint16_t((r.ax() & 0xFF00) | Byte(bda::kMidnight)));
      SetByte(bda::kMidnight, 0);
      return;
    case 0x01:  // set the tick count
      memory_.Write16(bda::kBase + bda::kTicks, r.dx());
      memory_.Write16(bda::kBase + bda::kTicks + 2, r.cx());
      SetByte(bda::kMidnight, 0);
      return;
    case 0x02: {  // real-time clock time, in BCD, from the tick count
      if (generation_ < 2) break;
      const std::uint64_t seconds = std::uint64_t(ticks) * 65536 / kPitHz;
      r.set_cx(std::uint16_t(Bcd(unsigned(seconds / 3600 % 24)) << 8 |
                             Bcd(unsigned(seconds / 60 % 60))));
      r.set_dx(std::uint16_t(Bcd(unsigned(seconds % 60)) << 8));
      flags.carry = false;
      return;
    }
    case 0x04:  // real-time clock date, in BCD
      if (generation_ < 2) break;
      r.set_cx(std::uint16_t(Bcd(boot_date_.year / 100) << 8 | Bcd(boot_date_.year % 100)));
      r.set_dx(std::uint16_t(Bcd(boot_date_.month) << 8 | Bcd(boot_date_.day)));
      flags.carry = false;
      return;
    default:
      break;
  }
  Unknown(0x1A, r);
}

// ---- video ----

bool BiosServices::HasEgaBios() const {
  return std::any_of(adapters_.begin(), adapters_.end(), [](const BiosAdapter& a) {
    return a.profile.adapter == AdapterKind::kEga || a.profile.adapter == AdapterKind::kVga;
  });
}

bool BiosServices::HasPs2VideoBios() const {
  return std::any_of(adapters_.begin(), adapters_.end(), [](const BiosAdapter& a) {
    return a.profile.adapter == AdapterKind::kVga || a.profile.adapter == AdapterKind::kMcga;
  });
}

BiosAdapter* BiosServices::AdapterForMode(std::uint8_t mode) {
  const bool mono = mode == 7;
  for (BiosAdapter& entry : adapters_) {
    if (IsMonochromeAdapter(entry.profile) == mono) return &entry;
  }
  // A VGA shows the other kind's modes too (mode 7 on a colour display) when no adapter of
  // that kind is there; its CRT controller moves to the matching ports.
  for (BiosAdapter& entry : adapters_) {
    if (entry.profile.adapter == AdapterKind::kVga) return &entry;
  }
  return nullptr;
}

BiosAdapter* BiosServices::Active() { return AdapterForMode(Byte(bda::kVideoMode)); }

VideoAdapter* BiosServices::ActiveAdapter() {
  BiosAdapter* entry = Active();
  return entry == nullptr ? nullptr : entry->adapter;
}

bool BiosServices::TextMode() const {
  const std::uint8_t mode = Byte(bda::kVideoMode);
  return mode <= 3 || mode == 7;
}

std::uint16_t BiosServices::Rows() const {
  return HasEgaBios() || HasPs2VideoBios() ? std::uint16_t(Byte(bda::kRowsMinusOne) + 1) : 25;
}

bool BiosServices::SetVideoMode(std::uint8_t mode, bool clear) {
  BiosAdapter* entry = AdapterForMode(mode);
  if (entry == nullptr && mode != 7 && AdapterForMode(7) != nullptr &&
      AdapterForMode(0) == nullptr) {
    mode = 7;  // a monochrome-only machine shows every mode as mode 7
    entry = AdapterForMode(7);
  }
  if (entry == nullptr || entry->adapter == nullptr) return false;
  VideoAdapter& adapter = *entry->adapter;
  if (!adapter.SetMode(mode, clear)) return false;
  const ScreenState state = adapter.State();
  const VideoMemoryWindow window = adapter.window();
  if (clear) {
    // The processor's view of the adapter's memory is cleared as the adapter's own is.
    const bool text = state.kind == ScreenKind::kText;
    const std::uint32_t base = std::uint32_t(window.segment) << 4;
    for (std::uint32_t i = 0; i + 1 < window.decoded_bytes; i += 2) {
      memory_.Write8(base + i, text ? ' ' : 0);
      memory_.Write8(base + i + 1, text ? 0x07 : 0);
    }
  }
  const bool text = mode <= 3 || mode == 7;
  SetByte(bda::kVideoMode, mode);
  SetWord(bda::kColumns, text ? state.columns : GraphicsColumns(mode));
  SetWord(bda::kPageSize, text ? TextPageSize(state.columns, state.rows) : GraphicsPageSize(mode));
  SetWord(bda::kPageOffset, 0);
  for (std::uint16_t page = 0; page < 8; ++page) SetWord(bda::kCursorPositions + 2 * page, 0);
  SetByte(bda::kActivePage, 0);
  const bool mono = entry->profile.adapter == AdapterKind::kVga
                        ? mode == 7 || mode == 0x0F
                        : IsMonochromeAdapter(entry->profile);
  SetWord(bda::kCrtcPort, mono ? 0x3B4 : 0x3D4);
  static constexpr std::uint8_t kModeControl[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  SetByte(bda::kModeControl, mode < 8 ? kModeControl[mode] : 0x29);
  SetByte(bda::kPalette, mode == 6 ? 0x3F : 0x30);
  const std::uint16_t cursor = mono ? 0x0B0C : 0x0607;
  SetWord(bda::kCursorType, cursor);
  // Initial video bits of the equipment word: 11 monochrome, 10 colour card, 00 EGA class.
  std::uint16_t equipment = Word(bda::kEquipment) & ~0x0030;
  equipment |= mono ? 0x0030 : IsEgaClass(entry->profile.adapter) ? 0x0000 : 0x0020;
  SetWord(bda::kEquipment, equipment);
  if (HasEgaBios() || HasPs2VideoBios()) {
    SetByte(bda::kRowsMinusOne, std::uint8_t(state.rows - 1));
    SetWord(bda::kCharHeight, state.char_height);
    for (const BiosAdapter& other : adapters_) {
      if (!IsEgaClass(other.profile.adapter)) continue;
      const std::uint8_t memory_bits =
          std::uint8_t(std::min<std::uint32_t>(other.profile.memory_kb / 64, 4) - 1);
      std::uint8_t info = std::uint8_t(memory_bits << 5);
      if (IsMonochromeAdapter(other.profile)) info |= 0x02;
      if (&other != entry) info |= 0x08;  // the EGA is not the active display
      SetByte(bda::kEgaInfo, info);
      SetByte(bda::kEgaSwitches, other.profile.adapter == AdapterKind::kEga
                                     ? other.profile.ega_switches
                                     : std::uint8_t(mono ? 0x0B : 0x09));
      if (other.profile.adapter != AdapterKind::kEga) SetByte(bda::kVgaFlags, 0x11);
    }
  }
  adapter.SetStartAddress(0);
  adapter.SetCursorAddress(0);
  return true;
}

std::uint32_t BiosServices::CellAddress(std::uint8_t page, std::uint8_t row,
                                        std::uint8_t column) const {
  BiosAdapter* entry = const_cast<BiosServices*>(this)->Active();
  const std::uint16_t segment = entry ? entry->adapter->window().segment : 0xB800;
  return (std::uint32_t(segment) << 4) + std::uint32_t(page) * Word(bda::kPageSize) +
         (std::uint32_t(row) * Columns() + column) * 2;
}

void BiosServices::SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  page &= 7;
  SetWord(std::uint16_t(bda::kCursorPositions + 2 * page), std::uint16_t(row << 8 | column));
  if (page != Byte(bda::kActivePage)) return;
  if (VideoAdapter* adapter = ActiveAdapter()) {
    adapter->SetCursorAddress(std::uint16_t(Word(bda::kPageOffset) / 2 + row * Columns() + column));
  }
}

void BiosServices::Scroll(bool up, std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                          std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  if (!TextMode()) return;
  const std::uint16_t columns = Columns();
  const std::uint16_t rows = Rows();
  if (columns == 0) return;
  right = std::uint8_t(std::min<int>(right, columns - 1));
  bottom = std::uint8_t(std::min<int>(bottom, rows - 1));
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = std::uint8_t(height);
  const std::uint8_t page = Byte(bda::kActivePage);
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : bottom - i;
    const int source = up ? row + lines : row - lines;
    const bool from_inside = up ? source <= bottom : source >= top;
    for (int column = left; column <= right; ++column) {
      const std::uint32_t to = CellAddress(page, std::uint8_t(row), std::uint8_t(column));
      if (from_inside) {
        const std::uint32_t from = CellAddress(page, std::uint8_t(source), std::uint8_t(column));
        memory_.Write16(to, memory_.Read16(from));
      } else {
        memory_.Write16(to, std::uint16_t(attribute << 8 | ' '));
      }
    }
  }
}

void BiosServices::Teletype(std::uint8_t character) {
  const std::uint8_t page = Byte(bda::kActivePage);
  const std::uint16_t position = Word(std::uint16_t(bda::kCursorPositions + 2 * page));
  int row = position >> 8;
  int column = position & 0xFF;
  const int columns = Columns();
  const int rows = Rows();
  switch (character) {
    case 0x07:  // bell: the speaker is the program's business
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      column = 0;
      break;
    default:
      if (TextMode()) {
        memory_.Write8(CellAddress(page, std::uint8_t(row), std::uint8_t(column)), character);
      }
      if (++column >= columns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= rows) {
    row = rows - 1;
    const std::uint8_t attribute =
        TextMode() ? memory_.Read8(CellAddress(page, std::uint8_t(row), std::uint8_t(column)) + 1)
                   : 0;
    Scroll(true, 1, attribute, 0, 0, std::uint8_t(rows - 1), std::uint8_t(columns - 1));
  }
  SetCursor(page, std::uint8_t(row), std::uint8_t(column));
}

std::uint8_t BiosServices::DisplayCombinationCode(const BiosAdapter& entry) const {
  const VideoProfile& video = entry.profile;
  switch (video.adapter) {
    case AdapterKind::kMda:
    case AdapterKind::kHercules:
    case AdapterKind::kHerculesPlus:
    case AdapterKind::kHerculesInColor:
      return 0x01;
    case AdapterKind::kCga:
      return 0x02;
    case AdapterKind::kEga:
      return video.display == Monitor::kMonochrome ? 0x05 : 0x04;
    case AdapterKind::kVga:
      return video.display == Monitor::kPs2Monochrome ? 0x07 : 0x08;
    case AdapterKind::kMcga:
      return video.display == Monitor::kPs2Monochrome ? 0x0B : 0x0C;
  }
  return 0x00;
}

void BiosServices::Int10(CpuState& r, ServiceFlags&) {
  const std::uint8_t ah = std::uint8_t(r.ax() >> 8);
  const std::uint8_t al = std::uint8_t(r.ax());
  const std::uint8_t bh = std::uint8_t(r.bx() >> 8);
  const std::uint8_t bl = std::uint8_t(r.bx());
  const bool ega_bios = HasEgaBios();
  const bool ps2_bios = HasPs2VideoBios();
  switch (ah) {
    case 0x00: {  // set mode; bit 7 of AL keeps the memory on EGA-class adapters
      const bool keep = (al & 0x80) != 0 && (ega_bios || ps2_bios);
      if (SetVideoMode(std::uint8_t(al & 0x7F), !keep) && ega_bios) {
        // The EGA-class BIOS remembers the kept memory; AH=0Fh hands the bit back in AL.
        const std::uint8_t info = Byte(bda::kEgaInfo);
        SetByte(bda::kEgaInfo, keep ? info | 0x80 : info & 0x7F);
      }
      return;
    }
    case 0x01:  // cursor shape: CH start line, CL end line
      SetWord(bda::kCursorType, r.cx());
      if (VideoAdapter* adapter = ActiveAdapter()) {
        adapter->SetCursorShape(std::uint8_t(r.cx() >> 8), std::uint8_t(r.cx()));
      }
      return;
    case 0x02:  // cursor position of page BH: DH row, DL column
      SetCursor(bh, std::uint8_t(r.dx() >> 8), std::uint8_t(r.dx()));
      return;
    case 0x03:  // read the cursor of page BH and the cursor shape
      r.set_dx(Word(std::uint16_t(bda::kCursorPositions + 2 * (bh & 7))));
      r.set_cx(Word(bda::kCursorType));
      return;
    case 0x05: {  // select the active page
      const std::uint8_t page = std::uint8_t(al & 7);
      SetByte(bda::kActivePage, page);
      SetWord(bda::kPageOffset, std::uint16_t(page * Word(bda::kPageSize)));
      if (VideoAdapter* adapter = ActiveAdapter()) {
        adapter->SetStartAddress(std::uint16_t(Word(bda::kPageOffset) / 2));
      }
      const std::uint16_t position = Word(std::uint16_t(bda::kCursorPositions + 2 * page));
      SetCursor(page, std::uint8_t(position >> 8), std::uint8_t(position));
      return;
    }
    case 0x06:  // scroll the window CH,CL-DH,DL up / down by AL lines, blanks in BH
    case 0x07:
      Scroll(ah == 0x06, al, bh, std::uint8_t(r.cx() >> 8), std::uint8_t(r.cx()),
             std::uint8_t(r.dx() >> 8), std::uint8_t(r.dx()));
      return;
    case 0x08: {  // character and attribute at the cursor of page BH
      if (!TextMode()) return;
      const std::uint16_t position = Word(std::uint16_t(bda::kCursorPositions + 2 * (bh & 7)));
      r.set_ax(memory_.Read16(
          CellAddress(std::uint8_t(bh & 7), std::uint8_t(position >> 8), std::uint8_t(position))));
      return;
    }
    case 0x09:  // write AL (AH=09h with attribute BL) CX times at the cursor of page BH
    case 0x0A: {
      if (!TextMode()) return;
      const std::uint16_t position = Word(std::uint16_t(bda::kCursorPositions + 2 * (bh & 7)));
      std::uint32_t at =
          CellAddress(std::uint8_t(bh & 7), std::uint8_t(position >> 8), std::uint8_t(position));
      const std::uint32_t end =
          CellAddress(std::uint8_t(bh & 7), 0, 0) + std::uint32_t(Columns()) * Rows() * 2;
      for (std::uint16_t i = 0; i < r.cx() && at < end; ++i, at += 2) {
        memory_.Write8(at, al);
        if (ah == 0x09) memory_.Write8(at + 1, bl);
      }
      return;
    }
    case 0x0E:  // teletype output of AL
      Teletype(al);
      return;
    case 0x0F:  // AL mode, AH columns, BH active page
      r.set_ax(std::uint16_t(Columns() << 8 | Byte(bda::kVideoMode) |
                             (ega_bios ? Byte(bda::kEgaInfo) & 0x80 : 0)));
      r.set_bx(std::uint16_t(Byte(bda::kActivePage) << 8 | bl));
      return;
    case 0x10:  // AL=03h: BL 0 bright backgrounds, 1 blinking
      if ((ega_bios || ps2_bios) && al == 0x03) {
        if (VideoAdapter* adapter = ActiveAdapter()) adapter->SetBlink(bl != 0);
        const std::uint8_t control = Byte(bda::kModeControl);
        SetByte(bda::kModeControl, bl != 0 ? control | 0x20 : control & ~0x20);
        return;
      }
      break;
    case 0x11:
      if (!(ega_bios || ps2_bios)) break;
      if (al == 0x02) return;  // the 8x8 font into a character set only: the rows stay
      if (al == 0x12) {        // the 8x8 font in the current text mode, rows recalculated
        VideoAdapter* adapter = ActiveAdapter();
        if (adapter != nullptr && TextMode() && adapter->LoadFont8x8()) {
          const ScreenState state = adapter->State();
          SetByte(bda::kRowsMinusOne, std::uint8_t(state.rows - 1));
          SetWord(bda::kCharHeight, state.char_height);
          SetWord(bda::kPageSize, TextPageSize(state.columns, state.rows));
        }
        return;
      }
      if (al == 0x30) {  // font information: CX height, DL rows - 1, ES:BP the 8x8 font
        r.set_cx(Word(bda::kCharHeight));
        r.set_dx(std::uint16_t((r.dx() & 0xFF00) | Byte(bda::kRowsMinusOne)));
        r.sreg[kEs] = kBiosSegment;
        r.set_bp(kFontOffset);
        return;
      }
      break;
    case 0x12:  // BL=10h: EGA information
      if (bl == 0x10 && ega_bios) {
        for (const BiosAdapter& entry : adapters_) {
          const VideoProfile& video = entry.profile;
          if (video.adapter != AdapterKind::kEga && video.adapter != AdapterKind::kVga) continue;
          const std::uint8_t memory =
              std::uint8_t(std::min<std::uint32_t>(video.memory_kb / 64, 4) - 1);
          // A VGA that shows the monochrome mode has moved to the monochrome ports.
          const bool mono = video.adapter == AdapterKind::kVga && &entry == Active()
                                ? Word(bda::kCrtcPort) == 0x3B4
                                : IsMonochromeAdapter(video);
          r.set_bx(std::uint16_t((mono ? 1 : 0) << 8 | memory));
          const std::uint8_t switches =
              video.adapter == AdapterKind::kEga
                  ? video.ega_switches
                  : std::uint8_t(IsMonochromeAdapter(video) ? 0x0B : 0x09);
          r.set_cx(switches);
          return;
        }
      }
      break;
    case 0x1A:  // AL=00h: display combination, BL active, BH alternate
      if (al == 0x00 && ps2_bios) {
        const BiosAdapter* active = Active();
        std::uint8_t alternate = 0;
        for (const BiosAdapter& entry : adapters_) {
          if (&entry != active) alternate = DisplayCombinationCode(entry);
        }
        r.set_ax(std::uint16_t((r.ax() & 0xFF00) | 0x1A));
        r.set_bx(std::uint16_t(alternate << 8 |
                               (active ? DisplayCombinationCode(*active) : std::uint8_t(0))));
        return;
      }
      break;
    default:
      break;
  }
  Unknown(0x10, r);
}

}  // namespace vx::pc
