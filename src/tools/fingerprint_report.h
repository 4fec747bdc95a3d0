// What the fingerprint finds on a booted machine, as the key=value lines the vxfingerprint
// tool prints: the keys a database entry gets from the machine.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vx::tools {

using ReportLine = std::pair<std::string, std::string>;

// Runs the start-up detections, then each fingerprint step; CP437 texts as the machine gives.
std::vector<ReportLine> FingerprintReport(Platform& platform);

}  // namespace vx::tools
