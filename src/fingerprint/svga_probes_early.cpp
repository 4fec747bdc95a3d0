// Probes 1-11: Video 7, Ahead, Genoa, Chips and Technologies, Trident and Everex, Tseng,
// ZyMOS, OAK, ATI, Paradise / Western Digital.
#include "base/numbers.h"
#include "fingerprint/svga_probes.h"
#include "fingerprint/svga_registers.h"

namespace vx::svga {
namespace {

// These are index ports, with the data port one higher. Probes that use 3C5h or 3CFh directly
// depend on the index selected just before. kCrtc is the color address only; CrtcBase follows the
// current mode.
constexpr std::uint16_t kSequencer = 0x3C4;
constexpr std::uint16_t kGraphics = 0x3CE;
constexpr std::uint16_t kCrtc = 0x3D4;
constexpr std::uint16_t kVideoRom = 0xC000;

// Returns the registers as the BIOS left them. The vendor calls put the family number in AH and
// expect it back in AL (5F00h must return 5Fh), so a BIOS that ignores the call and keeps AL fails
// the caller's test.
Registers Int10(Platform& platform, std::uint16_t ax, std::uint16_t bx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  platform.Interrupt(0x10, r);
  return r;
}

}  // namespace

// Callers add 4 to get the CRTC index port, 3D4h in color or 3B4h in mono.
std::uint16_t CrtcBase(Platform& platform) {
  return (platform.In8(0x3CC) & 0x01) != 0 ? 0x3D0 : 0x3B0;
}

// Relies on CRTC register 1Fh returning register 0Ch XOR EAh on these chips: with 55h written, BFh
// must come back. Register 0Ch is the high byte of the display start address, so it is put back
// before the result is judged.
void ProbeVideo7(Search& s) {
  Platform& p = s.platform;
  const std::uint16_t index = std::uint16_t(CrtcBase(p) + 4);
  const std::uint8_t saved = ReadIndexed(p, index, 0x0C);
  WriteIndexed(p, index, 0x0C, 0x55);
  const std::uint8_t id = ReadIndexed(p, index, 0x1F);
  WriteIndexed(p, index, 0x0C, saved);
  if (id != 0xBF) return;
  s.found = true;
  s.text += ", Video 7, ";
  const std::uint8_t chip = ReadIndexed(p, kSequencer, 0x8E);
  if (chip >= 0x80) {
    s.text += "Vega VGA";
  } else if (chip >= 0x70) {
    s.text += (Int10(p, 0x6F07).ah() & 0x80) != 0 ? "VRAM" : "FastWrite";
  } else if (chip >= 0x50 && chip <= 0x59) {
    s.text += "VGA Version 5";
  } else if (chip >= 0x40 && chip <= 0x49) {
    s.text += "1024i";
  } else {
    s.text += "unknown";
  }
  // This second, finer lookup is independent of the name chosen above; a word outside the ranges
  // adds no text.
  const unsigned word = ReadIndexed(p, kSequencer, 0x8F) * 256u + ReadIndexed(p, kSequencer, 0x8E);
  if (word >= 0x8000) {
    s.text += ", VEGA VGA Chipset";
  } else if (word >= 0x7000 && word <= 0x70FF) {
    s.text += ", HT208 Version 1-3";
  } else if (word >= 0x7140 && word <= 0x714F) {
    s.text += ", HT208 rev A";
  } else if (word == 0x7151) {
    s.text += ", HT208 rev B";
  } else if (word == 0x7152) {
    s.text += ", HT208 rev CD";
  } else if (word == 0x7760) {
    s.text += ", HT216 rev BC";
  } else if (word == 0x7763) {
    s.text += ", HT216 rev D";
  } else if (word == 0x7764) {
    s.text += ", HT216 rev E";
  } else if (word == 0x7765) {
    s.text += ", HT216 rev F";
  }
  // AH holds the memory in 256 KB units, with bit 7 marking VRAM: 84h gives 1024 KB of VRAM.
  // Without the 6Fh answer 256 KB is assumed.
  const Registers memory = Int10(p, 0x6F07);
  if (memory.al() == 0x6F) {
    s.memory_kb = std::uint16_t((memory.ah() & 0x7F) * 256);
    s.text += (memory.ah() & 0x80) != 0 ? "VRAM" : "DRAM";
  } else {
    s.memory_kb = 256;
  }
}

void ProbeAhead(Search& s) {
  Platform& p = s.platform;
  if (RomText(p, kVideoRom, 0x25, 5) != "AHEAD") return;
  s.found = true;
  const std::uint8_t saved = ReadIndexed(p, kGraphics, 0x0F);
  WriteIndexed(p, kGraphics, 0x0F, 0x00);
  if (IndexedBitsWritable(p, kGraphics, 0x0C, 0xFB)) return;  // GR 0Fh stays 0
  // With 20h in GR 0Fh, GR 0Ch has to become writable. The version is then read straight from the
  // data port, which works only while GR 0Ch is still the selected index.
  WriteIndexed(p, kGraphics, 0x0F, 0x20);
  if (IndexedBitsWritable(p, kGraphics, 0x0C, 0xFB)) {
    const std::uint8_t version = p.In8(0x3CF) & 0x0F;
    if (version == 0) s.text += ", Ahead A ";
    if (version == 1) s.text += ", Ahead B ";
  }
  WriteIndexed(p, kGraphics, 0x0F, saved);
  // Codes 1 and 2 set no size, so the caller falls back to the BIOS count.
  const std::uint8_t memory = ReadIndexed(p, kGraphics, 0x1F) & 0x03;
  if (memory == 0) s.memory_kb = 256;
  if (memory == 3) s.memory_kb = 1024;
}

// The word at C000:0037 points to a four-byte signature, 77h xx 99h 66h, whose second byte selects
// the model. The casts matter because a signed char holding 99h would never equal 0x99. No memory
// size is set here.
void ProbeGenoa(Search& s) {
  Platform& p = s.platform;
  const std::uint16_t table = p.Read16({kVideoRom, 0x37});
  const std::string t = RomText(p, kVideoRom, table, 4);
  if (std::uint8_t(t[0]) != 0x77 || std::uint8_t(t[2]) != 0x99 || std::uint8_t(t[3]) != 0x66) {
    return;
  }
  s.found = true;
  s.text += ", Genoa ";
  switch (std::uint8_t(t[1])) {
    case 0x33:
      s.text += "5100/5200 (Tseng ET3000 Basis)";
      break;
    case 0x55:
      s.text += "5300/5400 (Tseng ET3000 Basis)";
      break;
    case 0x22:
      s.text += "6100";
      break;
    case 0x00:
      s.text += "6200/6300";
      break;
    case 0x11:
      s.text += "6400/6600";
      break;
    default:
      s.text += "unknown Chip";
      break;
  }
}

void ProbeChips(Search& s) {
  Platform& p = s.platform;
  // 1Eh puts the adapter into setup mode, where port 104h can return the ID A5h. 0Eh ends setup
  // and must come before the early return, or the adapter would stay in setup.
  p.Out8(0x46E8, 0x1E);
  const std::uint8_t setup = p.In8(0x104);
  p.Out8(0x46E8, 0x0E);
  if (setup != 0xA5) return;
  const Registers r = Int10(p, 0x5F00);
  if (r.al() != 0x5F) return;
  static constexpr const char* kChips[] = {"82c451", "82c452", "82c455", "82c453", "82c450",
                                           "82c456", "82c457", "F65520", "F65530", "F65510"};
  s.text += "Chips&Technologies ";
  // BL packs the chip in its high nibble and the revision in its low one: 53h gives 82c456,
  // revision 3. Nibbles above 9 are past the table and add no name.
  if ((r.bl() >> 4) < std::size(kChips)) s.text += kChips[r.bl() >> 4];
  s.found = true;
  if (r.bh() == 0) s.memory_kb = 256;
  if (r.bh() == 1) s.memory_kb = 512;
  if (r.bh() == 2) s.memory_kb = 1024;
  s.text += "Rev : " + FormatDecimal(r.bl() & 0x0F);
  if ((r.cx & 0x02) != 0) s.text += ", MCA";
  s.text += (r.cx & 0x01) != 0 ? ", 8-Bit DAC" : ", 6-Bit DAC";
}

// Writes 0 to sequencer register 0Eh and looks for 2 in the low nibble, meaning that bit 1 reads
// back inverted. The direct accesses to 3C5h depend on the index that the preceding helper call
// selected.
void ProbeTrident(Search& s) {
  Platform& p = s.platform;
  WriteIndexed(p, kSequencer, 0x0B, 0x00);
  const std::uint8_t version = p.In8(0x3C5);
  const std::uint8_t saved = ReadIndexed(p, kSequencer, 0x0E);
  p.Out8(0x3C5, 0x00);
  const std::uint8_t r = p.In8(0x3C5) & 0x0F;
  p.Out8(0x3C5, saved);
  if (r == 2) {
    s.found = true;
    s.trident = true;
    // As bit 1 reads back inverted, the saved value is written with that bit flipped so that it
    // reads as before.
    p.Out8(0x3C5, std::uint8_t(saved ^ 0x02));
    s.text += ", Trident ";
    switch (version) {
      case 0x01:
        s.text += "TR8800BR";
        break;
      case 0x02:
        s.text += "TR8800CS";
        break;
      case 0x03:
        s.text += "TR8900";
        break;
      case 0x04:
      case 0x13:
        s.text += "TR8900C";
        break;
      case 0x23:
        s.text += "TR9000";
        break;
      case 0x33:
        s.text += "TR8900CL or D";
        break;
      case 0x43:
        s.text += "TR9000i";
        break;
      case 0x53:
        s.text += "TR8900CXr";
        break;
      case 0x63:
        s.text += "LCD9100B";
        break;
      case 0x83:
        s.text += "LX8200";
        break;
      case 0x93:
        s.text += "TVGA9200CXi";
        break;
      case 0xA3:
        s.text += "LCD9320";
        break;
      case 0x73:
      case 0xF3:
        s.text += "GUI9420";
        break;
      default:
        break;
    }
    const std::uint8_t m = ReadIndexed(p, kCrtc, 0x1F);
    // The version decides how many bits of CRTC 1Fh count: a value of 7 means 1024 KB through
    // kFour but 2048 KB through kEight. Versions in neither list leave the size at 0.
    static constexpr std::uint16_t kFour[] = {256, 512, 768, 1024};
    static constexpr std::uint16_t kEight[] = {256, 512, 768, 1024, 256, 512, 768, 2048};
    if ((version >= 0x01 && version <= 0x04) || version == 0x13 || version == 0x23 ||
        version == 0x43) {
      s.memory_kb = kFour[m & 3];
    } else if (version == 0x73 || version == 0xF3 || version == 0x33 || version == 0x53) {
      s.memory_kb = kEight[m & 7];
    }
    return;
  }
  // Second chance for version 1, whose register 0Eh did not show the inverted bit: bits 1 and 2
  // must be writable.
  if (version == 0x01 && IndexedBitsWritable(p, kSequencer, 0x0E, 0x06)) {
    s.found = true;
    s.trident = true;
    s.text += "Trident TVGA 8800BR";
  }
}

// Refines a Trident result, so it appends to the text and leaves found alone. If AL does not
// return 70h, the Trident name and size stand.
void ProbeEverex(Search& s) {
  Platform& p = s.platform;
  const Registers r = Int10(p, 0x7000, 0x0000);
  if (r.al() != 0x70) return;
  // The low nibble of DX is dropped before the comparison: 6781h becomes board 678h.
  const unsigned board = (r.dx & 0xFFF0u) >> 4;
  s.text += ", Everex ";
  switch (board) {
    case 0x678:
      s.text += "Viewpoint";
      break;
    case 0x236:
      s.text += "Ultragraphics II";
      break;
    case 0x620:
      s.text += "Vision VGA";
      break;
    case 0x673:
      s.text += "EVGA";
      break;
    default:
      s.text += ", unknown Everex";
      break;
  }
  // The top two bits of CH count 256 KB steps above the first, so 2 gives 768; this replaces the
  // size from the Trident probe.
  s.memory_kb = std::uint16_t((r.ch() >> 6) * 256 + 256);
  static constexpr const char* kMonitors[] = {"MDA", "CGA",  "EGA",      "Digital multisync",
                                              "VGA", "8514", "SuperVGA", "Analog multisync"};
  if (r.cl() < 8) {
    s.text += std::string(", Monitor ") + kMonitors[r.cl()];
  } else {
    s.text += "Monitor unknown - " + FormatDecimal(r.cl());
  }
}

void ProbeTseng(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t saved = p.In8(0x3CD);
  p.Out8(0x3CD, std::uint8_t((saved & 0xC0) | 0x55));
  const bool first = p.In8(0x3CD) == 0x55;
  p.Out8(0x3CD, 0xAA);
  const bool second = p.In8(0x3CD) == 0xAA;
  if (!first || !second) return;
  p.Out8(0x3CD, saved);
  s.found = true;
  s.text += ", Tseng ET ";
  const std::uint16_t index = std::uint16_t(CrtcBase(p) + 4);
  // On an ET4000 the low nibble of CRTC 33h holds what is written: 00h must come back as 0Fh. The
  // register is restored at once and the result kept in b for the choice below.
  const std::uint8_t a = ReadIndexed(p, index, 0x33);
  WriteIndexed(p, index, 0x33, std::uint8_t(a ^ 0x0F));
  const std::uint8_t b = ReadIndexed(p, index, 0x33);
  WriteIndexed(p, index, 0x33, a);
  // The write sequence that unlocks the extended registers of the ET4000 family.
  auto key = [&p] {
    p.Out8(0x3BF, 0x03);
    p.Out8(0x3D8, 0xA0);
  };
  key();
  // Tested ahead of b, so a W32 is never reported as a plain 4000. This branch sets no memory
  // size.
  if (PortBitsWritable(p, 0x3CB, 0x33)) {
    switch (ReadIndexed(p, 0x217A, 0xEC) >> 4) {
      case 0:
        s.text += "4000W32";
        break;
      case 3:
        s.text += "4000W32i";
        break;
      case 2:
        s.text += "4000W32p";
        break;
      default:
        break;
    }
  } else if (b == std::uint8_t(a ^ 0x0F)) {
    s.text += "4000";
    key();
    // BL goes in as 0, so a BIOS that leaves it alone claims no HiColor RAMDAC.
    if (Int10(p, 0x10F1, 0x0000).bl() != 0) s.text += " with HiColor RAMDAC";
    const std::uint8_t config = ReadIndexed(p, index, 0x37);
    static constexpr std::uint16_t kSizes[] = {256, 256, 512, 1024};
    // With bit 3 clear the size is 256 KB whatever the low bits say; 0Bh has it set and selects
    // entry 3, 1024 KB.
    s.memory_kb = (config & 0x08) == 0 ? 256 : kSizes[config & 0x03];
  } else {
    s.text += "3000";
  }
  s.text += (ReadIndexed(p, index, 0x36) & 0x80) != 0 ? ", VRAM" : ", DRAM";
}

void ProbeZymos(Search& s) {
  if ((ReadIndexed(s.platform, kSequencer, 0x0B) & 0x0F) != 2) return;
  s.found = true;
  s.text += ", ZyMOS";
}

void ProbeOak(Search& s) {
  Platform& p = s.platform;
  if (!IndexedBitsWritable(p, 0x3DE, 0x0D, 0x38)) return;
  s.found = true;
  // Writable low bits in register 23h separate the OTI-083 and 087 from the older chips, which are
  // told apart by the top three bits of the index port.
  if (IndexedBitsWritable(p, 0x3DE, 0x23, 0x1F)) {
    s.text += (ReadIndexed(p, 0x3DE, 0x00) & 0x02) == 0 ? "OAK OTI-087" : "OAK OTI-083";
    static constexpr std::uint16_t kSizes[] = {256, 512, 1024, 2048};
    // Bits 1 and 2 form the table index: 04h gives entry 2, 1024 KB.
    s.memory_kb = kSizes[(ReadIndexed(p, 0x3DE, 0x02) & 0x06) >> 1];
    return;
  }
  switch (p.In8(0x3DE) >> 5) {
    case 0:
      s.text += "OAK OTI037C";
      break;
    case 2:
      s.text += "OAK OTI-067";
      break;
    case 5:
      s.text += "OAK OTI-077";
      break;
    case 7:
      s.text += "OAK OTI-057";
      break;
    default:
      s.text += "unknown OAK";
      break;
  }
  // Code 0 leaves the size undetermined.
  const std::uint8_t memory = ReadIndexed(p, 0x3DE, 0x0D) >> 6;
  if (memory == 2) s.memory_kb = 512;
  if (memory == 1 || memory == 3) s.memory_kb = 1024;
}

void ProbeAti(Search& s) {
  Platform& p = s.platform;
  // The ATI signature, nine ASCII digits in the video ROM; the fields read below are meaningful
  // only once it matches.
  if (RomText(p, kVideoRom, 0x31, 9) != "761295520") return;
  s.found = true;
  s.text += ", ATI ";
  switch (p.Read8({kVideoRom, 0x43})) {
    case 0x31:
      s.text += "18800";
      break;
    case 0x32:
      s.text += "18800-1";
      break;
    case 0x33:
      s.text += "28800-2";
      break;
    case 0x34:
      s.text += "28800-4";
      break;
    case 0x35:
      s.text += "28800-5";
      break;
    case 0x36:
      s.text += "28800-6";
      break;
    case 0x61:
      s.text += "68800";
      break;
    default:
      break;
  }
  const std::string board = RomText(p, kVideoRom, 0x40, 2);
  if (board == "31") s.text += "VGAWonder";
  if (board == "32") s.text += "EGAWonder 800+";
  if (board == "22") s.text += "EGAWonder";
  // This is the second character of the board code above, so a 3 here cannot coincide with any of
  // the three names already tested.
  if (RomText(p, kVideoRom, 0x41, 1) == "3") s.text += "Basic-16";
  s.text += "Bios : " + FormatDecimal(p.Read8({kVideoRom, 0x4C})) + "." +
            FormatDecimal(p.Read8({kVideoRom, 0x4D}));
}

// Identifies the family by its register lock: GR 09h must refuse writes while GR 0Fh is locked and
// accept them once its low bits hold 5. Both lock registers, GR 0Fh and CRTC 29h, are saved first,
// because the chip tests need them open.
void ProbeParadise(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t g = ReadIndexed(p, kGraphics, 0x0F);
  SetIndexedBits(p, kGraphics, 0x0F, 0x17);
  if (IndexedBitsWritable(p, kGraphics, 0x09, 0x7F)) return;  // GR 0Fh is not written back
  ModifyIndexedBits(p, kGraphics, 0x0F, 0x17, 0x05);
  if (!IndexedBitsWritable(p, kGraphics, 0x09, 0x7F)) {
    WriteIndexed(p, kGraphics, 0x0F, g);
    return;
  }
  const std::uint8_t c = ReadIndexed(p, kCrtc, 0x29);
  ModifyIndexedBits(p, kCrtc, 0x29, 0x8F, 0x85);
  s.found = true;
  s.paradise = true;
  // The chain runs from the simplest chip upward, each test looking for registers that the chips
  // already ruled out lack, so its order matters. The write of 48h to sequencer register 06h opens
  // the extended sequencer registers for the tests after it.
  if (!IndexedBitsWritable(p, 0x3D0, 0x2B, 0xFF)) {
    s.text += ", Paradise PVGA1A";
  } else if (WriteIndexed(p, kSequencer, 0x06, 0x48);
             !IndexedBitsWritable(p, kSequencer, 0x07, 0xF0)) {
    s.text += ", Western Digital WD90C00";
  } else if (!IndexedBitsWritable(p, kSequencer, 0x10, 0xFF)) {
    if (IndexedBitsWritable(p, 0x3D0, 0x31, 0x68)) {
      s.text += ", Western Digital WD90C22";
    } else if (IndexedBitsWritable(p, 0x3D0, 0x31, 0x90)) {
      s.text += ", Western Digital WD90C20A";
    } else {
      s.text += ", Western Digital WD90C20";
    }
    WriteIndexed(p, kCrtc, 0x34, 0xA6);
    if ((ReadIndexed(p, kCrtc, 0x32) & 0x20) != 0) WriteIndexed(p, kCrtc, 0x34, 0x00);
  } else if (IndexedBitsWritable(p, kSequencer, 0x14, 0x0F)) {
    s.text += ", Western Digital ";
    // The two registers hold the last digits of the model in ASCII: 32h and 34h combine to 3234h,
    // the WD90C24.
    const unsigned id = ReadIndexed(p, 0x3D0, 0x36) * 256u + ReadIndexed(p, 0x3D0, 0x37);
    switch (id) {
      case 0x3234:
        s.text += "WD90C24";
        break;
      case 0x3236:
        s.text += "WD90C26";
        break;
      case 0x3330:
        s.text += "WD90C30";
        break;
      case 0x3331:
        s.text += "WD90C31";
        break;
      case 0x3333:
        s.text += "WD90C33";
        break;
      default:
        s.text += ", unknown Paradise";
        break;
    }
  } else {
    s.text += IndexedBitsWritable(p, kSequencer, 0x10, 0x04) ? ", Western Digital WD90C11"
                                                             : ", Western Digital WD90C10";
  }
  // Put back in reverse order, CRTC lock first, while the graphics lock is still open.
  WriteIndexed(p, kCrtc, 0x29, c);
  WriteIndexed(p, kGraphics, 0x0F, g);
  // The memory and the board's bus widths, from PR1.
  const std::uint8_t w = ReadIndexed(p, kGraphics, 0x0B);
  s.memory_kb = std::uint16_t((w >> 4) * 64);
  s.text += (w & 0x04) != 0 ? ", 16-Bit-Video" : ", 8-Bit-Video";
  s.text += (w & 0x02) != 0 ? ", 16-Bit-ROM" : ", 8-Bit-ROM";
  s.text += (ReadIndexed(p, kGraphics, 0x0F) & 0x80) != 0 ? "Multi-Sync" : "fixed-sync";
}

}  // namespace vx::svga
