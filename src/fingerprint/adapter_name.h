// The adapter text a new entry stores: a VGA's chipset, the PCjr, Tandy 1000 and AT&T 6300 /
// Olivetti M24 video and the Compaq Portable III's plasma display among CGA-class adapters,
// and the detected class or card for the others.
#pragma once

#include <cstddef>
#include <string>

#include "fingerprint/video_config.h"
#include "platform/platform.h"

namespace vx {

inline constexpr std::size_t kMaxVideoAdapter = 64;

std::string NameVideoAdapter(Platform& platform, const VideoConfig& config);

}  // namespace vx
