/*
 * Answers INT 10h by keeping the BIOS data area, the video memory and the adapters in step. A mode
 * set picks an adapter, switches it and then records the new geometry in the data area. The
 * cursor, scrolling and teletype code reads that geometry back from there, so a mode must have
 * been set before they give sensible addresses. No separate record of the current adapter exists:
 * it is found again from the stored mode number whenever it is needed. Functions that are not
 * handled end in the context's Unknown.
 */
#include "pc/bios/video_services.h"

#include <algorithm>

#include "pc/profile/rom_layout.h"

namespace vx::pc {
namespace {

// Takes in the MCGA, which HasEgaBios leaves out; the equipment bits and the EGA information bytes
// depend on this wider group.
bool IsEgaClass(AdapterKind kind) {
  return kind == AdapterKind::kEga || kind == AdapterKind::kVga || kind == AdapterKind::kMcga;
}

bool IsMonochromeAdapter(const VideoProfile& video) { return AtMonochromePorts(video); }

// Two bytes per cell, rounded up to a multiple of 256: 80 by 25 is 0FA0h bytes and gives 1000h, 40
// by 25 is 07D0h and gives 0800h.
std::uint16_t TextPageSize(std::uint16_t columns, std::uint16_t rows) {
  return std::uint16_t((columns * rows * 2 + 0xFF) & 0xFF00);
}

// Graphics pages have a fixed size per mode; modes 4 to 6 take the default of 4000h.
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

// Character columns, not pixels: the 320-pixel modes hold 40 characters of 8 pixels.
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

// AdapterForMode hands out pointers into adapters_, and callers compare them by address, so the
// vector must not grow or be reordered after this.
VideoServices::VideoServices(BiosContext& context, std::vector<BiosAdapter> adapters)
    : context_(context), memory_(context.memory()), adapters_(std::move(adapters)) {}

void VideoServices::PowerOn() {
  const std::uint8_t boot_mode = context_.profile().boot_video_mode;
  for (BiosAdapter& entry : adapters_) {
    // SetVideoMode chooses its adapter from the mode number alone, so the others are reached
    // through mode 7 or 3. The boot mode's own adapter is skipped here and set last, because each
    // mode set overwrites the data area.
    if (AdapterForMode(boot_mode) == &entry) continue;
    SetVideoMode(IsMonochromeAdapter(entry.profile) ? 7 : 3, true);
  }
  SetVideoMode(boot_mode, true);
}

// True for an EGA or a VGA but not for an MCGA; a VGA satisfies this test and HasPs2VideoBios
// alike.
bool VideoServices::HasEgaBios() const {
  return std::any_of(adapters_.begin(), adapters_.end(), [](const BiosAdapter& a) {
    return a.profile.adapter == AdapterKind::kEga || a.profile.adapter == AdapterKind::kVga;
  });
}

bool VideoServices::HasPs2VideoBios() const {
  return std::any_of(adapters_.begin(), adapters_.end(), [](const BiosAdapter& a) {
    return a.profile.adapter == AdapterKind::kVga || a.profile.adapter == AdapterKind::kMcga;
  });
}

// Only mode 7 asks for a monochrome adapter; every other number, 0Fh included, asks for a colour
// one. The first match in list order wins. With an MDA and a colour VGA, mode 7 therefore goes to
// the MDA, and the VGA takes it only when no monochrome adapter is listed.
BiosAdapter* VideoServices::AdapterForMode(std::uint8_t mode) {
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

BiosAdapter* VideoServices::Active() { return AdapterForMode(context_.Byte(bda::kVideoMode)); }

// Null when no adapter fits the mode, and also when the matching entry carries no device, so
// callers test the result before use.
VideoAdapter* VideoServices::ActiveAdapter() {
  BiosAdapter* entry = Active();
  return entry == nullptr ? nullptr : entry->adapter;
}

// Guards the code that treats video memory as pairs of character and attribute bytes, which holds
// only in modes 0 to 3 and 7.
bool VideoServices::TextMode() const {
  const std::uint8_t mode = context_.Byte(bda::kVideoMode);
  return mode <= 3 || mode == 7;
}

// Only the EGA and PS/2 BIOSes maintain the rows byte, so without one of them the count is fixed
// at 25.
std::uint16_t VideoServices::Rows() const {
  return HasEgaBios() || HasPs2VideoBios() ? std::uint16_t(context_.Byte(bda::kRowsMinusOne) + 1)
                                           : 25;
}

// Switches the adapter first and writes the data area only after that succeeds, so a refused mode
// returns false and leaves the previous mode's variables intact.
bool VideoServices::SetVideoMode(std::uint8_t mode, bool clear) {
  BiosAdapter* entry = AdapterForMode(mode);
  // With an MDA alone, a request for mode 3 finds no adapter and is retried as 7. From here on
  // mode holds 7, and that is the number stored in the data area.
  if (entry == nullptr && mode != 7 && AdapterForMode(7) != nullptr &&
      AdapterForMode(0) == nullptr) {
    mode = 7;  // a monochrome-only machine shows every mode as mode 7
    entry = AdapterForMode(7);
  }
  if (entry == nullptr || entry->adapter == nullptr) return false;
  VideoAdapter& adapter = *entry->adapter;
  if (!adapter.SetMode(mode, clear)) return false;
  // Read after SetMode, so that the size and the memory window are those of the new mode.
  const ScreenState state = adapter.State();
  const VideoMemoryWindow window = adapter.window();
  if (clear) {
    // The processor's view of the adapter's memory is cleared as the adapter's own is.
    const bool text = state.kind == ScreenKind::kText;
    const std::uint32_t base = std::uint32_t(window.segment) << 4;
    // The i + 1 bound keeps the second byte of each pair inside the window. Text cells become
    // spaces with attribute 07h, graphics bytes become 0.
    for (std::uint32_t i = 0; i + 1 < window.decoded_bytes; i += 2) {
      memory_.Write8(base + i, text ? ' ' : 0);
      memory_.Write8(base + i + 1, text ? 0x07 : 0);
    }
  }
  const bool text = mode <= 3 || mode == 7;
  context_.SetByte(bda::kVideoMode, mode);
  // In graphics modes the column and page sizes come from the tables above, not from the adapter's
  // state.
  context_.SetWord(bda::kColumns, text ? state.columns : GraphicsColumns(mode));
  context_.SetWord(bda::kPageSize,
                   text ? TextPageSize(state.columns, state.rows) : GraphicsPageSize(mode));
  context_.SetWord(bda::kPageOffset, 0);
  for (std::uint16_t page = 0; page < 8; ++page)
    context_.SetWord(bda::kCursorPositions + 2 * page, 0);
  context_.SetByte(bda::kActivePage, 0);
  // A VGA's port base follows the mode being set, while the other adapters keep the base their
  // profile gives them.
  const bool mono = entry->profile.adapter == AdapterKind::kVga
                        ? mode == 7 || mode == 0x0F
                        : IsMonochromeAdapter(entry->profile);
  context_.SetWord(bda::kCrtcPort, mono ? 0x3B4 : 0x3D4);
  static constexpr std::uint8_t kModeControl[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  // The table covers modes 0 to 7 only, so the index is checked; higher modes get the same value
  // as mode 3.
  context_.SetByte(bda::kModeControl, mode < 8 ? kModeControl[mode] : 0x29);
  context_.SetByte(bda::kPalette, mode == 6 ? 0x3F : 0x30);
  // Start line in the high byte, end line in the low: 11 to 12 for monochrome, 6 to 7 for colour.
  const std::uint16_t cursor = mono ? 0x0B0C : 0x0607;
  context_.SetWord(bda::kCursorType, cursor);
  // Initial video bits of the equipment word: 11 monochrome, 10 colour card, 00 EGA class.
  std::uint16_t equipment = context_.Word(bda::kEquipment) & ~0x0030;
  equipment |= mono ? 0x0030 : IsEgaClass(entry->profile.adapter) ? 0x0000 : 0x0020;
  context_.SetWord(bda::kEquipment, equipment);
  if (HasEgaBios() || HasPs2VideoBios()) {
    context_.SetByte(bda::kRowsMinusOne, std::uint8_t(state.rows - 1));
    context_.SetWord(bda::kCharHeight, state.char_height);
    // Covers each EGA-class adapter, not just the one being set, so that the inactive bit is also
    // right when the mode went to another card.
    for (const BiosAdapter& other : adapters_) {
      if (!IsEgaClass(other.profile.adapter)) continue;
      // Counts 64 KB blocks less one, capped at 3: 64 KB gives 0 and 256 KB gives 3, which the
      // shift by 5 turns into 60h.
      const std::uint8_t memory_bits =
          std::uint8_t(std::min<std::uint32_t>(other.profile.memory_kb / 64, 4) - 1);
      std::uint8_t info = std::uint8_t(memory_bits << 5);
      if (IsMonochromeAdapter(other.profile)) info |= 0x02;
      if (&other != entry) info |= 0x08;  // the EGA is not the active display
      context_.SetByte(bda::kEgaInfo, info);
      context_.SetByte(bda::kEgaSwitches, other.profile.adapter == AdapterKind::kEga
                                              ? other.profile.ega_switches
                                              : std::uint8_t(mono ? 0x0B : 0x09));
      if (other.profile.adapter != AdapterKind::kEga) context_.SetByte(bda::kVgaFlags, 0x11);
    }
  }
  adapter.SetStartAddress(0);
  adapter.SetCursorAddress(0);
  return true;
}

// Linear address of a text cell. With segment B800h, 80 columns and 1000h-byte pages, page 1, row
// 2, column 5 is B8000h + 1000h + (2 * 80 + 5) * 2 = B914Ah. The page size comes from the data
// area, so it must match the current mode.
std::uint32_t VideoServices::CellAddress(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  BiosAdapter* entry = Active();
  const std::uint16_t segment = entry ? entry->adapter->window().segment : 0xB800;
  return (std::uint32_t(segment) << 4) + std::uint32_t(page) * context_.Word(bda::kPageSize) +
         (std::uint32_t(row) * Columns() + column) * 2;
}

void VideoServices::SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  // The data area has eight cursor words; masking keeps the write among them, so page 9 means page
  // 1.
  page &= 7;
  context_.SetWord(std::uint16_t(bda::kCursorPositions + 2 * page),
                   std::uint16_t(row << 8 | column));
  // The position of a hidden page is only remembered; the hardware cursor moves to it when AH=05h
  // selects that page.
  if (page != context_.Byte(bda::kActivePage)) return;
  if (VideoAdapter* adapter = ActiveAdapter()) {
    // The adapter counts in cells, not bytes, hence the halved offset: page 1 at 1000h, row 2,
    // column 5 of 80 gives 800h + 165 = 8A5h.
    adapter->SetCursorAddress(
        std::uint16_t(context_.Word(bda::kPageOffset) / 2 + row * Columns() + column));
  }
}

// Works in place on the active page, and only in text modes. The window is first clipped to the
// screen; a window that is then empty or upside down changes nothing.
void VideoServices::Scroll(bool up, std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                           std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  if (!TextMode()) return;
  const std::uint16_t columns = Columns();
  const std::uint16_t rows = Rows();
  if (columns == 0) return;
  // Clipping is done in int before narrowing, so a corner of 255 becomes 79 on an 80-column
  // screen. The test for zero columns above keeps columns - 1 from going negative.
  right = std::uint8_t(std::min<int>(right, columns - 1));
  bottom = std::uint8_t(std::min<int>(bottom, rows - 1));
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // A count of 0, or one larger than the window, becomes the full height; then no source row lies
  // inside the window and all of it is blanked.
  if (lines == 0 || lines > height) lines = std::uint8_t(height);
  const std::uint8_t page = context_.Byte(bda::kActivePage);
  for (int i = 0; i < height; ++i) {
    // Rows are visited in the direction that reads each source before it is overwritten: from the
    // top when scrolling up, from the bottom when scrolling down. For rows 5 to 10 moved down by
    // 2, row 10 takes row 8, row 7 takes row 5, and rows 6 and 5 are blanked.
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

// Starts from the active page's stored cursor and writes the new position back through SetCursor,
// which also moves the hardware cursor. Row and column are int so that they can step past the edge
// before being brought back.
void VideoServices::Teletype(std::uint8_t character) {
  const std::uint8_t page = context_.Byte(bda::kActivePage);
  const std::uint16_t position = context_.Word(std::uint16_t(bda::kCursorPositions + 2 * page));
  int row = position >> 8;
  int column = position & 0xFF;
  const int columns = Columns();
  const int rows = Rows();
  switch (character) {
    case 0x07:  // bell: the speaker is the program's business
      return;
    case 0x08:
      // Backspace stops at column 0 and erases nothing.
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
        // Only the character byte is written, so the cell keeps its attribute. In graphics modes
        // nothing is drawn, but the cursor still advances.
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
    // The blank line takes its colour from the last row at the cursor's column. That cell must be
    // read before Scroll replaces it.
    const std::uint8_t attribute =
        TextMode() ? memory_.Read8(CellAddress(page, std::uint8_t(row), std::uint8_t(column)) + 1)
                   : 0;
    Scroll(true, 1, attribute, 0, 0, std::uint8_t(rows - 1), std::uint8_t(columns - 1));
  }
  SetCursor(page, std::uint8_t(row), std::uint8_t(column));
}

// An MDA and the Hercules cards share one code, while the EGA, VGA and MCGA each have two, chosen
// by the attached monitor.
std::uint8_t VideoServices::DisplayCombinationCode(const BiosAdapter& entry) const {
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

// In this switch a return means the function was handled, and a break leads to Unknown at the end.
// A function that needs an EGA or PS/2 BIOS therefore breaks when the machine has none.
void VideoServices::Call(CpuState& r, ServiceFlags&) {
  const std::uint8_t ah = std::uint8_t(r.ax() >> 8);
  const std::uint8_t al = std::uint8_t(r.ax());
  const std::uint8_t bh = std::uint8_t(r.bx() >> 8);
  const std::uint8_t bl = std::uint8_t(r.bx());
  const bool ega_bios = HasEgaBios();
  const bool ps2_bios = HasPs2VideoBios();
  switch (ah) {
    case 0x00: {  // set mode; bit 7 of AL keeps the memory on EGA-class adapters
      // AL=83h sets mode 3 without clearing where such a BIOS exists; elsewhere bit 7 is dropped
      // and the memory is cleared as usual.
      const bool keep = (al & 0x80) != 0 && (ega_bios || ps2_bios);
      if (SetVideoMode(std::uint8_t(al & 0x7F), !keep) && ega_bios) {
        // The EGA-class BIOS remembers the kept memory; AH=0Fh hands the bit back in AL.
        const std::uint8_t info = context_.Byte(bda::kEgaInfo);
        // This must follow the mode set, which rewrites the whole information byte and would lose
        // bit 7.
        context_.SetByte(bda::kEgaInfo, keep ? info | 0x80 : info & 0x7F);
      }
      return;
    }
    case 0x01:  // cursor shape: CH start line, CL end line
      context_.SetWord(bda::kCursorType, r.cx());
      if (VideoAdapter* adapter = ActiveAdapter()) {
        adapter->SetCursorShape(std::uint8_t(r.cx() >> 8), std::uint8_t(r.cx()));
      }
      return;
    case 0x02:  // cursor position of page BH: DH row, DL column
      SetCursor(bh, std::uint8_t(r.dx() >> 8), std::uint8_t(r.dx()));
      return;
    case 0x03:  // read the cursor of page BH and the cursor shape
      r.set_dx(context_.Word(std::uint16_t(bda::kCursorPositions + 2 * (bh & 7))));
      r.set_cx(context_.Word(bda::kCursorType));
      return;
    case 0x05: {  // select the active page
      const std::uint8_t page = std::uint8_t(al & 7);
      // Page number and page offset are stored before SetCursor runs, since it compares with the
      // one and adds the other. With 1000h-byte pages, page 2 has offset 2000h and start address
      // 1000h in cells.
      context_.SetByte(bda::kActivePage, page);
      context_.SetWord(bda::kPageOffset, std::uint16_t(page * context_.Word(bda::kPageSize)));
      if (VideoAdapter* adapter = ActiveAdapter()) {
        adapter->SetStartAddress(std::uint16_t(context_.Word(bda::kPageOffset) / 2));
      }
      const std::uint16_t position = context_.Word(std::uint16_t(bda::kCursorPositions + 2 * page));
      SetCursor(page, std::uint8_t(position >> 8), std::uint8_t(position));
      return;
    }
    case 0x06:  // scroll the window CH,CL-DH,DL up / down by AL lines, blanks in BH
    case 0x07:
      // BH is the blank cells' attribute here, not a page number.
      Scroll(ah == 0x06, al, bh, std::uint8_t(r.cx() >> 8), std::uint8_t(r.cx()),
             std::uint8_t(r.dx() >> 8), std::uint8_t(r.dx()));
      return;
    case 0x08: {  // character and attribute at the cursor of page BH
      if (!TextMode()) return;
      const std::uint16_t position =
          context_.Word(std::uint16_t(bda::kCursorPositions + 2 * (bh & 7)));
      // The character is the low byte of the cell and the attribute the high byte, so one word
      // read fills AL and AH as callers expect.
      r.set_ax(memory_.Read16(
          CellAddress(std::uint8_t(bh & 7), std::uint8_t(position >> 8), std::uint8_t(position))));
      return;
    }
    case 0x09:  // write AL (AH=09h with attribute BL) CX times at the cursor of page BH
    case 0x0A: {
      if (!TextMode()) return;
      const std::uint16_t position =
          context_.Word(std::uint16_t(bda::kCursorPositions + 2 * (bh & 7)));
      std::uint32_t at =
          CellAddress(std::uint8_t(bh & 7), std::uint8_t(position >> 8), std::uint8_t(position));
      // The run may pass the end of a row but stops after the page's last visible cell: on 80 by
      // 25, 4000 bytes from the page's start. The stored cursor does not move.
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
      r.set_ax(std::uint16_t(Columns() << 8 | context_.Byte(bda::kVideoMode) |
                             (ega_bios ? context_.Byte(bda::kEgaInfo) & 0x80 : 0)));
      // BL goes back unchanged; only BH carries a result.
      r.set_bx(std::uint16_t(context_.Byte(bda::kActivePage) << 8 | bl));
      return;
    case 0x10:  // AL=03h: BL 0 bright backgrounds, 1 blinking
      if ((ega_bios || ps2_bios) && al == 0x03) {
        if (VideoAdapter* adapter = ActiveAdapter()) adapter->SetBlink(bl != 0);
        const std::uint8_t control = context_.Byte(bda::kModeControl);
        // Bit 5 of the stored mode control byte mirrors the blink setting given to the adapter.
        context_.SetByte(bda::kModeControl, bl != 0 ? control | 0x20 : control & ~0x20);
        return;
      }
      break;
    case 0x11:
      if (!(ega_bios || ps2_bios)) break;
      if (al == 0x02) return;  // the 8x8 font into a character set only: the rows stay
      if (al == 0x12) {        // the 8x8 font in the current text mode, rows recalculated
        VideoAdapter* adapter = ActiveAdapter();
        // The data area changes only if the adapter took the font. Its new state then supplies the
        // rows: if it reports 80 by 50, the page size becomes 2000h.
        if (adapter != nullptr && TextMode() && adapter->LoadFont8x8()) {
          const ScreenState state = adapter->State();
          context_.SetByte(bda::kRowsMinusOne, std::uint8_t(state.rows - 1));
          context_.SetWord(bda::kCharHeight, state.char_height);
          context_.SetWord(bda::kPageSize, TextPageSize(state.columns, state.rows));
        }
        return;
      }
      if (al == 0x30) {  // font information: CX height, DL rows - 1, ES:BP the 8x8 font
        r.set_cx(context_.Word(bda::kCharHeight));
        // Only DL is replaced; DH keeps the caller's value.
        r.set_dx(std::uint16_t((r.dx() & 0xFF00) | context_.Byte(bda::kRowsMinusOne)));
        r.sreg[kEs] = kSystemRomSegment;
        r.set_bp(kFontOffset);
        return;
      }
      break;
    case 0x12:  // BL=10h: EGA information
      if (bl == 0x10 && ega_bios) {
        // The first EGA or VGA in the list answers, whether or not it is the active adapter.
        for (const BiosAdapter& entry : adapters_) {
          const VideoProfile& video = entry.profile;
          if (video.adapter != AdapterKind::kEga && video.adapter != AdapterKind::kVga) continue;
          const std::uint8_t memory =
              std::uint8_t(std::min<std::uint32_t>(video.memory_kb / 64, 4) - 1);
          // A VGA that shows the monochrome mode has moved to the monochrome ports.
          const bool mono = video.adapter == AdapterKind::kVga && &entry == Active()
                                ? context_.Word(bda::kCrtcPort) == 0x3B4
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
    case 0x4F:  // VESA BIOS extension
      if (al == 0x00 && VesaInformation(r)) return;
      break;
    case 0x1A:  // AL=00h: display combination, BL active, BH alternate
      if (al == 0x00 && ps2_bios) {
        const BiosAdapter* active = Active();
        std::uint8_t alternate = 0;
        for (const BiosAdapter& entry : adapters_) {
          // BH stays 0 when there is no second adapter, and with several the last one listed is
          // reported. An active colour VGA beside an MDA gives BX=0108h.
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
  context_.Unknown(0x10, r);
}

// Fills the caller's block for the first VGA whose profile has a VESA version. Without one it
// returns false before touching memory, and Call passes the request to Unknown.
bool VideoServices::VesaInformation(CpuState& r) {
  const auto vesa = std::find_if(adapters_.begin(), adapters_.end(), [](const BiosAdapter& a) {
    return a.profile.adapter == AdapterKind::kVga && a.profile.vesa_version.has_value();
  });
  if (vesa == adapters_.end()) return false;
  const VideoProfile& video = vesa->profile;
  // The 256-byte block at ES:DI: signature, version, OEM text and mode list (kept in the
  // block's reserved part), capabilities, memory in 64 KB blocks.
  const std::uint16_t segment = r.es();
  const std::uint16_t offset = r.di();
  auto at = [&](std::uint16_t relative) {
    // The offset wraps at 64 KB within the segment, as real-mode addressing does: DI=FFF0h plus
    // 20h is 0010h.
    return (std::uint32_t(segment) << 4) + std::uint16_t(offset + relative);
  };
  // Clearing first leaves zero in the fields not written below, and it also ends the OEM text.
  for (std::uint16_t i = 0; i < 256; ++i) memory_.Write8(at(i), 0);
  const char signature[] = "VESA";
  for (std::uint16_t i = 0; i < 4; ++i) memory_.Write8(at(i), std::uint8_t(signature[i]));
  memory_.Write16(at(4), *video.vesa_version);
  constexpr std::uint16_t kOemText = 0x80;
  constexpr std::uint16_t kModeList = 0x60;
  // Far pointers are stored offset first, then segment. The mode list takes 60h to 69h of the
  // block, clear of the text at 80h.
  memory_.Write16(at(6), std::uint16_t(offset + kOemText));
  memory_.Write16(at(8), segment);
  memory_.Write16(at(0x0E), std::uint16_t(offset + kModeList));
  memory_.Write16(at(0x10), segment);
  memory_.Write16(at(0x12), std::uint16_t(video.memory_kb / 64));
  const std::uint16_t modes[] = {0x100, 0x101, 0x102, 0x103, 0xFFFF};
  for (std::uint16_t i = 0; i < std::size(modes); ++i) {
    memory_.Write16(at(std::uint16_t(kModeList + 2 * i)), modes[i]);
  }
  // The OEM text names the chip as its maker would.
  const ChipsetFamily* family = video.chipset.empty() ? nullptr : FindChipsetFamily(video.chipset);
  const std::string_view oem = family != nullptr ? family->description : std::string_view("VGA");
  // The last byte written is at most 80h + 7Eh = FEh, so the zero at FFh still ends a text that
  // was cut short.
  for (std::uint16_t i = 0; i < oem.size() && i < 0x7F; ++i) {
    memory_.Write8(at(std::uint16_t(kOemText + i)), std::uint8_t(oem[i]));
  }
  // AL=4Fh says the function is supported, AH=0 that it succeeded.
  r.set_ax(0x004F);
  return true;
}

}  // namespace vx::pc
