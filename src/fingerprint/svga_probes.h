// The probes of IdentifySvgaAdapter, in their order, over one search's working state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vx::svga {

struct Search {
  explicit Search(Platform& p) : platform(p) {}
  Platform& platform;
  std::string text;
  std::uint16_t memory_kb = 0;  // 0: not determined
  bool found = false;
  bool paradise = false;  // a Paradise / Western Digital chip: its memory step follows
  bool trident = false;   // a Trident chip: the Everex probe runs
};

// The CRT controller's base (3D0h or 3B0h) from the misc output register.
std::uint16_t CrtcBase(Platform& platform);

void ProbeVideo7(Search& s);
void ProbeAhead(Search& s);
void ProbeGenoa(Search& s);
void ProbeChips(Search& s);
void ProbeTrident(Search& s);
void ProbeEverex(Search& s);
void ProbeTseng(Search& s);
void ProbeZymos(Search& s);
void ProbeOak(Search& s);
void ProbeAti(Search& s);
void ProbeParadise(Search& s);
void ProbeAvance(Search& s);
void ProbeCompaq(Search& s);
void ProbeMxic(Search& s);
void ProbeNcr(Search& s);
void ProbePrimus(Search& s);
void ProbeRealtek(Search& s);
void ProbeUmc(Search& s);
void ProbeWeitek(Search& s);
void ProbeYamaha(Search& s);
void ProbeS3(Search& s);
void ProbeHualon(Search& s);
void ProbeCirrusFirst(Search& s);
void ProbeCirrusSecond(Search& s);
void ProbeCirrusThird(Search& s);

}  // namespace vx::svga
