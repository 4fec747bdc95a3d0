#include "tools/fingerprint_report.h"

#include "base/numbers.h"
#include "fingerprint/adapter_name.h"
#include "fingerprint/bios_identity.h"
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
  return lines;
}

}  // namespace vx::tools
