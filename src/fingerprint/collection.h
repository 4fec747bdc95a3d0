// The fingerprint of the running machine: the five timed tests, the Score, and what the
// machine is (processor and clock, BIOS text, date and CRC, video system and adapter, model),
// filled into a fresh database entry with one progress line per step.
#pragma once

#include <cstdint>
#include <optional>

#include "base/sinks.h"
#include "bench/engine.h"
#include "cpuid/identification.h"
#include "cpuid/platform_port.h"
#include "database/system_entry.h"
#include "fingerprint/video_config.h"
#include "platform/platform.h"

namespace vx {

inline constexpr std::size_t kMaxCollectedCpu = 64;
inline constexpr std::size_t kMaxCollectedName = 64;

// The switches that shape a collection (-s, -v, -r).
struct CollectionOptions {
  bool skip_cpu_detection = false;
  bool skip_video_detection = false;
  bool raw_mhz = false;
};

// The processor's identification, its routines loaded into the program once, when first
// needed, and kept for every later collection.
class ProcessorIdentity {
 public:
  explicit ProcessorIdentity(Platform& platform) : platform_(platform) {}
  ProcessorIdentity(const ProcessorIdentity&) = delete;
  ProcessorIdentity& operator=(const ProcessorIdentity&) = delete;

  // None when the machine refused the routines.
  cpuid::Identification* Get();

 private:
  Platform& platform_;
  std::optional<cpuid::PlatformPort> port_;
  std::optional<cpuid::Identification> identification_;
  bool tried_ = false;
};

// What the collection reads: the machine, its benchmark engine, what the start-up found and
// the processor's identification (none: the processor steps keep the fresh entry's values).
struct CollectionSources {
  Platform& platform;
  bench::Bench& bench;
  const VideoConfig& video;
  std::uint16_t bios_crc16 = 0;
  ProcessorIdentity* processor = nullptr;
};

// The five tests in the order the database keeps them, each time's low 16 bits stored.
void MeasureTimings(bench::Bench& bench, database::SystemEntry& entry);

// The clock stored for a normalized whole number of MHz: 5 is 4.77, 7 is 7.16.
double NormalizedClock(int mhz);

// Fills the entry step by step, writing each step's text to `progress`. Cannot fail; a step
// that is skipped leaves its fields as they were.
void CollectFingerprint(database::SystemEntry& entry, const CollectionSources& sources,
                        const CollectionOptions& options, ProgressSink& progress);

}  // namespace vx
