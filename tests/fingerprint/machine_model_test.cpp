// IdentifyMachine: every row of the configuration-table lists on a small machine of its own,
// the vendor signatures and the model-byte fallback.
#include "fingerprint/machine_model.h"

#include <gtest/gtest.h>

#include <string>

#include "fingerprint_machines.h"

namespace vx {
namespace {

// One row of the lists: the model and submodel bytes that the configuration table reports, and the
// text expected for them. The key reads submodel first, so model 12h with submodel 03h is 0312.
// Some pairs appear both ways round and are separate rows: {0xF8, 0x0D} is a Model 70 386-25 or
// 486-25, {0x0D, 0xF8} a Model 70-A21.
struct RowCase {
  std::uint8_t model;
  std::uint8_t submodel;
  const char* text;
  std::uint8_t revision = 0;
  // The conditional rows that leave the date out depend on this value. Model FCh with submodel
  // 0Bh, for example, expects PC/AT because 01/01/90 is neither 12/01/89 nor 02/16/90, the dates
  // that give the PS/1 texts.
  const char* date = "01/01/90";
};

// Boots a machine that differs from the default profile only in the BIOS fields set here. If it
// does not boot, BootProfile records the failure, and the empty text returned then fails the row's
// comparison as well.
std::string Identify(const RowCase& c, bool table = true) {
  pc::MachineProfile profile = pc::DefaultProfile();
  profile.bios.model = c.model;
  profile.bios.submodel = c.submodel;
  profile.bios.revision = c.revision;
  // The date stays a text because some rows need unusual separators, such as 12/26-87 and
  // 01/15&88, which a parsed date would lose.
  profile.bios.date_text = c.date;
  profile.bios.configuration_table = table;
  auto machine = testing::BootProfile(profile);
  return machine ? IdentifyMachine(*machine) : "";
}

// Rows that set their text whatever the revision and date.
const RowCase kPlainRows[] = {
    {0xF8, 0x01, "PS/2 Model 80 20MHz 386"},
    {0xF8, 0x02, "PS/2 Model 55-5571"},
    {0xF8, 0x05, "IBM PC 7568"},
    {0xF8, 0x06, "PS/2 Model 55-5571"},
    {0xF8, 0x0C, "PS/2 Model 55SX 16MHz 386SX"},
    {0xF8, 0x0E, "PS/1 486SX"},
    {0xF8, 0x0F, "PS/1 486DX"},
    {0xF8, 0x10, "PS/2 Model 55-5551"},
    {0xF8, 0x11, "PS/2 Model 90 25MHz 386"},
    {0xF8, 0x12, "PS/2 Model 95 XP"},
    {0xF8, 0x13, "PS/2 Model 90 33MHz 386"},
    {0xF8, 0x14, "PS/2 Model 90-AK9 25MHz 486"},
    {0xF8, 0x15, "PS/2 Model 90 XP"},
    {0xF8, 0x16, "PS/2 Model 90-AKD 33MHz 486"},
    {0xF8, 0x17, "PS/2 Model 90 XP"},
    {0xF8, 0x1A, "PS/2 Model 95 XP"},
    {0xF8, 0x1C, "PS/2 Model 65-121 16MHz 386SX"},
    {0xF8, 0x1E, "PS/2 Model 55LS 16MHz 386SX"},
    {0xF8, 0x23, "PS/2 Model L40 20MHz 386SX"},
    {0xF8, 0x28, "PS/2 Model 95 XP"},
    {0xF8, 0x29, "PS/2 Model 90 XP"},
    {0xF8, 0x2A, "PS/2 Model 95 50MHz 486"},
    {0xF8, 0x2B, "PS/2 Model 90 50MHz 486"},
    {0xF8, 0x2D, "PS/2 Model 90 20MHz 486SX"},
    {0xF8, 0x2F, "PS/2 Model 90 20MHz 486SX+487SX"},
    {0xF8, 0x30, "PS/1 Model 2121 16MHz 386SX"},
    {0xF8, 0x33, "PS/2 Model 30-386"},
    {0xF8, 0x34, "PS/2 Model 25-286"},
    {0xF8, 0x36, "PS/2 Model 95 XP"},
    {0xF8, 0x37, "PS/2 Model 90 XP"},
    {0xF8, 0x38, "PS/2 Model 57"},
    {0xF8, 0x39, "PS/2 Model 95 XP"},
    {0xF8, 0x3F, "PS/2 Model 90 XP"},
    {0xF8, 0x40, "PS/2 Model 95-XP"},
    {0xF8, 0x41, "PS/2 Model 77"},
    {0xF8, 0x45, "PS/2 Model 90 XP (Pentium)"},
    {0xF8, 0x46, "PS/2 Model 95 XP (Pentium)"},
    {0xF8, 0x47, "PS/2 Model 90/95 E (Pentium)"},
    {0xF8, 0x48, "PS/2 Model 85"},
    {0xF8, 0x49, "PS/ValuePoint 325T"},
    {0xF8, 0x4A, "PS/ValuePoint 425SX"},
    {0xF8, 0x4B, "PS/ValuePoint 433DX"},
    {0xF8, 0x4E, "PS/2 Model 295"},
    {0xF8, 0x52, "PS/2 Model P75 33MHz 486"},
    {0xF8, 0x56, "PS/2 Model CL57 SX"},
    {0xF8, 0x57, "PS/2 Model 90 XP"},
    {0xF8, 0x58, "PS/2 Model 95 XP"},
    {0xF8, 0x59, "PS/2 Model 90 XP"},
    {0xF8, 0x5A, "PS/2 Model 95 XP"},
    {0xF8, 0x5B, "PS/2 Model 90 XP"},
    {0xF8, 0x5C, "PS/2 Model 95 XP"},
    {0xF8, 0x5D, "PS/2 Model N51 SLC"},
    {0xF8, 0x5E, "IBM ThinkPad 700"},
    {0xF8, 0x61, "Olivetti P500"},
    {0xF8, 0x62, "Olivetti P800"},
    {0xF8, 0x81, "PS/2 Model 55-5502"},
    {0xF8, 0x87, "PS/2 Model N33SX"},
    {0xF8, 0x88, "PS/2 Model 55-5530T"},
    {0xF8, 0x97, "PS/2 Model 55 Note N23SX"},
    {0xF8, 0x99, "PS/2 Model N51 SX"},
    {0xF8, 0xF2, "Reply Model 32"},
    {0xF8, 0xF6, "Memorex Telex"},
    {0xF8, 0xFD, "IBM Processor Complex (with VPD)"},
    {0xF9, 0x00, "PC Convertible"},
    {0xF9, 0xFF, "PC-Compatible"},
    {0xFA, 0x01, "PS/2 Model 25/25L"},
    {0xFA, 0x30, "IBM Restaurant Terminal"},
    {0xFA, 0x4E, "Olivetti M111"},
    {0xFA, 0xFE, "IBM PCradio 9075"},
    {0xFB, 0x01, "PC/XT-2"},
    {0xFB, 0x4C, "Olivetti M200"},
    {0xFC, 0x05, "PS/2 Model 60 10MHz 286"},
    {0xFC, 0x20, "Compaq ProLinea"},
    {0xFC, 0x30, "Epson, unknown model"},
    {0xFC, 0x31, "Epson, unknown model"},
    {0xFC, 0x33, "Epson, unknown model"},
    {0xFC, 0x42, "Olivetti M280"},
    {0xFC, 0x45, "Olivetti M380 (XP1, 3, or 5)"},
    {0xFC, 0x48, "Olivetti M290"},
    {0xFC, 0x4F, "Olivetti M250"},
    {0xFC, 0x50, "Olivetti M380 (XP7)"},
    {0xFC, 0x51, "Olivetti PCS286"},
    {0xFC, 0x52, "Olivetti M300"},
    {0xFC, 0x82, "\"OEM Rechner\""},
    {0xFC, 0x94, "Zenith 386"},
    {0xFE, 0x43, "Olivetti M240"},
    {0xFE, 0xA6, "Quadram Quad386"},
    {0xFF, 0x00, "Tandy 1000 SL"},
    {0xFF, 0x01, "Tandy 1000 TL"},
    {0xFF, 0x46, "Olivetti M15"},
    {0x00, 0x2D, "Compaq PC (4.77 MHz Original)"},
    {0x00, 0x9A, "Compaq Plus (XT compatible)"},
    {0x00, 0xF9, "PC-Kompatibler"},
    {0x00, 0xFA, "PS/2 Model 30"},
    {0x00, 0xFD, "PCjr"},
    {0x00, 0xFE, "XT, Portable PC, XT/370, 3270PC"},
    {0x01, 0xFB, "XT-2 (sp\x84terer)"},
    {0x04, 0xF8, "PS/2 Model 70-121"},
    {0x05, 0xFC, "PS/2 Model 60"},
    {0x0B, 0xF8, "PS/2 Model 70 Portable"},
    {0x0D, 0xF8, "PS/2 Model 70-A21"},
};

// Boots two machines per row, one with the row's own revision 0 and 01/01/90, one with revision 7
// and 12/31/99, and expects the same text from both. A row that comes to depend on either value
// belongs in kConditionalRows instead.
TEST(IdentifyMachineTest, EveryPlainRowSetsItsText) {
  for (const RowCase& c : kPlainRows) {
    EXPECT_EQ(Identify(c), c.text) << std::hex << int(c.model) << "/" << int(c.submodel);
    // The revision and date do not matter.
    RowCase other = c;
    other.revision = 7;
    other.date = "12/31/99";
    EXPECT_EQ(Identify(other), c.text) << std::hex << int(c.model) << "/" << int(c.submodel);
  }
}

// Each alternative of the rows with conditions; an alternative that fails leaves the result
// to the model-byte fallback (the model byte is the table's model here).
const RowCase kConditionalRows[] = {
    {0x00, 0x00, "AT&T 6300/Olivetti M24"},
    {0x00, 0x00, "Applied Engineering PC Transporter", 0, "07/03/87"},
    {0x00, 0x00, "Toshiba T1200", 3, "12/26-87"},
    {0x00, 0xF8, "PS/2 Model 80", 0, "01/01/87"},
    {0x00, 0xF8, "AT&T 6300/Olivetti M24", 0, "01/01/88"},
    {0x00, 0xFB, "XT-2 (fr\x81herer)", 0},
    {0x00, 0xFB, "XT Model 089", 1},
    {0x00, 0xFB, "AT&T 6300/Olivetti M24", 2},
    {0x00, 0xFC, "AT Model 099 (Original)/7531/2 Industrial AT", 0},
    {0x00, 0xFC, "AT Model 239 6MHz (6.6 max governor)", 1},
    {0x00, 0xFF, "PC-0 (16k Motherboard)", 0, "04/24/81"},
    {0x00, 0xFF, "PC-1 (64k Motherboard)", 0, "10/19/81"},
    {0x00, 0xFF, "PC, XT/XT-370 (256k Motherboard)", 0, "08/16/82"},
    {0x00, 0xFF, "PC, XT/XT-370 (256k Motherboard)", 0, "10/27/82"},
    {0x01, 0xF8, "PS/2 Model 80-111 20 MHz", 1},
    {0x01, 0xFC, "AT Model 339, 339 8MHz (8.6 max governor)", 0, "11/15/85"},
    {0x01, 0xFC, "Compaq DeskPro 80386/25e", 0, "01/24/90"},
    {0x01, 0xFC, "Compaq 386/16", 0, "05/05/87"},
    {0x01, 0xFC, "? with Phoenix 386 BIOS", 3},
    {0x01, 0xFC, "? with Phoenix 386 BIOS", 0x51},
    {0x02, 0xFC, "Compaq Deskpro 386s/386SX 16 MHz", 0, "10/02/89"},
    {0x02, 0xFC, "XT/286", 5, "04/21/86"},
    {0x09, 0xF8, "PS/2 Model 70 Desktop", 2},
    {0xF8, 0x00, "PS/2 Model 80 386-16", 0, "03/30/87"},
    {0xF8, 0x00, "PS/2 Model 75 486-33", 0, "03/30/88"},
    {0xF8, 0x04, "PS/2 Model 70 386-20", 0},
    {0xF8, 0x04, "PS/2 Model 70 386-20, Typ 2", 1},
    {0xF8, 0x07, "IBM PC 7561/2", 0},
    {0xF8, 0x07, "IBM PC 7561/2", 2},
    {0xF8, 0x07, "PS/2 Model 55-5551", 1},
    {0xF8, 0x07, "PS/2 Model 55-5551", 3},
    {0xF8, 0x09, "PS/2 Model 70 386DX-16, Typ 1", 0},
    {0xF8, 0x09, "PS/2 Model 70", 2},
    {0xF8, 0x09, "PS/2 Model 70", 3},
    {0xF8, 0x09, "PS/2 Model 70 386-16, Typ 33", 4},
    {0xF8, 0x0B, "PS/2 Model P70 (8573-121), Typ 2", 0},
    {0xF8, 0x0B, "PS/2 Model P70?", 2},
    {0xF8, 0x0D, "PS/2 Model 70 386-25, Typ 3", 0},
    {0xF8, 0x0D, "PS/2 Model 70 386-25, Typ 3", 1},
    {0xF8, 0x0D, "PS/2 Model 70 486-25, Typ 3", 2},
    {0xF8, 0x19, "PS/2 Model 35/35LS/40 386SX-20", 5},
    {0xF8, 0x19, "PS/2 Model 90/95?", 5, "03/15/91"},
    {0xF8, 0x19, "PS/2 Model 35 SX / 40 SX, Typ 37", 6},
    {0xF8, 0x1B, "PS/2 Model 70 386DX-25", 0, "09/29/89"},
    {0xF8, 0x1B, "PS/2 Model 70 486-25", 0},
    {0xF8, 0x25, "PS/2 Model 57 SLC", 0},
    {0xF8, 0x25, "PS/2 Model M57 386SLC-20", 6},
    {0xF8, 0x26, "PS/2 Model 57 SX", 0},
    {0xF8, 0x26, "PS/2 Model 57 386SX-20", 1},
    {0xF8, 0x26, "PS/2 Model 57 386SX-20, SCSI", 2},
    {0xF8, 0x2C, "PS/2 Model 95 XP", 0},
    {0xF8, 0x2C, "PS/2 Model 95 486SX-20", 1},
    {0xF8, 0x2E, "PS/2 Model 95XP 486SX-20", 0},
    {0xF8, 0x2E, "PS/2 Model 95 486SX-20+487SX", 1},
    {0xF8, 0x50, "PS/2 Model P70 (8573) 386-16", 0},
    {0xF8, 0x50, "PS/2 Model P70 (8570-031)", 1},
    {0xF8, 0x80, "PS/2 Model 80 386-25", 0},
    {0xF8, 0x80, "PS/2 Model 80-A21 386-25", 1},
    {0xFA, 0x00, "PS/2 Model 30 (8MHz 8086)", 0},
    {0xFA, 0x00, "PS/2 Model 30", 1},
    {0xFA, 0x00, "PS/2 Model 30", 2},
    {0xFB, 0x00, "PC/XT (enhanced)", 1, "01/10/86"},
    {0xFB, 0x00, "HP 200LX Bios V1.01 AD (Deutsch)", 1, "05/13/94"},
    {0xFB, 0x00, "PC/XT", 1, "01/11/86"},
    {0xFB, 0x00, "PC/XT", 2},
    {0xFB, 0x00, "HP 100LX Bios V1.04 A", 4},
    {0xFC, 0x00, "PC-AT 2x9, 6MHz", 1},
    {0xFC, 0x00, "Industrial AT 7531/2", 0},
    {0xFC, 0x00, "VirtualBox VM", 1, "06/23/99"},
    {0xFC, 0x00, "VirtualBox VM", 9, "06/23/99"},
    {0xFC, 0x01, "PC-AT 319 or 339, 8MHz", 0, "11/15/85"},
    {0xFC, 0x01, "Toshiba T5200/100", 0, "01/15&88"},
    {0xFC, 0x01, "Toshiba T1200/XE", 0, "12/26*89"},
    {0xFC, 0x01, "Toshiba T5200/200", 0, "07/24&90"},
    {0xFC, 0x01, "Tandy 3000", 0, "09/17/87"},
    {0xFC, 0x01, "Compaq Portable III", 0, "11/14/88"},
    {0xFC, 0x01, "AT clone", 0, "11/15/88"},
    {0xFC, 0x01, "Tandy 3000NL", 0x30, "11/14/88"},
    {0xFC, 0x01, "Compaq 286/386 or clone", 1},
    {0xFC, 0x02, "PC/XT-286", 0, "04/21/86"},
    {0xFC, 0x02, "Compaq Contura 486", 0, "08/05/93"},
    {0xFC, 0x02, "SoftWindows 1.0.1 (PowerMac)", 0, "08/11/88"},
    {0xFC, 0x02, "Compaq LTE Lite", 0},
    {0xFC, 0x04, "PS/2 Model 50 286-10", 0},
    {0xFC, 0x04, "PS/2 Model 50 286-10", 1},
    {0xFC, 0x04, "PS/2 Model 50Z 286-10", 2, "01/28/88"},
    {0xFC, 0x04, "PS/2 Model 50", 2},
    {0xFC, 0x04, "PS/2 Model 50Z 286-10", 3},
    {0xFC, 0x04, "PS/2 Model 50Z", 4},
    {0xFC, 0x04, "PS/2 50?", 5},
    {0xFC, 0x06, "7552-140 \"Gearbox\"", 0},
    {0xFC, 0x06, "7552-540 \"Gearbox\"", 1},
    {0xFC, 0x08, "PS/2 Model 25/286", 0},
    {0xFC, 0x08, "Epson, unknown model", 1},
    {0xFC, 0x09, "PS/2 Model 30 286-10", 0, "08/25/88"},
    {0xFC, 0x09, "PS/2 Model 25 286-10", 0},
    {0xFC, 0x09, "PS/2 Model 25 or 30", 2},
    {0xFC, 0x09, "PC/AT", 1},
    {0xFC, 0x0B, "PS/1 Typ 44", 0, "12/01/89"},
    {0xFC, 0x0B, "PS/1 Model 2011 286-10", 0, "02/16/90"},
    {0xFC, 0x0B, "PC/AT", 0},
    {0xFC, 0x81, "Phoenix 386 V1.10 10a", 0, "01/15/88"},
    {0xFC, 0x81, "\"OEM Rechner\"", 0},
};

// Several rows sit on both sides of a condition. For model FBh, submodel 00h, revision 1, the date
// 01/10/86 gives PC/XT (enhanced) and the next day only PC/XT. For model FCh, submodel 01h,
// revision 0, 11/14/88 gives Compaq Portable III and 11/15/88 gives AT clone, while revision 30h
// with 11/14/88 gives Tandy 3000NL. Where no alternative fits, the model byte answers: model 00h,
// submodel FBh, revision 2 ends as AT&T 6300/Olivetti M24.
TEST(IdentifyMachineTest, EveryAlternativeOfTheConditionalRows) {
  for (const RowCase& c : kConditionalRows) {
    // The int casts keep the byte values from being printed as characters. std::hex stays in force
    // for the rest of the message, so the revision is in hex too: 0x51 shows as 51.
    EXPECT_EQ(Identify(c), c.text) << std::hex << int(c.model) << "/" << int(c.submodel) << " rev "
                                   << int(c.revision) << " " << c.date;
  }
}

// The model byte picks the text, and for FFh the byte at F000:C000 counts as well: with an
// exclamation mark there the machine is a Tandy 1000, without it a PC. Different model bytes can
// share a text, as FEh and FBh do with PC/XT.
TEST(IdentifyMachineTest, WithoutTheConfigurationCallTheModelByteDecides) {
  struct Case {
    std::uint8_t model;
    const char* c000;  // the byte at F000:C000, or none
    const char* text;
  };
  const Case cases[] = {
      {0xFF, "!", "Tandy 1000"},
      {0xFF, nullptr, "PC"},
      {0xFE, nullptr, "PC/XT"},
      {0xFB, nullptr, "PC/XT"},
      {0xFD, nullptr, "PCjr"},
      {0xFC, nullptr, "PC/AT"},
      {0xFA, nullptr, "PS/2 Model 30"},
      {0xF9, nullptr, "PS/2 Convertible"},
      {0xF8, nullptr, "PS/2 Model 90/95?"},
      {0x9A, nullptr, "Compaq XT or Compaq Plus"},
      {0x2D, nullptr, "Compaq PC or Compaq Deskpro"},
      {0x30, nullptr, "Sperry PC"},
      {0xE9, nullptr, "Peacock XT"},
      {0x00, nullptr, "AT&T 6300/Olivetti M24"},
      // Without the table the ROM's own model and submodel bytes stand for the key.
      {0x12, nullptr, "unknown, ID: 0312"},
  };
  for (const Case& c : cases) {
    pc::MachineProfile profile = pc::DefaultProfile();
    profile.bios.model = c.model;
    // No row of the two lists above has submodel 03h, so none of them can supply a text here.
    // Model 12h has no text of its own either, and its two bytes appear as 0312, submodel first.
    profile.bios.submodel = 0x03;
    // The byte is placed only when the case asks for it; a null pointer leaves offset C000h as the
    // default profile has it.
    if (c.c000 != nullptr) profile.bios.texts.push_back({0xC000, c.c000});
    auto machine = testing::BootProfile(profile);
    ASSERT_TRUE(machine);
    EXPECT_EQ(IdentifyMachine(*machine), c.text) << std::hex << int(c.model);
  }
}

// The configuration table is present here. Key 0312 fails both steps: it has no row, and model 12h
// has no fallback text, so the key itself is printed. Model FCh with submodel 77h fails only the
// first step. The empty text inside the braces is not compared.
TEST(IdentifyMachineTest, AKeyWithoutARowFallsBackWithTheKeyInHex) {
  EXPECT_EQ(Identify({0x12, 0x03, ""}), "unknown, ID: 0312");
  // A key without a row on a known model byte takes the byte's text.
  EXPECT_EQ(Identify({0xFC, 0x77, ""}), "PC/AT");
}

// The caller's lines follow an open [bios] header, so they are read as BIOS keys until they start
// a section of their own. A profile that does not parse or boot yields an empty text after the
// failure is recorded.
std::string IdentifyText(const std::string& bios_keys) {
  auto machine = testing::BootText("[processor]\nmodel=80286\n[bios]\n" + bios_keys);
  return machine ? IdentifyMachine(*machine) : "";
}

// The Dell signature is four letters at F000:E076, matched without regard to case; the byte at
// F000:E845 then selects the model. 0Dh is a 316SX and 06h a 310, while the unlisted 04h and 1Ah
// are printed in hex without a leading zero. The HP calls answer with BX=4850h, the ASCII letters
// HP. Interrupt 16h must return with the carry clear, interrupt 15h counts even with it set, and
// when both answer, the interrupt 15h text wins.
TEST(IdentifyMachineTest, VendorSignatures) {
  struct Case {
    // Lines for the [bios] section. The doubled backslash leaves the escape for the profile parser
    // to decode, so the profile holds the four characters \x0D and not a raw carriage return.
    const char* bios;
    const char* text;
  };
  const Case cases[] = {
      {"text_e076=DELL\ntext_e845=\"\\x0D\"\n", "Dell 316SX /"},
      {"text_e076=dEll\ntext_e845=\"\\x06\"\n", "Dell 310 /"},
      {"text_e076=DELL\ntext_e845=\"\\x04\"\n", "Dell unknown; ID is4 /"},
      {"text_e076=DELL\ntext_e845=\"\\x1A\"\n", "Dell unknown; ID is1A /"},
      // A configuration row replaces the Dell text.
      {"text_e076=DELL\ntext_e845=\"\\x0D\"\nconfiguration_table=yes\nmodel=FCh\n"
       "submodel=04h\nrevision=4\n",
       "PS/2 Model 50Z"},
      {"int16_6f00=BX=4850h\n", "HP Vectra Series "},
      // The keyboard signature counts only with the carry clear.
      {"int16_6f00=BX=4850h CF=1\nmodel=FEh\n", "PC/XT"},
      {"int15_4dd4=BX=4850h CX=0101h CF=1\n", "HP 95LX"},
      {"int15_4dd4=BX=4850h CX=0102h\n", "HP 100LX/200LX"},
      {"int16_6f00=BX=4850h\nint15_4dd4=BX=4850h CX=0101h\n", "HP 95LX"},
  };
  // The comparison is exact, so the trailing blank of the HP Vectra text and the slash that ends
  // the Dell texts are part of the result.
  for (const Case& c : cases) EXPECT_EQ(IdentifyText(c.bios), c.text) << c.bios;
}

// Ties the shipped profiles to the texts tested above. pc-at gets the text listed for model FCh,
// submodel 01h, revision 0 dated 11/15/85, and et4000-486 the one listed for the same key dated
// 11/15/88. Since such rows depend on revision and date, an edit to those values in a profile can
// change the name expected here.
TEST(IdentifyMachineTest, ShippedMachines) {
  struct Case {
    const char* profile;
    const char* text;
  };
  const Case cases[] = {
      {"pcjr", "PCjr"},
      {"tandy-1000", "Tandy 1000"},
      {"tandy-1000sl", "Tandy 1000 SL"},
      {"att-6300", "AT&T 6300/Olivetti M24"},
      {"compaq-portable-3", "Compaq Portable III"},
      {"ps2-model-30", "PS/2 Model 30 (8MHz 8086)"},
      {"ps2-model-50", "PS/2 Model 50 286-10"},
      {"ps2-model-80", "PS/2 Model 80 386-16"},
      {"dell-310", "Dell 310 /"},
      {"hp-vectra", "HP Vectra Series "},
      {"compaq-deskpro-386", "Compaq 386/16"},
      {"ibm-5150", "PC"},
      {"xt-mda", "PC/XT"},
      {"pc-at", "PC-AT 319 or 339, 8MHz"},
      {"et4000-486", "AT clone"},
  };
  for (const Case& c : cases) {
    auto machine = testing::BootShipped(c.profile);
    // ASSERT leaves the whole test, so a profile that does not boot also keeps the ones after it
    // from being checked. It has to stay ahead of the dereference below.
    ASSERT_TRUE(machine) << c.profile;
    EXPECT_EQ(IdentifyMachine(*machine), c.text) << c.profile;
  }
}

}  // namespace
}  // namespace vx
