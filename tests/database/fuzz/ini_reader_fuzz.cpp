// Any bytes read as an INI file: the reader must end, and every record must keep its limits.
#include <cstdint>
#include <cstdlib>

#include "database/ini_file.h"
#include "memory_files_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One platform for all runs: its megabyte of memory is costly to make each time.
  static vx::testing::MemoryFilesPlatform platform;
  platform.files.clear();
  // The first byte picks the buffer's size, so that lines cross buffer loads everywhere.
  const std::uint16_t requested = size > 0 ? std::uint16_t(1 + data[0] % 64) : 1;
  platform.files["in.ini"].assign(reinterpret_cast<const char*>(data), size);
  auto file = vx::database::IniFile::Open(platform, "in.ini", vx::database::IniFile::Mode::kRead,
                                          requested);
  if (!file) std::abort();
  std::size_t records = 0;
  while (const vx::database::IniRecord* record = file->ReadNext()) {
    if (record->Section.size() > 32 || record->Key.size() > 32 || record->Value.size() > 255) {
      std::abort();
    }
    if (file->NewSectionSeen()) file->ClearNewSection();
    // Every record consumes at least one line end or the end of the file.
    if (++records > size + 1) std::abort();
  }
  return 0;
}
