// The program-wide settings. The command line writes them once, before any mode runs; every
// other part only reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

inline constexpr std::size_t kMaxDatabaseFileName = 128;
inline constexpr std::uint8_t kDefaultSearchDistance = 2;

struct Settings {
  bool sound_enabled = true;                              // -q clears it
  bool skip_cpu_detection = false;                        // -s
  bool skip_video_detection = false;                      // -v
  bool raw_mhz = false;                                   // -r
  bool special_effects_disabled = false;                  // -k
  std::uint8_t search_distance = kDefaultSearchDistance;  // -d#
  std::string database_file_name = "database.ini";        // at most kMaxDatabaseFileName bytes
  std::int32_t start_free_memory = 0;  // total free heap right after the message log exists
  std::uint8_t processor_class = 0;    // 0 8086/8088/80186, 1 80286, 2 80386 or later

  // Stores the name cut to its limit.
  void SetDatabaseFileName(std::string_view name);
};

}  // namespace vx
