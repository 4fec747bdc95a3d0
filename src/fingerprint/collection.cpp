/*
 * Fills a database entry in a fixed order: timings, Score, processor, BIOS, video, then name and
 * UID. Results are written straight into the entry, so a skipped or unanswered detection leaves
 * the value that was there. ProcessorIdentity loads the processor routines on the first Get and
 * holds them between collections.
 */
#include "fingerprint/collection.h"

#include "base/text.h"
#include "fingerprint/adapter_name.h"
#include "fingerprint/bios_identity.h"
#include "fingerprint/machine_model.h"

namespace vx {

cpuid::Identification* ProcessorIdentity::Get() {
  if (!tried_) {
    // Set before the attempt, so a refusal is remembered and later calls return null without
    // trying again. port_ is filled first because identification_ is built on it.
    tried_ = true;
    port_.emplace(platform_);
    if (port_->loaded()) identification_.emplace(*port_);
  }
  return identification_ ? &*identification_ : nullptr;
}

void MeasureTimings(bench::Bench& bench, database::SystemEntry& entry) {
  entry.usecMemTest = static_cast<std::uint16_t>(bench.MemoryTest());
  entry.usecMemEA = static_cast<std::uint16_t>(bench.MemEATest());
  entry.usecOpcodes = static_cast<std::uint16_t>(bench.OpcodeTest());
  entry.usecVidMem = static_cast<std::uint16_t>(bench.VidramTest());
  entry.usec3DGames = static_cast<std::uint16_t>(bench.Game3DTest());
}

double NormalizedClock(int mhz) {
  if (mhz == 5) return 4.77;
  if (mhz == 7) return 7.16;
  return mhz;
}

void CollectFingerprint(database::SystemEntry& entry, const CollectionSources& sources,
                        const CollectionOptions& options, ProgressSink& progress) {
  Platform& platform = sources.platform;
  progress.WriteLine("Getting microsecond timings...");
  MeasureTimings(sources.bench, entry);
  progress.WriteLine("Getting VELOXMARK fingerprint...");
  entry.Score = sources.bench.FingerprintScore();
  progress.WriteLine("Detecting: ");
  if (!options.skip_cpu_detection) {
    // Null both without a source and after a refused load; the progress lines still appear, but
    // CPU and CPUspeed stay as they were.
    cpuid::Identification* processor = sources.processor ? sources.processor->Get() : nullptr;
    progress.WriteLine("CPU... ");
    if (processor) entry.SetCPU(CutTo(processor->CPU_TYPE(), kMaxCollectedCpu));
    progress.WriteLine("CPU speed... ");
    if (processor) {
      entry.CPUspeed =
          options.raw_mhz ? processor->FCPU_SPEED() : NormalizedClock(processor->NCPU_SPEED());
    }
  }
  progress.WriteLine("BIOS... ");
  entry.SetBIOSinfo(ReadBiosInfo(platform));
  progress.WriteLine("BIOS Date... ");
  entry.BIOSdate = ReadBiosDate(platform);
  progress.WriteLine("CRC...");
  // The CRC comes from the caller, and MakeSystemUid below puts the same value into the UID.
  entry.BIOSCRC16 = sources.bios_crc16;
  if (!options.skip_video_detection) {
    progress.WriteLine("Video subsystem...");
    if (const std::uint8_t index = VideoSystemIndex(sources.video.primary_class); index != 0) {
      entry.VideoSystem = index;
    }
    progress.WriteLine("Video adapter...");
    entry.SetVideoAdapter(NameVideoAdapter(platform, sources.video));
  }
  progress.WriteLine("Machine type...");
  entry.SetName(CutTo(IdentifyMachine(platform), kMaxCollectedName));
  entry.SetUID(MakeSystemUid(platform, sources.bios_crc16));
  progress.WriteLine("Done!");
}

}  // namespace vx
