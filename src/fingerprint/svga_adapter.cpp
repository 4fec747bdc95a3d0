/*
 * Builds the text that names the display adapter. IdentifySvgaAdapter opens with the XGA or VGA
 * result, then hands one Search to the probes, which append to its text and set its flags and
 * memory size. Table order decides the outcome, since a probe is skipped once found is set; the
 * Everex probe depends on the Trident flag instead. The VESA mark and memory size go on last, and
 * the video BIOS is asked for the size when the probes left it at 0.
 */
#include "fingerprint/svga_adapter.h"

#include "base/numbers.h"
#include "fingerprint/svga_probes.h"
#include "fingerprint/svga_registers.h"

namespace vx {

std::uint16_t FindXgaIoBase(Platform& platform) {
  Registers pos;
  pos.ax = 0xC400;
  // DX goes in as FFFFh, so a BIOS that leaves it untouched reads as having no POS registers.
  pos.dx = 0xFFFF;
  platform.Interrupt(0x15, pos);
  if (pos.carry || pos.dx == 0xFFFF) return 0;
  const std::uint16_t base = pos.dx;
  for (std::uint8_t slot = 0; slot <= 9; ++slot) {
    // Interrupts stay off until the slot is enabled again, so that no maskable handler runs while
    // a board is in setup.
    const bool enabled = platform.DisableInterrupts();
    if (slot == 0) {
      platform.Out8(0x94, 0xDF);  // the system board into setup
    } else {
      Registers setup;
      setup.ax = 0xC401;
      setup.bx = slot;
      platform.Interrupt(0x15, setup);
    }
    const std::uint16_t id = platform.In16(base);
    const std::uint8_t pos2 = platform.In8(std::uint16_t(base + 2));
    for (std::uint16_t port = 3; port <= 5; ++port) platform.In8(std::uint16_t(base + port));
    if (slot == 0) {
      platform.Out8(0x94, 0xFF);
    } else {
      Registers enable;
      enable.ax = 0xC402;
      enable.bx = slot;
      platform.Interrupt(0x15, enable);
    }
    platform.RestoreInterrupts(enabled);
    if (id < 0x8FD8 || id > 0x8FDB) continue;
    // Bits 1 to 3 of the POS byte choose one of eight register blocks 10h apart: 06h gives 30h, so
    // the base is 2130h.
    const std::uint16_t xga = std::uint16_t(((pos2 & 0x0E) << 3) + 0x2100);
    platform.Out8(std::uint16_t(xga + 0x0A), 0x52);
    const std::uint8_t answer = platform.In8(std::uint16_t(xga + 0x0B)) & 0x0F;
    if (answer != 0x00 && answer != 0x0F) return xga;
  }
  return 0;
}

std::string IdentifySvgaAdapter(Platform& platform) {
  svga::Search s(platform);
  if (const std::uint16_t xga = FindXgaIoBase(platform); xga != 0) {
    s.text = (platform.In8(xga) & 0x01) != 0 ? "XGA " : "VGA, XGA";
  } else {
    s.text = "VGA";
  }
  using Probe = void (*)(svga::Search&);
  static constexpr Probe kBeforeEverex[] = {svga::ProbeVideo7, svga::ProbeAhead, svga::ProbeGenoa,
                                            svga::ProbeChips, svga::ProbeTrident};
  static constexpr Probe kAfterEverex[] = {
      svga::ProbeTseng,       svga::ProbeZymos,        svga::ProbeOak,        svga::ProbeAti,
      svga::ProbeParadise,    svga::ProbeAvance,       svga::ProbeCompaq,     svga::ProbeMxic,
      svga::ProbeNcr,         svga::ProbePrimus,       svga::ProbeRealtek,    svga::ProbeUmc,
      svga::ProbeWeitek,      svga::ProbeYamaha,       svga::ProbeS3,         svga::ProbeHualon,
      svga::ProbeCirrusFirst, svga::ProbeCirrusSecond, svga::ProbeCirrusThird};
  for (Probe probe : kBeforeEverex) {
    if (!s.found) probe(s);
  }
  if (s.trident) svga::ProbeEverex(s);  // an Everex board carries a Trident chip
  for (Probe probe : kAfterEverex) {
    if (!s.found) probe(s);
  }
  if (!s.found) s.text += ", unknown Chipset";
  const svga::VesaInfo vesa = svga::QueryVesa(platform);
  if (vesa.present) s.text += ", VESA";
  if (s.memory_kb != 0) {
    s.text += ", " + FormatDecimal(s.memory_kb) + "kb Video Memory";
    if (vesa.present) {
      s.text += ", " + FormatDecimal(std::uint32_t(vesa.total_memory_blocks) * 64) +
                "kb Video Memory (VESA)";
    }
  } else {
    Registers ega;
    ega.ax = 0x1200;
    // BL goes in as 10h and comes back as 0 to 3, so 3 means 256 KB; an unchanged BL fails the
    // range test and adds nothing.
    ega.bx = 0x0010;
    platform.Interrupt(0x10, ega);
    if (ega.bl() <= 3) {
      s.text += ", " + FormatDecimal((ega.bl() + 1) * 64) + "kb Video Memory (BIOS)";
    }
  }
  return s.text;
}

}  // namespace vx
