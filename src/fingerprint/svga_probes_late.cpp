// Probes 12-25: Avance Logic, Compaq, MXIC, NCR, Primus, Realtek, UMC, Weitek, Yamaha, S3,
// Hualon and the three Cirrus Logic tests.
#include "base/numbers.h"
#include "fingerprint/svga_probes.h"
#include "fingerprint/svga_registers.h"

namespace vx::svga {
namespace {

// Index ports of the register pairs; the data port is one above, so 3C4h goes with 3C5h, which
// some probes below use directly.
constexpr std::uint16_t kSequencer = 0x3C4;
constexpr std::uint16_t kGraphics = 0x3CE;
constexpr std::uint16_t kCrtc = 0x3D4;

}  // namespace

void ProbeAvance(Search& s) {
  Platform& p = s.platform;
  // CR 1Ah bit 4 locks CR 19h: locked it must refuse writes, unlocked take them.
  const std::uint8_t saved = ReadIndexed(p, kCrtc, 0x1A);
  // Bit 4 clear is the locked state here and bit 4 set the unlocked one. Only that bit differs
  // from the saved value in either write.
  WriteIndexed(p, kCrtc, 0x1A, std::uint8_t(saved & ~0x10));
  const bool locked_writable = IndexedBitsWritable(p, kCrtc, 0x19, 0xFF);
  bool found = false;
  if (!locked_writable) {
    WriteIndexed(p, kCrtc, 0x1A, std::uint8_t(saved | 0x10));
    // The write tests restore what they read, so CR 1Ah still holds the unlocked value when CR 1Eh
    // is read below.
    found = IndexedBitsWritable(p, kCrtc, 0x19, 0xFF) && IndexedBitsWritable(p, kCrtc, 0x1A, 0x3F);
  }
  if (found) {
    s.found = true;
    s.text += ", Avance Logic AL2101";
    // The two-bit code does not follow size order: 1 means 1024 KB and 2 means 512 KB. The mask
    // keeps the index inside the table.
    static constexpr std::uint16_t kSizes[] = {256, 1024, 512, 2048};
    s.memory_kb = kSizes[ReadIndexed(p, kCrtc, 0x1E) & 0x03];
  }
  WriteIndexed(p, kCrtc, 0x1A, saved);
}

// Tells the card by a lock: GR 45h must refuse writes while GR 0Fh holds 00h and take them while
// it holds 05h. A card on which GR 45h is plain storage fails the first test, and one without such
// a register fails the second.
void ProbeCompaq(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t saved = ReadIndexed(p, kGraphics, 0x0F);
  WriteIndexed(p, kGraphics, 0x0F, 0x00);
  bool compaq = false;
  if (!IndexedBitsWritable(p, kGraphics, 0x45, 0xFF)) {
    WriteIndexed(p, kGraphics, 0x0F, 0x05);
    compaq = IndexedBitsWritable(p, kGraphics, 0x45, 0xFF);
  }
  if (compaq) {
    s.text += ", Compaq ";
    const std::uint8_t id = ReadIndexed(p, kGraphics, 0x0C);
    // The low three bits are dropped, so eight neighbouring ids share a case: 30h to 37h all give
    // 06h.
    switch (id >> 3) {
      case 0x03:
        s.text += "IVGS";
        break;
      case 0x05:
        s.text += "AVGA";
        break;
      case 0x06:
        s.text += "QVision 1024";
        break;
      case 0x0E:
        s.text += (ReadIndexed(p, kGraphics, 0x56) & 0x04) != 0 ? "QVision 1280" : "QVision 1024";
        break;
      case 0x10:
        s.text += "AVPort";
        break;
      default:
        s.text += ", unknown Compaq";
        break;
    }
    // The mask ignores bit 6 and the low three bits, so ids 30h-37h and 70h-77h pass, which are
    // the cases 06h and 0Eh above. They report their memory in GR 54h; the other chips are asked
    // through the video BIOS.
    if ((id & 0xB8) == 0x30) {
      WriteIndexed(p, kGraphics, 0x0F, 0x0F);
      switch (ReadIndexed(p, kGraphics, 0x54)) {
        case 0x00:
        case 0x04:
          s.memory_kb = 1024;
          break;
        case 0x02:
          s.memory_kb = 512;
          break;
        case 0x08:
          s.memory_kb = 2048;
          break;
        // An unlisted code leaves the memory size as it was on entry.
        default:
          break;
      }
    } else {
      Registers r;
      r.ax = 0xBF03;
      p.Interrupt(0x10, r);
      // Bit 6 of CH clear means 512 KB; when it is set, memory_kb keeps its earlier value.
      if ((r.ch() & 0x40) == 0) s.memory_kb = 512;
    }
    s.found = true;
  }
  // Reached with and without a match, because both paths have changed GR 0Fh.
  WriteIndexed(p, kGraphics, 0x0F, saved);
}

// Works like the Compaq test with another lock: SR C5h must refuse writes while SR A7h holds 00h
// and take them after 87h.
void ProbeMxic(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t saved = ReadIndexed(p, kSequencer, 0xA7);
  WriteIndexed(p, kSequencer, 0xA7, 0x00);
  if (!IndexedBitsWritable(p, kSequencer, 0xC5, 0xFF)) {
    WriteIndexed(p, kSequencer, 0xA7, 0x87);
    if (IndexedBitsWritable(p, kSequencer, 0xC5, 0xFF)) {
      s.found = true;
      // SR 26h is read before SR A7h gets its old value back, so the registers are still open at
      // this point.
      s.text +=
          (ReadIndexed(p, kSequencer, 0x26) & 0x01) == 0 ? ", MXIC MX86010" : ", MXIC MX86000";
    }
  }
  WriteIndexed(p, kSequencer, 0xA7, saved);
}

// SR 05h is first shown to be writable in bits 0 and 2, then used as the lock: SR 10h must refuse
// writes at 00h and take them at 01h. The order matters, since each step relies on the one before.
void ProbeNcr(Search& s) {
  Platform& p = s.platform;
  if (!IndexedBitsWritable(p, kSequencer, 0x05, 0x05)) return;
  WriteIndexed(p, kSequencer, 0x05, 0x00);
  if (IndexedBitsWritable(p, kSequencer, 0x10, 0xFF)) return;
  WriteIndexed(p, kSequencer, 0x05, 0x01);
  if (!IndexedBitsWritable(p, kSequencer, 0x10, 0xFF)) return;  // SR 05h is not written back
  s.found = true;
  // The chip number is the high nibble: 2xh in SR 08h gives 2, the 77C22E. Values 3 to 7 add no
  // name, although the card counts as found.
  const std::uint8_t chip = ReadIndexed(p, kSequencer, 0x08) >> 4;
  if (chip == 0) s.text += ", NCR 77C22";
  if (chip == 1) s.text += ", NCR 77C21";
  if (chip == 2) s.text += ", NCR 77C22E";
  if (chip >= 8) s.text += ", NCR 77C22E+";
}

void ProbePrimus(Search& s) {
  Platform& p = s.platform;
  // The tests run left to right and stop at the first failure, so ports 3D6h and 3D7h are written
  // only on a card whose GR 3Dh kept its low six bits.
  if (IndexedBitsWritable(p, kGraphics, 0x3D, 0x3F) && PortBitsWritable(p, 0x3D6, 0x1F) &&
      PortBitsWritable(p, 0x3D7, 0x1F)) {
    s.found = true;
    s.text += ", Primus 2000";
  }
}

void ProbeRealtek(Search& s) {
  Platform& p = s.platform;
  // 3D0h serves as an index port here, which puts its data register at 3D1h.
  if (!IndexedBitsWritable(p, 0x3D0, 0x1F, 0x3F) || !PortBitsWritable(p, 0x3D6, 0x0F) ||
      !PortBitsWritable(p, 0x3D7, 0x0F)) {
    return;
  }
  s.found = true;
  switch (ReadIndexed(p, 0x3D0, 0x1A) >> 6) {
    case 0:
      s.text += ", Realtek RT3103";
      break;
    case 1:
      s.text += ", Realtek RT31030/RT3105";
      break;
    case 2:
      s.text += ", Realtek RT3106";
      break;
    // Code 3 has no name; the card stays found and its memory is still queried.
    default:
      break;
  }
  Registers r;
  r.ax = 0x5F02;
  p.Interrupt(0x10, r);
  static constexpr std::uint16_t kSizes[] = {256, 512, 768, 1024};
  // AL is checked against the table's four entries before it is used as an index. A failed call or
  // a larger code leaves memory_kb untouched.
  if (r.ah() == 0 && r.al() < 4) s.memory_kb = kSizes[r.al()];
}

// The lock is port 3BFh itself, without an index: SR 06h must refuse writes after 03h and take
// them after ACh. The port's old value is written back on both outcomes.
void ProbeUmc(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t saved = p.In8(0x3BF);
  p.Out8(0x3BF, 0x03);
  if (!IndexedBitsWritable(p, kSequencer, 0x06, 0xFF)) {
    p.Out8(0x3BF, 0xAC);
    if (IndexedBitsWritable(p, kSequencer, 0x06, 0xFF)) {
      s.found = true;
      s.text += ", UMC 85c408";
      // The top two bits of SR 07h choose the size; codes 2 and 3 both stand for 1024 KB.
      static constexpr std::uint16_t kSizes[] = {256, 512, 1024, 1024};
      s.memory_kb = kSizes[ReadIndexed(p, kSequencer, 0x07) >> 6];
    }
  }
  p.Out8(0x3BF, saved);
}

void ProbeWeitek(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t saved = ReadIndexed(p, kSequencer, 0x11);
  // The lock bit takes a write only after the register was written twice with its value.
  auto write_lock_bit = [&](bool set) {
    // These accesses use the data port alone, so the sequencer index must already be 11h. The
    // first call relies on ReadIndexed having left it there.
    p.Out8(0x3C5, saved);
    p.Out8(0x3C5, saved);
    const std::uint8_t value = p.In8(0x3C5);
    p.Out8(0x3C5, set ? std::uint8_t(value | 0x20) : std::uint8_t(value & ~0x20));
  };
  write_lock_bit(true);
  if (!IndexedBitsWritable(p, kSequencer, 0x12, 0xFF)) {
    // The write test left the index at 12h. Without selecting 11h again, the lock sequence would
    // go into SR 12h.
    p.Out8(kSequencer, 0x11);
    write_lock_bit(false);
    if (IndexedBitsWritable(p, kSequencer, 0x12, 0xFF) && PortBitsWritable(p, 0x3CD, 0xFF)) {
      s.found = true;
      s.text += ", Weitek";
    }
  }
  WriteIndexed(p, kSequencer, 0x11, saved);
}

void ProbeYamaha(Search& s) {
  // Index and mask happen to be the same number; as a mask, 7Ch covers bits 2 to 6. This one test
  // decides the match, with no lock to open first.
  if (!IndexedBitsWritable(s.platform, kCrtc, 0x7C, 0x7C)) return;
  s.found = true;
  s.text += ", Yamaha 6388";
}

// CR 38h is the lock: at 00h CR 35h must not be fully writable, and at 48h its low four bits must
// be. The chip id and the memory bits are read after the unlock.
void ProbeS3(Search& s) {
  Platform& p = s.platform;
  WriteIndexed(p, kCrtc, 0x38, 0x00);
  if (IndexedBitsWritable(p, kCrtc, 0x35, 0xFF)) return;
  WriteIndexed(p, kCrtc, 0x38, 0x48);
  if (!IndexedBitsWritable(p, kCrtc, 0x35, 0x0F)) return;  // CR 38h is not written back
  s.found = true;
  s.text += ", S3 ";
  const std::uint8_t chip = ReadIndexed(p, kCrtc, 0x30);
  switch (chip) {
    case 0x81:
      s.text += "86c911";
      break;
    case 0x82:
      s.text += "86c911A or 86c924";
      break;
    case 0x90:
      s.text += "86c928 C";
      break;
    case 0x91:
      s.text += "86c928 D";
      break;
    case 0x94:
    case 0x95:
      s.text += "86c928 E";
      break;
    case 0xA0:
      s.text += "86c801/5 A or B";
      break;
    case 0xA2:
    case 0xA3:
    case 0xA4:
      s.text += "86c801/5 C";
      break;
    case 0xA5:
      s.text += "86c801/5 D";
      break;
    case 0xB0:
      s.text += "86c928 PCI";
      break;
    case 0xE1:
      s.text += "86c868/86c968 PCI";
      break;
    default:
      s.text += "unknown";
      break;
  }
  const std::uint8_t config = ReadIndexed(p, kCrtc, 0x36);
  // For these ids bit 5 means 512 KB, and otherwise bits 7 and 6 must both be set for 1024 KB.
  // With id 90h, C0h gives 1024, while 80h leaves memory_kb unchanged.
  if (chip > 4) {
    if ((config & 0x20) != 0) {
      s.memory_kb = 512;
    } else if ((config & 0xC0) == 0xC0) {
      s.memory_kb = 1024;
    }
  } else {
    s.memory_kb = (config & 0x20) != 0 ? 512 : 1024;
  }
}

void ProbeHualon(Search& s) {
  Platform& p = s.platform;
  if (!IndexedBitsWritable(p, kSequencer, 0xE7, 0xFF) ||
      !IndexedBitsWritable(p, kSequencer, 0xEE, 0xFF)) {
    return;
  }
  s.found = true;
  s.text += ", Hualon HM86304";
  // The write test has restored SR E7h, so bit 4 is the card's own setting and not a test pattern.
  s.memory_kb = (ReadIndexed(p, kSequencer, 0xE7) & 0x10) != 0 ? 512 : 256;
}

void ProbeCirrusFirst(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t saved = ReadIndexed(p, kSequencer, 0x06);
  WriteIndexed(p, kSequencer, 0x06, 0x00);
  // SR 06h must answer a written 00h with 0Fh. Plain storage would return 00h, and the old value
  // then goes back.
  if (ReadIndexed(p, kSequencer, 0x06) != 0x0F) {
    WriteIndexed(p, kSequencer, 0x06, saved);
    return;
  }
  WriteIndexed(p, kSequencer, 0x06, 0x12);
  if (ReadIndexed(p, kSequencer, 0x06) != 0x12 || !IndexedBitsWritable(p, kSequencer, 0x1E, 0x3F)) {
    return;  // SR 06h stays 12h
  }
  const std::uint8_t id = ReadIndexed(p, kCrtc, 0x27);
  s.found = true;
  // Two further write tests split the family: GR 09h writable selects the 54xx names, else SR 19h
  // writable selects the 62xx names, else the AVGA2 is assumed.
  if (IndexedBitsWritable(p, kGraphics, 0x09, 0xFF)) {
    s.text += ", Cirrus CL-GD";
    if (id == 0x88) {
      s.text += "5402";
    } else if (id == 0x89) {
      s.text += "5402 r1";
    } else if (id == 0x8A) {
      s.text += "5420";
    } else if (id == 0x8B) {
      s.text += "5420 r1";
    } else if (id >= 0x8C && id <= 0x8F) {
      s.text += "5422";
    } else if (id >= 0x90 && id <= 0x93) {
      // The ids do not follow the model numbers: 90h-93h is the 5426 and 94h-97h the 5424.
      s.text += "5426";
    } else if (id >= 0x94 && id <= 0x97) {
      s.text += "5424";
    } else if (id >= 0x98 && id <= 0x9B) {
      s.text += "5428";
    } else if (id >= 0xA4 && id <= 0xA7) {
      s.text += "543x";
    } else {
      s.text += ", unknown Cirrus CL-GD54";
    }
  } else if (IndexedBitsWritable(p, kSequencer, 0x19, 0xFF)) {
    static constexpr const char* kChips[] = {"6205", "6235", "6215", "6225"};
    // The top two id bits index the four names, so id 80h gives 2, the 6215.
    s.text += std::string(", Cirrus CL-GD") + kChips[id >> 6];
  } else {
    s.text += "Cirrus AVGA2 (5402)";
  }
}

// GR 0Ah answers keys instead of storing them: CEh must read back as 00h and ECh, the same nibbles
// swapped, as 01h. Plain storage would return CEh and fail at once.
void ProbeCirrusSecond(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t saved = ReadIndexed(p, kGraphics, 0x0A);
  WriteIndexed(p, kGraphics, 0x0A, 0xCE);
  if (ReadIndexed(p, kGraphics, 0x0A) == 0x00) {
    WriteIndexed(p, kGraphics, 0x0A, 0xEC);
    if (ReadIndexed(p, kGraphics, 0x0A) == 0x01) {
      s.found = true;
      s.text += ", Cirrus CL-GD";
      switch (ReadIndexed(p, kGraphics, 0xAA) >> 4) {
        case 4:
          s.text += "6440";
          break;
        case 5:
          s.text += "6412";
          break;
        case 6:
          s.text += "5410";
          break;
        case 7:
          s.text += "6420";
          break;
        case 8:
          s.text += "6410";
          break;
        default:
          s.text += ", unknown Cirrus CL-GD64";
          break;
      }
      // Codes 1 and 2 are out of size order: 768 KB comes before 512 KB.
      static constexpr std::uint16_t kSizes[] = {256, 768, 512, 1024};
      s.memory_kb = kSizes[ReadIndexed(p, kGraphics, 0xBB) >> 6];
    }
  }
  WriteIndexed(p, kGraphics, 0x0A, saved);
}

// The chip supplies its own key. The id in CR 1Fh is written to SR 06h with its nibbles swapped
// and must read back as 00h, then as it stands and must read back as 01h. For id ECh the two keys
// are CEh and ECh.
void ProbeCirrusThird(Search& s) {
  Platform& p = s.platform;
  const std::uint8_t saved_sr06 = ReadIndexed(p, kSequencer, 0x06);
  const std::uint8_t saved_cr0c = ReadIndexed(p, kCrtc, 0x0C);
  WriteIndexed(p, kCrtc, 0x0C, 0x00);
  const std::uint8_t id = ReadIndexed(p, kCrtc, 0x1F);
  WriteIndexed(p, kSequencer, 0x06, std::uint8_t(id << 4 | id >> 4));
  // WriteIndexed left the sequencer index at 06h, so the plain accesses to 3C5h reach SR 06h.
  if (p.In8(0x3C5) == 0x00) {
    p.Out8(0x3C5, id);
    if (p.In8(0x3C5) == 0x01) {
      s.found = true;
      if (id == 0xEC) {
        s.text += ", Cirrus 510/520";
      } else if (id == 0xCA) {
        s.text += ", Cirrus 610/620";
      } else if (id == 0xEA) {
        s.text += ", Cirrus Video7 OEM";
      } else {
        s.text += ", unknown Cirrus";
      }
    }
  }
  // Both registers go back whether or not a key was accepted; each write selects its own index
  // again.
  WriteIndexed(p, kCrtc, 0x0C, saved_cr0c);
  WriteIndexed(p, kSequencer, 0x06, saved_sr06);
}

}  // namespace vx::svga
