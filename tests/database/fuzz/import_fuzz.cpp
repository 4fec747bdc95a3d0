// Any bytes imported as a database: no crash, no hang, and whatever was loaded saves and loads
// again to the very same file. (An entry can hold a timing of 10000 or more when a valid line
// for it came first; such an entry is refused when the saved file is read back.)
#include <cstdint>
#include <cstdlib>

#include <algorithm>

#include "database/csv_export.h"
#include "database/database_file.h"
#include "memory_files_platform.h"

namespace {

class NullLog : public vx::LogSink {
 public:
  void Log(vx::LogLevel, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  NullLog log;
  // One platform for all runs: its megabyte of memory is costly to make each time.
  static vx::testing::MemoryFilesPlatform platform;
  platform.files.clear();
  // The first byte sets the heap: small heaps exercise the buffer halving and partial loads.
  platform.SetHeap(data[0] < 128 ? 20000u + data[0] * 300u : 400u * 1024u);
  const std::uint32_t start_free = platform.HeapTotalFree();
  platform.files["in.ini"].assign(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    vx::database::Database database(platform, log);
    vx::database::ImportDatabase(database, "in.ini");
    platform.SetHeap(platform.HeapTotalFree() + 400u * 1024u);
    if (!vx::database::SaveDatabase(database, database.systems(), "out.ini")) std::abort();
    // The export has one line per entry after its header, whatever the texts hold.
    if (!vx::database::ExportCsv(database, database.systems(), "out.csv")) std::abort();
    const std::string& csv = platform.files["out.csv"];
    if (std::count(csv.begin(), csv.end(), '\n') != database.systems().Count() + 1) std::abort();
    if (std::count(csv.begin(), csv.end(), '\r') != database.systems().Count() + 1) std::abort();

    vx::database::Database again(platform, log);
    vx::database::ImportDatabase(again, "out.ini");
    int plausible = 0;
    for (int i = 0; i < database.systems().Count(); ++i) {
      const auto& entry = database.systems().At(i);
      plausible += entry.usecMemTest < 10000 && entry.usecMemEA < 10000 &&
                   entry.usecOpcodes < 10000 && entry.usecVidMem < 10000 &&
                   entry.usec3DGames < 10000;
    }
    if (again.systems().Count() != plausible) std::abort();
    if (!vx::database::SaveDatabase(again, again.systems(), "again.ini")) std::abort();
    if (plausible == database.systems().Count() &&
        platform.files["again.ini"] != platform.files["out.ini"]) {
      std::abort();
    }
  }
  if (platform.HeapTotalFree() != start_free + 400u * 1024u) std::abort();  // nothing leaked
  return 0;
}
