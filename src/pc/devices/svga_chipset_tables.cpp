// One table per SVGA chipset family: each register with its reset value, the bits that store,
// the gate that locks it and how it answers. Reset values are those of the reference board of
// each family (memory bits as its BIOS leaves them); profiles may replace them.
#include "pc/devices/svga_chipset.h"

namespace vx::pc {
namespace {

constexpr RegisterAddress Sr(std::uint8_t index) { return {RegisterSpace::kSequencer, 0, index}; }
constexpr RegisterAddress Gr(std::uint8_t index) { return {RegisterSpace::kGraphics, 0, index}; }
constexpr RegisterAddress Cr(std::uint8_t index) { return {RegisterSpace::kCrtc, 0, index}; }
constexpr RegisterAddress Port(std::uint16_t port) { return {RegisterSpace::kPort, port, 0}; }
constexpr RegisterAddress Indexed(std::uint16_t port, std::uint8_t index) {
  return {RegisterSpace::kIndexedPort, port, index};
}

constexpr ChipRegister Reg(RegisterAddress address, std::uint8_t reset, std::uint8_t writable,
                           std::int8_t gate = kAlwaysOpen, bool absent_when_shut = false) {
  ChipRegister r;
  r.address = address;
  r.reset = reset;
  r.writable = writable;
  r.gate = gate;
  r.absent_when_shut = absent_when_shut;
  return r;
}
// Read-only identification.
constexpr ChipRegister Id(RegisterAddress address, std::uint8_t value,
                          std::int8_t gate = kAlwaysOpen) {
  return Reg(address, value, 0x00, gate);
}
constexpr ChipRegister WriteOnly(RegisterAddress address) {
  ChipRegister r = Reg(address, 0x00, 0xFF);
  r.other_reads = 0xFF;
  return r;
}
constexpr ChipRegister Coded(ChipRegister r, ReadBack first, std::optional<ReadBack> second,
                             std::optional<std::uint8_t> other_reads) {
  r.codes = {first, second};
  r.other_reads = other_reads;
  return r;
}

constexpr GateCondition When(RegisterAddress address, std::uint8_t mask, std::uint8_t value) {
  return {address, mask, value, -1};
}
constexpr GateCondition Flag(std::int8_t flag, bool set) {
  return {{}, 0, std::uint8_t(set ? 1 : 0), flag};
}

// ---- Video 7: CR 1Fh answers CR 0Ch XOR EAh; SR 8Eh/8Fh identify the chip.
constexpr ChipRegister kVideo7[] = {
    [] {
      ChipRegister r = Id(Cr(0x1F), 0x00);
      r.mirror = Cr(0x0C);
      r.mirror_xor = 0xEA;
      return r;
    }(),
    Reg(Sr(0x06), 0xEA, 0xFF),  // extensions enable (EAh on, AEh off)
    Id(Sr(0x8E), 0x70),         // HT208
    Id(Sr(0x8F), 0x70),
};

// ---- Ahead B: GR 0Fh = 20h opens the extended registers.
constexpr Gate kAheadGates[] = {{When(Gr(0x0F), 0xFF, 0x20), {}}};
constexpr ChipRegister kAhead[] = {
    Reg(Gr(0x0F), 0x00, 0xFF),
    Reg(Gr(0x0C), 0x01, 0xFB, 0),  // bits 0-3 of the reset value: the chip's version
    Id(Gr(0x1F), 0x03),            // memory: 1 MB
};

// ---- Chips and Technologies 82c45x: port 104h shows A5h while 46E8h holds the setup bit.
constexpr Gate kChipsGates[] = {{When(Port(0x46E8), 0x10, 0x10), {}}};
constexpr ChipRegister kChips[] = {
    WriteOnly(Port(0x46E8)),
    Reg(Port(0x0104), 0xA5, 0x00, 0, true),
};

// ---- Trident: reading SR 0Bh (the version) selects the new register set, writing it the old
// one; the new set's SR 0Eh inverts bit 1 of what is written.
constexpr Gate kTridentGates[] = {{Flag(0, true), {}}, {Flag(0, false), {}}};
constexpr ChipRegister Trident(std::uint8_t version) {
  ChipRegister r = Id(Sr(0x0B), version);
  r.mode_flag = 0;
  return r;
}
constexpr ChipRegister kTrident8900c[] = {
    Trident(0x04),
    [] {
      ChipRegister r = Reg(Sr(0x0E), 0x02, 0x0F, 0);
      r.write_xor = 0x02;
      return r;
    }(),
    Reg(Sr(0x0E), 0x00, 0xFF, 1),
    Reg(Sr(0x0D), 0x00, 0xFF),
    Reg(Cr(0x1F), 0x03, 0xFF),  // memory: 1 MB
};
constexpr ChipRegister kTrident8800br[] = {
    Trident(0x01),
    Reg(Sr(0x0E), 0x00, 0xFF),
    Reg(Sr(0x0D), 0x00, 0xFF),
};

// ---- Tseng: the segment select at 3CDh; the ET4000's extended CRT registers from 34h on
// need the key (03h to 3BFh, then A0h to 3D8h).
constexpr Gate kTsengGates[] = {{When(Port(0x3BF), 0xFF, 0x03), When(Port(0x3D8), 0xFF, 0xA0)}};
constexpr ChipRegister kEt3000[] = {
    Reg(Port(0x3CD), 0x00, 0xFF),
    Reg(Cr(0x24), 0x00, 0xFF),
    Reg(Cr(0x25), 0x00, 0xFF),
};
constexpr ChipRegister kEt4000[] = {
    Reg(Port(0x3CD), 0x00, 0xFF),
    WriteOnly(Port(0x3BF)),
    WriteOnly(Port(0x3D8)),
    Reg(Cr(0x33), 0x00, 0x0F),
    Reg(Cr(0x34), 0x00, 0xFF, 0, true),
    Reg(Cr(0x35), 0x00, 0xFF, 0, true),
    Reg(Cr(0x36), 0x13, 0xFF, 0, true),  // bit 7 clear: DRAM
    Reg(Cr(0x37), 0x0B, 0xFF, 0, true),  // 32-bit bus, 1 MB
};
constexpr ChipRegister kEt4000W32p[] = {
    Reg(Port(0x3CD), 0x00, 0xFF),
    Reg(Port(0x3CB), 0x00, 0x33),
    WriteOnly(Port(0x3BF)),
    WriteOnly(Port(0x3D8)),
    Reg(Cr(0x33), 0x00, 0x0F),
    Reg(Cr(0x36), 0x93, 0xFF, 0, true),
    Reg(Cr(0x37), 0x0F, 0xFF, 0, true),
    Id(Indexed(0x217A, 0xEC), 0x20),  // W32p
};

// ---- ZyMOS: SR 0Bh reads 2 in its low bits.
constexpr ChipRegister kZymos[] = {Id(Sr(0x0B), 0x02)};

// ---- OAK: extended registers at 3DEh/3DFh; the index port shows the chip in its top bits.
constexpr ChipRegister kOak067[] = {
    Id(Port(0x3DE), 0x40),                  // OTI-067
    Reg(Indexed(0x3DE, 0x0D), 0x80, 0xFF),  // memory: 512 KB
    Reg(Indexed(0x3DE, 0x0E), 0x00, 0xFF),
};
constexpr ChipRegister kOak087[] = {
    Id(Port(0x3DE), 0x00),
    Reg(Indexed(0x3DE, 0x00), 0x00, 0xFD),  // bit 1 clear: OTI-087
    Reg(Indexed(0x3DE, 0x02), 0x04, 0xF9),  // memory: 1 MB
    Reg(Indexed(0x3DE, 0x0D), 0x00, 0xFF),
    Reg(Indexed(0x3DE, 0x23), 0x00, 0x1F),
};

// ---- ATI 28800: extended registers at 1CEh/1CFh (the probe reads the ROM only).
constexpr ChipRegister kAti28800[] = {
    Reg(Indexed(0x1CE, 0xB0), 0x08, 0xFF),
    Reg(Indexed(0x1CE, 0xB2), 0x00, 0xFF),
    Reg(Indexed(0x1CE, 0xBE), 0x00, 0xFF),
};

// ---- Paradise / Western Digital: GR 0Fh (PR5) = x5h opens GR 09h-0Eh; CR 29h = 85h opens
// CR 2Ah-3Fh; SR 06h = 48h opens the sequencer's extensions (WD90C10 and later).
constexpr Gate kParadiseGates[] = {
    {When(Gr(0x0F), 0x07, 0x05), {}},
    {When(Cr(0x29), 0x8F, 0x85), {}},
    {When(Sr(0x06), 0xFF, 0x48), {}},
};
constexpr ChipRegister kPvga1a[] = {
    Reg(Gr(0x0F), 0x00, 0x7F),    Reg(Gr(0x09), 0x00, 0x7F, 0), Reg(Gr(0x0A), 0x00, 0x7F, 0),
    Reg(Gr(0x0B), 0x46, 0xFF, 0), Reg(Gr(0x0C), 0x00, 0xFF, 0), Reg(Gr(0x0D), 0x00, 0xFF, 0),
    Reg(Gr(0x0E), 0x00, 0xFF, 0),
};
constexpr ChipRegister kWd90c30[] = {
    Reg(Gr(0x0F), 0x00, 0x7F),    Reg(Gr(0x09), 0x00, 0x7F, 0), Reg(Gr(0x0A), 0x00, 0x7F, 0),
    Reg(Gr(0x0B), 0x86, 0xFF, 0),  // 512 KB, 16-bit memory and ROM
    Reg(Gr(0x0C), 0x00, 0xFF, 0), Reg(Gr(0x0D), 0x00, 0xFF, 0), Reg(Gr(0x0E), 0x00, 0xFF, 0),
    Reg(Cr(0x29), 0x00, 0xFF),    Reg(Cr(0x2A), 0x00, 0xFF, 1), Reg(Cr(0x2B), 0x00, 0xFF, 1),
    Reg(Cr(0x2C), 0x00, 0xFF, 1), Reg(Cr(0x2D), 0x00, 0xFF, 1), Reg(Cr(0x2E), 0x00, 0xFF, 1),
    Reg(Cr(0x2F), 0x00, 0xFF, 1), Reg(Cr(0x30), 0x00, 0xFF, 1), Reg(Cr(0x31), 0x00, 0xFF, 1),
    Reg(Cr(0x32), 0x00, 0xFF, 1), Reg(Cr(0x34), 0x00, 0xFF, 1), Id(Cr(0x36), '3', 1),
    Id(Cr(0x37), '0', 1),         Reg(Sr(0x06), 0x00, 0xFF),    Reg(Sr(0x07), 0x00, 0xFF, 2),
    Reg(Sr(0x10), 0x00, 0xFF, 2), Reg(Sr(0x11), 0x00, 0xFF, 2), Reg(Sr(0x12), 0x00, 0xFF, 2),
    Reg(Sr(0x13), 0x00, 0xFF, 2), Reg(Sr(0x14), 0x00, 0x0F, 2),
};

// ---- Avance Logic AL2101: CR 1Ah bit 4 opens CR 19h.
constexpr Gate kAvanceGates[] = {{When(Cr(0x1A), 0x10, 0x10), {}}};
constexpr ChipRegister kAvance2101[] = {
    Reg(Cr(0x1A), 0x00, 0xFF), Reg(Cr(0x19), 0x00, 0xFF, 0), Id(Cr(0x1E), 0x01),  // memory: 1 MB
};

// ---- Compaq: GR 0Fh = 05h (or 0Fh) opens GR 45h; GR 0Ch identifies the controller.
constexpr Gate kCompaqGates[] = {{When(Gr(0x0F), 0x05, 0x05), {}}};
constexpr ChipRegister kQvision[] = {
    Reg(Gr(0x0F), 0x00, 0xFF), Reg(Gr(0x45), 0x00, 0xFF, 0), Id(Gr(0x0C), 0x30),  // QVision 1024
    Id(Gr(0x54), 0x04),                                                           // memory: 1 MB
    Id(Gr(0x56), 0x00),
};

// ---- MXIC: SR A7h = 87h opens SR C5h.
constexpr Gate kMxicGates[] = {{When(Sr(0xA7), 0xFF, 0x87), {}}};
constexpr ChipRegister kMxic86010[] = {
    Reg(Sr(0xA7), 0x00, 0xFF),
    Reg(Sr(0xC5), 0x00, 0xFF, 0),
    Id(Sr(0x26), 0x00),
};

// ---- NCR: SR 05h bit 0 opens SR 10h.
constexpr Gate kNcrGates[] = {{When(Sr(0x05), 0x05, 0x01), {}}};
constexpr ChipRegister kNcr77c22e[] = {
    Reg(Sr(0x05), 0x00, 0x05), Reg(Sr(0x10), 0x00, 0xFF, 0), Id(Sr(0x08), 0x20),  // 77C22E
};

// ---- Primus 2000.
constexpr ChipRegister kPrimus2000[] = {
    Reg(Gr(0x3D), 0x00, 0x3F),
    Reg(Port(0x3D6), 0x00, 0x1F),
    Reg(Port(0x3D7), 0x00, 0x1F),
};

// ---- Realtek: the CRT controller repeats at 3D0h; CR 1Ah shows the chip in its top bits.
constexpr ChipRegister kRealtek3106[] = {
    Reg(Cr(0x1F), 0x00, 0x3F),
    Id(Cr(0x1A), 0x80),  // RT3106
    Reg(Port(0x3D6), 0x00, 0x0F),
    Reg(Port(0x3D7), 0x00, 0x0F),
};

// ---- UMC 85c408: ACh at 3BFh opens the sequencer's extensions, 03h closes them.
constexpr Gate kUmcGates[] = {{When(Port(0x3BF), 0xFF, 0xAC), {}}};
constexpr ChipRegister kUmc85c408[] = {
    Reg(Port(0x3BF), 0x03, 0xFF), Reg(Sr(0x06), 0x00, 0xFF, 0), Id(Sr(0x07), 0x80),  // memory: 1 MB
};

// ---- Weitek: clearing bit 5 of SR 11h opens SR 12h and the port 3CDh.
constexpr Gate kWeitekGates[] = {{When(Sr(0x11), 0x20, 0x00), {}}};
constexpr ChipRegister kWeitek[] = {
    Reg(Sr(0x11), 0x20, 0xFF),
    Reg(Sr(0x12), 0x00, 0xFF, 0),
    Reg(Port(0x3CD), 0x00, 0xFF, 0, true),
};

// ---- Yamaha 6388.
constexpr ChipRegister kYamaha6388[] = {Reg(Cr(0x7C), 0x00, 0x7C)};

// ---- S3: CR 38h = 48h opens CR 35h; CR 30h is the chip's ID.
constexpr Gate kS3Gates[] = {{When(Cr(0x38), 0xFF, 0x48), {}}};
constexpr ChipRegister kS3928[] = {
    Reg(Cr(0x38), 0x00, 0xFF), Reg(Cr(0x35), 0x00, 0x0F, 0), Id(Cr(0x30), 0x95),  // 86c928 E
    Id(Cr(0x36), 0xC2),                                                           // memory: 1 MB
};

// ---- Hualon HM86304.
constexpr ChipRegister kHualon86304[] = {
    Reg(Sr(0xE7), 0x10, 0xFF),  // bit 4: 512 KB
    Reg(Sr(0xEE), 0x00, 0xFF),
};

// ---- Cirrus CL-GD54xx: SR 06h = 12h opens the extensions and reads back 12h, any other
// value closes them and reads 0Fh.
constexpr Gate kCirrusGates[] = {{When(Sr(0x06), 0xFF, 0x12), {}}};
constexpr ChipRegister kCirrus5428[] = {
    Coded(Reg(Sr(0x06), 0x00, 0xFF), {0x12, 0x12}, std::nullopt, 0x0F),
    Reg(Sr(0x1E), 0x00, 0x3F, 0),
    Reg(Gr(0x09), 0x00, 0xFF, 0),
    Reg(Gr(0x0B), 0x00, 0xFF, 0),
    Id(Cr(0x27), 0x9A),  // CL-GD5428
};

// ---- Cirrus CL-GD64xx: GR 0Ah = ECh opens (reads 1), CEh closes (reads 0).
constexpr ChipRegister kCirrus6440[] = {
    Coded(Reg(Gr(0x0A), 0x00, 0xFF), {0xEC, 0x01}, ReadBack{0xCE, 0x00}, std::nullopt),
    Id(Gr(0xAA), 0x40),  // CL-GD6440
    Id(Gr(0xBB), 0xC0),  // memory: 1 MB
};

// ---- Cirrus CL-GD510/520: SR 06h reads 0 after the ID with its nibbles swapped, 1 after the
// ID itself; CR 1Fh is the ID.
constexpr ChipRegister kCirrus510[] = {
    Id(Cr(0x1F), 0xEC),
    Coded(Reg(Sr(0x06), 0x00, 0xFF), {0xCE, 0x00}, ReadBack{0xEC, 0x01}, std::nullopt),
};

constexpr ChipsetFamily kFamilies[] = {
    {"video7", "Video 7 VRAM (HT208)", kVideo7, {}, false},
    {"ahead-b", "Ahead V5000B", kAhead, kAheadGates, false},
    {"genoa-6400", "Genoa 6400 (identified by its ROM)", {}, {}, false},
    {"chips-82c452", "Chips and Technologies 82c452", kChips, kChipsGates, false},
    {"trident-8900c", "Trident TVGA 8900C", kTrident8900c, kTridentGates, false},
    {"trident-8800br", "Trident TVGA 8800BR", kTrident8800br, kTridentGates, false},
    {"et3000", "Tseng Labs ET3000", kEt3000, {}, false},
    {"et4000", "Tseng Labs ET4000", kEt4000, kTsengGates, false},
    {"et4000-w32p", "Tseng Labs ET4000/W32p", kEt4000W32p, kTsengGates, false},
    {"zymos", "ZyMOS POACH", kZymos, {}, false},
    {"oak-067", "OAK OTI-067", kOak067, {}, false},
    {"oak-087", "OAK OTI-087", kOak087, {}, false},
    {"ati-28800", "ATI 28800 (identified by its ROM)", kAti28800, {}, false},
    {"paradise-pvga1a", "Paradise PVGA1A", kPvga1a, kParadiseGates, false},
    {"wd90c30", "Western Digital WD90C30", kWd90c30, kParadiseGates, true},
    {"avance-2101", "Avance Logic AL2101", kAvance2101, kAvanceGates, false},
    {"compaq-qvision", "Compaq QVision 1024", kQvision, kCompaqGates, false},
    {"mxic-86010", "MXIC MX86010", kMxic86010, kMxicGates, false},
    {"ncr-77c22e", "NCR 77C22E", kNcr77c22e, kNcrGates, false},
    {"primus-2000", "Primus P2000", kPrimus2000, {}, false},
    {"realtek-3106", "Realtek RTG3106", kRealtek3106, {}, true},
    {"umc-85c408", "UMC 85c408", kUmc85c408, kUmcGates, false},
    {"weitek-5186", "Weitek 5186", kWeitek, kWeitekGates, false},
    {"yamaha-6388", "Yamaha 6388", kYamaha6388, {}, false},
    {"s3-928", "S3 86c928", kS3928, kS3Gates, false},
    {"hualon-86304", "Hualon HM86304", kHualon86304, {}, false},
    {"cirrus-5428", "Cirrus Logic CL-GD5428", kCirrus5428, kCirrusGates, false},
    {"cirrus-6440", "Cirrus Logic CL-GD6440", kCirrus6440, {}, false},
    {"cirrus-510", "Cirrus Logic CL-GD510", kCirrus510, {}, false},
};

}  // namespace

std::span<const ChipsetFamily> ChipsetFamilies() { return kFamilies; }

}  // namespace vx::pc
