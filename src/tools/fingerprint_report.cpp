#include "tools/fingerprint_report.h"

#include <cstdio>

#include "base/numbers.h"
#include "base/real_number.h"
#include "cpuid/identification.h"
#include "cpuid/platform_port.h"
#include "fingerprint/adapter_name.h"
#include "fingerprint/bios_identity.h"
#include "fingerprint/collection.h"
#include "fingerprint/machine_model.h"
#include "fingerprint/video_config.h"

namespace vx::tools {

std::vector<ReportLine> FingerprintReport(Platform& platform) {
  // In the program's start-up order: the video detection, then the BIOS CRC.
  const VideoConfig video = DetectVideoConfig(platform);
  const std::uint16_t crc = ComputeBiosCrc16(platform);
  std::vector<ReportLine> lines;
  lines.emplace_back("Name", IdentifyMachine(platform));
  lines.emplace_back("VideoSystem", FormatDecimal(VideoSystemIndex(video.primary_class)));
  lines.emplace_back("VideoAdapter", NameVideoAdapter(platform, video));
  lines.emplace_back("BIOSinfo", ReadBiosInfo(platform));
  lines.emplace_back("BIOSdate", FormatDecimal(ReadBiosDate(platform)));
  lines.emplace_back("BIOSCRC16", FormatHex(crc, 4));
  // The processor as Add this system records it (normalized clock), then what only the
  // library tells: the measured clock, the coprocessor and the class code they leave.
  cpuid::PlatformPort port(platform);
  if (port.loaded()) {
    cpuid::Identification processor(port);
    lines.emplace_back("CPU", processor.CPU_TYPE());
    lines.emplace_back("CPUspeed", FormatReal(NormalizedClock(processor.NCPU_SPEED())));
    char measured[32];
    std::snprintf(measured, sizeof measured, "%.3f", processor.FCPU_SPEED());
    lines.emplace_back("FCPU_SPEED", measured);
    lines.emplace_back("FPU", processor.FPU_TYPE());
    lines.emplace_back("ProcessorCode", FormatHex(processor.processor_code(), 2));
  }
  return lines;
}

}  // namespace vx::tools
