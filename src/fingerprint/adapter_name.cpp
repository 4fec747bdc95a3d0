/*
 * Picks the adapter text by the detected class: VGA gets its chipset's name, CGA is narrowed down
 * by BIOS bytes, interrupts and I/O ports, and the others keep the text they came with. In the CGA
 * branch a display text found later replaces a PCjr or Tandy name.
 */
#include "fingerprint/adapter_name.h"

#include "fingerprint/svga_adapter.h"

namespace vx {
namespace {

constexpr std::uint16_t kBiosSegment = 0xF000;

Registers ConfigurationCall(Platform& platform) {
  Registers r;
  r.ax = 0xC000;
  platform.Interrupt(0x15, r);
  return r;
}

}  // namespace

std::string NameVideoAdapter(Platform& platform, const VideoConfig& config) {
  std::string text = config.primary_adapter_text;
  if (config.primary_class == "VGA")
    text = IdentifySvgaAdapter(platform).substr(0, kMaxVideoAdapter);
  if (config.primary_class == "CGA") {
    const std::uint8_t model = platform.Read8({kBiosSegment, 0xFFFE});
    int kind = 0;
    if (model == 0xFD) {
      kind = 1;
    } else if (model == 0xFF && platform.Read8({kBiosSegment, 0xC000}) == 0x21) {
      // Carry set means the call is unsupported and selects "Tandy 1000"; carry clear selects
      // "Tandy 1000 SL/TL".
      kind = ConfigurationCall(platform).carry ? 2 : 3;
    }
    if (kind == 1) text = "IBM PCjr";
    if (kind == 2) text = "Tandy 1000";
    if (kind == 3) text = "Tandy 1000 SL/TL";
    unsigned display = 0;
    const Registers table = ConfigurationCall(platform);
    if (!table.carry) {
      if (platform.Read16({table.es, std::uint16_t(table.bx + 2)}) == 0x01FC) {
        display = platform.In8(0x1BC6) >> 4;
      }
    } else {
      Registers clock;
      clock.ax = 0xFE00;
      platform.Interrupt(0x1A, clock);
      if (clock.cx != 0 || clock.dx != 0) {
        const unsigned s = platform.In8(0x3DA) >> 4;
        // A status byte of 20h gives s = 2 and display = 82h, the color monitor with " + DEB"; F0h
        // gives 3, the monochrome monitor without it.
        if ((s & 0x02) != 0) display = (s & 0x03) + ((s & 0x0C) == 0 ? 0x80 : 0);
      }
    }
    switch (display & 0x7F) {
      case 2:
        text = "AT&T/Olivetti (Color Monitor)";
        break;
      case 3:
        text = "AT&T/Olivetti (Monochrome Monitor)";
        break;
      case 4:
        text = "Compaq Portable III (Internal Plasma)";
        break;
      default:
        break;
    }
    if ((display & 0x80) != 0) text += " + DEB";
  }
  return text.substr(0, kMaxVideoAdapter);
}

}  // namespace vx
