// The chipset of a VGA-class adapter, named by a fixed sequence of probes, one per family
// (register read-back tests, video ROM signatures, vendor BIOS calls); the first family that
// answers ends the search. Then the VESA mark and the video memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vx {

// The I/O base of an XGA found through the Micro Channel POS registers, or 0.
std::uint16_t FindXgaIoBase(Platform& platform);

std::string IdentifySvgaAdapter(Platform& platform);

}  // namespace vx
