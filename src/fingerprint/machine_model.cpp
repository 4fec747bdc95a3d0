/*
 * Names the machine from what its BIOS reveals. IdentifyMachine runs the vendor probes, then asks
 * for the configuration table and looks up its model, submodel and revision through
 * ConfigurationRowText; if nothing has produced a text, it falls back on the ROM's model byte.
 * ConfigurationRowText searches the plain rows first and passes the rest to ConditionalRow, which
 * also weighs the revision and the date. A lookup that finds nothing returns an empty optional,
 * and the caller then keeps what it has or tries the next source.
 */
#include "fingerprint/machine_model.h"

#include <array>
#include <utility>

#include "base/numbers.h"
#include "fingerprint/bios_identity.h"

namespace vx {
namespace {

constexpr std::uint16_t kBiosSegment = 0xF000;

struct Row {
  std::uint16_t key;  // submodel x 256 + model
  const char* text;
};

// The model goes into the low byte, as in a 16-bit read of two neighbouring ROM bytes with the
// model first. Key(0xF8, 0x01) is 01F8h and Key(0x01, 0xF8) is F801h, so swapping the arguments
// names a different row.
constexpr std::uint16_t Key(std::uint8_t model, std::uint8_t submodel) {
  return std::uint16_t(submodel << 8 | model);
}

// Rows that set their text whatever the revision and date.
constexpr Row kPlainRows[] = {
    {Key(0xF8, 0x01), "PS/2 Model 80 20MHz 386"},
    {Key(0xF8, 0x02), "PS/2 Model 55-5571"},
    {Key(0xF8, 0x05), "IBM PC 7568"},
    {Key(0xF8, 0x06), "PS/2 Model 55-5571"},
    {Key(0xF8, 0x0C), "PS/2 Model 55SX 16MHz 386SX"},
    {Key(0xF8, 0x0E), "PS/1 486SX"},
    {Key(0xF8, 0x0F), "PS/1 486DX"},
    {Key(0xF8, 0x10), "PS/2 Model 55-5551"},
    {Key(0xF8, 0x11), "PS/2 Model 90 25MHz 386"},
    {Key(0xF8, 0x12), "PS/2 Model 95 XP"},
    {Key(0xF8, 0x13), "PS/2 Model 90 33MHz 386"},
    {Key(0xF8, 0x14), "PS/2 Model 90-AK9 25MHz 486"},
    {Key(0xF8, 0x15), "PS/2 Model 90 XP"},
    {Key(0xF8, 0x16), "PS/2 Model 90-AKD 33MHz 486"},
    {Key(0xF8, 0x17), "PS/2 Model 90 XP"},
    {Key(0xF8, 0x1A), "PS/2 Model 95 XP"},
    {Key(0xF8, 0x1C), "PS/2 Model 65-121 16MHz 386SX"},
    {Key(0xF8, 0x1E), "PS/2 Model 55LS 16MHz 386SX"},
    {Key(0xF8, 0x23), "PS/2 Model L40 20MHz 386SX"},
    {Key(0xF8, 0x28), "PS/2 Model 95 XP"},
    {Key(0xF8, 0x29), "PS/2 Model 90 XP"},
    {Key(0xF8, 0x2A), "PS/2 Model 95 50MHz 486"},
    {Key(0xF8, 0x2B), "PS/2 Model 90 50MHz 486"},
    {Key(0xF8, 0x2D), "PS/2 Model 90 20MHz 486SX"},
    {Key(0xF8, 0x2F), "PS/2 Model 90 20MHz 486SX+487SX"},
    {Key(0xF8, 0x30), "PS/1 Model 2121 16MHz 386SX"},
    {Key(0xF8, 0x33), "PS/2 Model 30-386"},
    {Key(0xF8, 0x34), "PS/2 Model 25-286"},
    {Key(0xF8, 0x36), "PS/2 Model 95 XP"},
    {Key(0xF8, 0x37), "PS/2 Model 90 XP"},
    {Key(0xF8, 0x38), "PS/2 Model 57"},
    {Key(0xF8, 0x39), "PS/2 Model 95 XP"},
    {Key(0xF8, 0x3F), "PS/2 Model 90 XP"},
    {Key(0xF8, 0x40), "PS/2 Model 95-XP"},
    {Key(0xF8, 0x41), "PS/2 Model 77"},
    {Key(0xF8, 0x45), "PS/2 Model 90 XP (Pentium)"},
    {Key(0xF8, 0x46), "PS/2 Model 95 XP (Pentium)"},
    {Key(0xF8, 0x47), "PS/2 Model 90/95 E (Pentium)"},
    {Key(0xF8, 0x48), "PS/2 Model 85"},
    {Key(0xF8, 0x49), "PS/ValuePoint 325T"},
    {Key(0xF8, 0x4A), "PS/ValuePoint 425SX"},
    {Key(0xF8, 0x4B), "PS/ValuePoint 433DX"},
    {Key(0xF8, 0x4E), "PS/2 Model 295"},
    {Key(0xF8, 0x52), "PS/2 Model P75 33MHz 486"},
    {Key(0xF8, 0x56), "PS/2 Model CL57 SX"},
    {Key(0xF8, 0x57), "PS/2 Model 90 XP"},
    {Key(0xF8, 0x58), "PS/2 Model 95 XP"},
    {Key(0xF8, 0x59), "PS/2 Model 90 XP"},
    {Key(0xF8, 0x5A), "PS/2 Model 95 XP"},
    {Key(0xF8, 0x5B), "PS/2 Model 90 XP"},
    {Key(0xF8, 0x5C), "PS/2 Model 95 XP"},
    {Key(0xF8, 0x5D), "PS/2 Model N51 SLC"},
    {Key(0xF8, 0x5E), "IBM ThinkPad 700"},
    {Key(0xF8, 0x61), "Olivetti P500"},
    {Key(0xF8, 0x62), "Olivetti P800"},
    {Key(0xF8, 0x81), "PS/2 Model 55-5502"},
    {Key(0xF8, 0x87), "PS/2 Model N33SX"},
    {Key(0xF8, 0x88), "PS/2 Model 55-5530T"},
    {Key(0xF8, 0x97), "PS/2 Model 55 Note N23SX"},
    {Key(0xF8, 0x99), "PS/2 Model N51 SX"},
    {Key(0xF8, 0xF2), "Reply Model 32"},
    {Key(0xF8, 0xF6), "Memorex Telex"},
    {Key(0xF8, 0xFD), "IBM Processor Complex (with VPD)"},
    {Key(0xF9, 0x00), "PC Convertible"},
    {Key(0xF9, 0xFF), "PC-Compatible"},
    {Key(0xFA, 0x01), "PS/2 Model 25/25L"},
    {Key(0xFA, 0x30), "IBM Restaurant Terminal"},
    {Key(0xFA, 0x4E), "Olivetti M111"},
    {Key(0xFA, 0xFE), "IBM PCradio 9075"},
    {Key(0xFB, 0x01), "PC/XT-2"},
    {Key(0xFB, 0x4C), "Olivetti M200"},
    {Key(0xFC, 0x05), "PS/2 Model 60 10MHz 286"},
    {Key(0xFC, 0x20), "Compaq ProLinea"},
    {Key(0xFC, 0x30), "Epson, unknown model"},
    {Key(0xFC, 0x31), "Epson, unknown model"},
    {Key(0xFC, 0x33), "Epson, unknown model"},
    {Key(0xFC, 0x42), "Olivetti M280"},
    {Key(0xFC, 0x45), "Olivetti M380 (XP1, 3, or 5)"},
    {Key(0xFC, 0x48), "Olivetti M290"},
    {Key(0xFC, 0x4F), "Olivetti M250"},
    {Key(0xFC, 0x50), "Olivetti M380 (XP7)"},
    {Key(0xFC, 0x51), "Olivetti PCS286"},
    {Key(0xFC, 0x52), "Olivetti M300"},
    {Key(0xFC, 0x82), "\"OEM Rechner\""},
    {Key(0xFC, 0x94), "Zenith 386"},
    {Key(0xFE, 0x43), "Olivetti M240"},
    {Key(0xFE, 0xA6), "Quadram Quad386"},
    {Key(0xFF, 0x00), "Tandy 1000 SL"},
    {Key(0xFF, 0x01), "Tandy 1000 TL"},
    {Key(0xFF, 0x46), "Olivetti M15"},
    {Key(0x00, 0x2D), "Compaq PC (4.77 MHz Original)"},
    {Key(0x00, 0x9A), "Compaq Plus (XT compatible)"},
    {Key(0x00, 0xF9), "PC-Kompatibler"},
    {Key(0x00, 0xFA), "PS/2 Model 30"},
    {Key(0x00, 0xFD), "PCjr"},
    {Key(0x00, 0xFE), "XT, Portable PC, XT/370, 3270PC"},
    {Key(0x01, 0xFB), "XT-2 (sp\x84terer)"},
    {Key(0x04, 0xF8), "PS/2 Model 70-121"},
    {Key(0x05, 0xFC), "PS/2 Model 60"},
    {Key(0x0B, 0xF8), "PS/2 Model 70 Portable"},
    {Key(0x0D, 0xF8), "PS/2 Model 70-A21"},
};

// Same text as the plain row for Key(0xFC, 0x82); here it is the answer for submodel 81h when the
// date does not match.
constexpr const char* kOemRechner = "\"OEM Rechner\"";

// The rows whose text depends on the revision or the date; none leaves the result as it was.
std::optional<std::string> ConditionalRow(std::uint16_t key, std::uint8_t rev,
                                          std::string_view date) {
  using Text = std::optional<std::string>;
  // Compares the whole date text byte by byte and returns the first match as a string of its own.
  // No match gives an empty optional, which some cases return as it is and others replace with a
  // default text.
  const auto pick = [](std::initializer_list<std::pair<std::string_view, const char*>> dates,
                       std::string_view date_text) -> Text {
    for (const auto& [when, text] : dates) {
      if (date_text == when) return text;
    }
    return std::nullopt;
  };
  // Key is constexpr, so the cases are checked for duplicates at compile time. That does not cover
  // kPlainRows: a key listed there as well would never get here, because the plain rows are
  // searched first.
  switch (key) {
    case Key(0x00, 0x00): {
      std::string text = "AT&T 6300/Olivetti M24";
      if (date == "07/03/87") text = "Applied Engineering PC Transporter";
      // The dash is part of the comparison: a ROM with "12/26/87" keeps the base text.
      if (date == "12/26-87") text = "Toshiba T1200";
      return text;
    }
    case Key(0x00, 0xF8):
      // Only the year counts. substr throws if the text is shorter than six characters, so callers
      // must pass the full eight, as BiosDateText returns them.
      if (date.substr(6, 2) == "87") return "PS/2 Model 80";
      return std::nullopt;
    case Key(0x00, 0xFB):
      // A hex escape takes in every hex digit that follows; the h ends it here, while a letter
      // from a to f would become part of the number.
      if (rev == 0) return "XT-2 (fr\x81herer)";
      if (rev == 1) return "XT Model 089";
      return std::nullopt;
    case Key(0x00, 0xFC):
      if (rev == 0) return "AT Model 099 (Original)/7531/2 Industrial AT";
      if (rev == 1) return "AT Model 239 6MHz (6.6 max governor)";
      return std::nullopt;
    case Key(0x00, 0xFF):
      // These machines are told apart by date alone, and a date outside the list leaves the result
      // unchanged.
      return pick({{"04/24/81", "PC-0 (16k Motherboard)"},
                   {"10/19/81", "PC-1 (64k Motherboard)"},
                   {"08/16/82", "PC, XT/XT-370 (256k Motherboard)"},
                   {"10/27/82", "PC, XT/XT-370 (256k Motherboard)"}},
                  date);
    case Key(0x01, 0xF8):
      if (rev == 1) return "PS/2 Model 80-111 20 MHz";
      return std::nullopt;
    case Key(0x01, 0xFC):
      if (rev == 0) {
        // Revision 0 always ends in a text: that of a listed date or the default after them.
        // Revisions other than 0, 3 and 51h give nothing.
        if (auto text = pick({{"11/15/85", "AT Model 339, 339 8MHz (8.6 max governor)"},
                              {"01/24/90", "Compaq DeskPro 80386/25e"}},
                             date)) {
          return text;
        }
        return "Compaq 386/16";
      }
      if (rev == 3 || rev == 0x51) return "? with Phoenix 386 BIOS";
      return std::nullopt;
    case Key(0x02, 0xFC):
      return pick({{"10/02/89", "Compaq Deskpro 386s/386SX 16 MHz"}, {"04/21/86", "XT/286"}}, date);
    case Key(0x09, 0xF8):
      if (rev == 2) return "PS/2 Model 70 Desktop";
      return std::nullopt;
    case Key(0xF8, 0x00):
      return date == "03/30/87" ? "PS/2 Model 80 386-16" : "PS/2 Model 75 486-33";
    case Key(0xF8, 0x04):
      return rev == 0 ? "PS/2 Model 70 386-20" : "PS/2 Model 70 386-20, Typ 2";
    case Key(0xF8, 0x07):
      // Even and odd revisions up to 3 belong to different machines, and from 4 on there is no
      // answer.
      if (rev == 0 || rev == 2) return "IBM PC 7561/2";
      if (rev == 1 || rev == 3) return "PS/2 Model 55-5551";
      return std::nullopt;
    case Key(0xF8, 0x09):
      if (rev == 0) return "PS/2 Model 70 386DX-16, Typ 1";
      if (rev == 2 || rev == 3) return "PS/2 Model 70";
      if (rev == 4) return "PS/2 Model 70 386-16, Typ 33";
      return std::nullopt;
    case Key(0xF8, 0x0B):
      if (rev == 0) return "PS/2 Model P70 (8573-121), Typ 2";
      if (rev == 2) return "PS/2 Model P70?";
      return std::nullopt;
    case Key(0xF8, 0x0D):
      return rev <= 1 ? "PS/2 Model 70 386-25, Typ 3" : "PS/2 Model 70 486-25, Typ 3";
    case Key(0xF8, 0x19):
      // Revision 5 with the date 03/15/91 fails this test and the next one, and ends without a
      // text.
      if (rev == 5 && date != "03/15/91") return "PS/2 Model 35/35LS/40 386SX-20";
      if (rev == 6) return "PS/2 Model 35 SX / 40 SX, Typ 37";
      return std::nullopt;
    case Key(0xF8, 0x1B):
      return date == "09/29/89" ? "PS/2 Model 70 386DX-25" : "PS/2 Model 70 486-25";
    case Key(0xF8, 0x25):
      if (rev == 0) return "PS/2 Model 57 SLC";
      if (rev == 6) return "PS/2 Model M57 386SLC-20";
      return std::nullopt;
    case Key(0xF8, 0x26):
      if (rev == 0) return "PS/2 Model 57 SX";
      if (rev == 1) return "PS/2 Model 57 386SX-20";
      if (rev == 2) return "PS/2 Model 57 386SX-20, SCSI";
      return std::nullopt;
    case Key(0xF8, 0x2C):
      if (rev == 0) return "PS/2 Model 95 XP";
      if (rev == 1) return "PS/2 Model 95 486SX-20";
      return std::nullopt;
    case Key(0xF8, 0x2E):
      if (rev == 0) return "PS/2 Model 95XP 486SX-20";
      if (rev == 1) return "PS/2 Model 95 486SX-20+487SX";
      return std::nullopt;
    case Key(0xF8, 0x50):
      if (rev == 0) return "PS/2 Model P70 (8573) 386-16";
      if (rev == 1) return "PS/2 Model P70 (8570-031)";
      return std::nullopt;
    case Key(0xF8, 0x80):
      if (rev == 0) return "PS/2 Model 80 386-25";
      if (rev == 1) return "PS/2 Model 80-A21 386-25";
      return std::nullopt;
    case Key(0xFA, 0x00):
      if (rev == 0) return "PS/2 Model 30 (8MHz 8086)";
      if (rev == 1 || rev == 2) return "PS/2 Model 30";
      return std::nullopt;
    case Key(0xFB, 0x00):
      if (rev == 1) {
        // Revision 1 is settled here: with another date pick returns nothing, and the tests for
        // revisions 2 and 4 are not reached.
        return pick(
            {{"01/10/86", "PC/XT (enhanced)"}, {"05/13/94", "HP 200LX Bios V1.01 AD (Deutsch)"}},
            date);
      }
      if (rev == 2) return "PC/XT";
      if (rev == 4) return "HP 100LX Bios V1.04 A";
      return std::nullopt;
    case Key(0xFC, 0x00):
      // Tested before the revision, so this date wins whatever the revision is.
      if (date == "06/23/99") return "VirtualBox VM";
      return rev == 1 ? "PC-AT 2x9, 6MHz" : "Industrial AT 7531/2";
    case Key(0xFC, 0x01):
      if (rev == 0) {
        // The odd separators, as in "01/15&88", have to stay as they are, since pick matches all
        // eight characters. A date not listed falls through to "AT clone".
        if (auto text = pick({{"11/15/85", "PC-AT 319 or 339, 8MHz"},
                              {"01/15&88", "Toshiba T5200/100"},
                              {"12/26*89", "Toshiba T1200/XE"},
                              {"07/24&90", "Toshiba T5200/200"},
                              {"09/17/87", "Tandy 3000"},
                              {"11/14/88", "Compaq Portable III"}},
                             date)) {
          return text;
        }
        return "AT clone";
      }
      if (rev == 0x30) return "Tandy 3000NL";
      return "Compaq 286/386 or clone";
    case Key(0xFC, 0x02):
      // The revision is ignored and there is always a text: 04/21/86 gives "PC/XT-286", an
      // unlisted date "Compaq LTE Lite".
      if (auto text = pick({{"04/21/86", "PC/XT-286"},
                            {"08/05/93", "Compaq Contura 486"},
                            {"08/11/88", "SoftWindows 1.0.1 (PowerMac)"}},
                           date)) {
        return text;
      }
      return "Compaq LTE Lite";
    case Key(0xFC, 0x04):
      if (rev == 0 || rev == 1) return "PS/2 Model 50 286-10";
      // Revision 2 is the one for which the date matters; revisions from 5 up end in "PS/2 50?".
      if (rev == 2) return date == "01/28/88" ? "PS/2 Model 50Z 286-10" : "PS/2 Model 50";
      if (rev == 3) return "PS/2 Model 50Z 286-10";
      if (rev == 4) return "PS/2 Model 50Z";
      return "PS/2 50?";
    case Key(0xFC, 0x06):
      if (rev == 0) return "7552-140 \"Gearbox\"";
      if (rev == 1) return "7552-540 \"Gearbox\"";
      return std::nullopt;
    case Key(0xFC, 0x08):
      return rev == 0 ? "PS/2 Model 25/286" : "Epson, unknown model";
    case Key(0xFC, 0x09):
      if (rev == 0) return date == "08/25/88" ? "PS/2 Model 30 286-10" : "PS/2 Model 25 286-10";
      if (rev == 2) return "PS/2 Model 25 or 30";
      return std::nullopt;
    case Key(0xFC, 0x0B):
      return pick({{"12/01/89", "PS/1 Typ 44"}, {"02/16/90", "PS/1 Model 2011 286-10"}}, date);
    case Key(0xFC, 0x81):
      return date == "01/15/88" ? "Phoenix 386 V1.10 10a" : kOemRechner;
    default:
      return std::nullopt;
  }
}

// Pairs of the number in Dell's ROM and the model name. The numbers have gaps, such as 4, 8 and
// 16, and a missing one makes IdentifyMachine print the number instead.
constexpr std::pair<std::uint8_t, const char*> kDellModels[] = {
    {2, "200"},    {3, "300"},    {5, "220"},   {6, "310"},  {7, "325"},
    {9, "310A"},   {10, "316"},   {11, "220E"}, {12, "210"}, {13, "316SX"},
    {14, "316LT"}, {15, "320LX"}, {17, "425E"},
};

// Folds ASCII letters alone, 'd' (100) to 'D' (68), so the ROM mark is found in either case and
// other bytes stay unchanged.
std::uint8_t Upper(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? std::uint8_t(byte - 32) : byte;
}

std::uint8_t RomByte(Platform& platform, std::uint16_t offset) {
  return platform.Read8({kBiosSegment, offset});
}

}  // namespace

// The key's word must be laid out as Key builds it. Model F8h with submodel 19h and revision 6 has
// no plain row, so ConditionalRow gets 19F8h and returns "PS/2 Model 35 SX / 40 SX, Typ 37".
std::optional<std::string> ConfigurationRowText(const ConfigurationKey& key,
                                                std::string_view date_text) {
  for (const Row& row : kPlainRows) {
    if (row.key == key.word()) return row.text;
  }
  return ConditionalRow(key.word(), key.revision, date_text);
}

// A coarser answer than the table's, from the model byte alone. c000 is the byte at F000:C000 and
// matters for FFh only, where 21h turns "PC" into "Tandy 1000".
std::optional<std::string> ModelByteText(std::uint8_t model_byte, std::uint8_t c000) {
  switch (model_byte) {
    case 0xFF:
      return c000 == 0x21 ? "Tandy 1000" : "PC";
    case 0xFE:
    case 0xFB:
      return "PC/XT";
    case 0xFD:
      return "PCjr";
    case 0xFC:
      return "PC/AT";
    case 0xFA:
      return "PS/2 Model 30";
    case 0xF9:
      return "PS/2 Convertible";
    case 0xF8:
      return "PS/2 Model 90/95?";
    case 0x9A:
      return "Compaq XT or Compaq Plus";
    case 0x2D:
      return "Compaq PC or Compaq Deskpro";
    case 0x30:
      return "Sperry PC";
    case 0xE9:
      return "Peacock XT";
    case 0x00:
      return "AT&T 6300/Olivetti M24";
    default:
      return std::nullopt;
  }
}

std::optional<std::string_view> DellModelText(std::uint8_t index) {
  for (const auto& [number, text] : kDellModels) {
    if (number == index) return text;
  }
  return std::nullopt;
}

// The probes run in rising order of precedence: each one that is answered assigns result anew, so
// the palmtop call replaces the keyboard BIOS's text and a configuration row replaces either.
// Moving a probe changes which text wins.
std::string IdentifyMachine(Platform& platform) {
  std::string result;
  // Dell's mark in ROM, with its model number.
  if (Upper(RomByte(platform, 0xE076)) == 'D' && Upper(RomByte(platform, 0xE077)) == 'E' &&
      Upper(RomByte(platform, 0xE078)) == 'L' && Upper(RomByte(platform, 0xE079)) == 'L') {
    const std::uint8_t index = RomByte(platform, 0xE845);
    result = "Dell ";
    if (auto model = DellModelText(index)) {
      result += *model;
    } else {
      result += "unknown; ID is" + FormatHex(index, 1);
    }
    result += " /";
  }
  // HP's keyboard BIOS answers with its signature.
  Registers keyboard;
  keyboard.ax = 0x6F00;
  platform.Interrupt(0x16, keyboard);
  if (!keyboard.carry && keyboard.bx == 0x4850) result = "HP Vectra Series ";
  // HP's palmtops answer the system call with the same signature; the carry does not count.
  Registers palmtop;
  palmtop.ax = 0x4DD4;
  platform.Interrupt(0x15, palmtop);
  if (palmtop.bx == 0x4850) result = palmtop.cx == 0x0101 ? "HP 95LX" : "HP 100LX/200LX";
  // The configuration table.
  Registers config;
  config.ax = 0xC000;
  platform.Interrupt(0x15, config);
  std::uint16_t key_word = 0;
  // AH must be 0 as well as the carry clear before ES:BX is used as a table address; otherwise the
  // key would be made of bytes from wherever the registers happen to point.
  if (!config.carry && config.ah() == 0) {
    const FarPointer table{config.es, config.bx};
    ConfigurationKey key;
    key.model = platform.Read8(table.Plus(2));
    key.submodel = platform.Read8(table.Plus(3));
    // BiosRevision makes the INT 15h call again and reads offset 4 of the table, next to the model
    // at 2 and the submodel at 3.
    key.revision = BiosRevision(platform);
    key_word = key.word();
    // Without a matching row the text of an earlier probe stays, and key_word is kept for the
    // "unknown" text further down.
    if (auto text = ConfigurationRowText(key, BiosDateText(platform))) result = *text;
  } else {
    // Without the table, the ROM's own model and submodel bytes stand for its key.
    key_word = platform.Read16({kBiosSegment, 0xFFFE});
  }
  // The model byte is consulted only when no probe and no row gave a text.
  if (result.empty()) {
    const std::uint8_t model_byte = RomByte(platform, 0xFFFE);
    if (auto text = ModelByteText(model_byte, RomByte(platform, 0xC000))) {
      result = *text;
    } else {
      // With no table and the ROM bytes 12h and 34h at FFFEh and FFFFh, the word is read low byte
      // first and the ID is 3412.
      result = "unknown, ID: " + FormatHex(key_word, 4);
    }
  }
  return result.substr(0, kMaxMachineName);
}

}  // namespace vx
