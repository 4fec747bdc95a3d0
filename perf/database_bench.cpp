// A full database through import, save and CSV export on real files, and the same bytes read or
// written plainly, to show what the database code adds to the disk transfers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/numbers.h"
#include "database/csv_export.h"
#include "database/database_file.h"
#include "shell/message_log.h"
#include "support/host_files_platform.h"

namespace {

using vx::database::Database;

// Drops the messages, so the plain import is timed without logging. The variant with the message
// log shows the difference.
class NullLog : public vx::LogSink {
 public:
  void Log(vx::LogLevel, std::string_view) override {}
};

// 64 * 1,048,576 = 67,108,864, set on the platform before the database is filled.
constexpr std::uint32_t kRoomyHeap = 64u << 20;

// A database of the collection's limit with every field in use.
void Fill(Database& database) {
  for (int i = 0; i < vx::database::Systems::kMaxCount; ++i) {
    auto entry = database.NewDefaultEntry();
    // Adding the index gives each entry its own UID value: entry 10 gets 1EE4000A hexadecimal.
    entry->SetUID("UID" + vx::FormatHex(std::uint32_t(0x1EE40000 + i)));
    // The remainders vary the timings while keeping them within 16 bits; this one runs from 1000
    // to 5999.
    entry->usecMemTest = std::uint16_t(1000 + i % 5000);
    entry->usecMemEA = std::uint16_t(2000 + i % 3000);
    entry->usecOpcodes = std::uint16_t(3000 + i % 1000);
    entry->usecVidMem = std::uint16_t(400 + i % 700);
    entry->usec3DGames = std::uint16_t(500 + i % 900);
    entry->Score = i;
    entry->SetName("Generated machine number " + std::to_string(i));
    entry->SetCPU("Intel 80386DX");
    // Runs from 16 to 28 in half steps: a remainder of 24 gives 16 + 12 = 28. Both whole and
    // fractional speeds therefore get formatted and parsed.
    entry->CPUspeed = 16 + (i % 25) * 0.5;
    entry->VideoSystem = std::uint8_t(1 + i % 5);
    entry->SetVideoAdapter("Tseng Labs ET4000 (1024 KB)");
    entry->SetBIOSinfo("(C) Copyright 1985-1992 American Megatrends Inc.");
    // The remainder is at most 27, so the digits stay between 19920101 and 19920128 and always
    // form a real date.
    entry->BIOSdate = 19920101 + i % 28;
    // The product is cut to 16 bits, which scatters the values: 9 * 7919 = 71271 is stored as
    // 5735.
    entry->BIOSCRC16 = std::uint16_t(i * 7919);
    entry->SetDescription("A generated entry for measuring the database code");
    entry->SetSubmitter("bench");
    database.CommitEntry(entry);
  }
}

// The data shared by the benchmarks: one full database and the two files written from it. The
// database is constructed from the platform and the log, so both must stay declared above it. The
// constructor body runs once all members exist. It sets the heap before filling, then reads both
// files back, so that their sizes and contents serve the throughput figures and the plain writes.
struct Fixture {
  Fixture() {
    platform.SetHeap(kRoomyHeap);
    Fill(database);
    vx::database::SaveDatabase(database, database.systems(), "full.ini");
    vx::database::ExportCsv(database, database.systems(), "full.csv");
    ini_bytes = platform.GetFile("full.ini");
    csv_bytes = platform.GetFile("full.csv");
  }
  vx::testing::HostFilesPlatform platform;
  NullLog log;
  Database database{platform, log};
  std::string ini_bytes;
  std::string csv_bytes;
};

// Builds the fixture on the first call and returns the same one afterwards. Benchmarks call it
// before their timed loop, so the filling and the first exports are not measured.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_ImportDatabase(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) {
    // A new database for each iteration, so each import starts without the entries of the one
    // before.
    Database database(fixture.platform, fixture.log);
    vx::database::ImportDatabase(database, "full.ini");
    if (database.systems().Count() != vx::database::Systems::kMaxCount) {
      state.SkipWithError("import lost entries");
    }
  }
  // Iterations times file size gives bytes per second, directly comparable with the plain read of
  // the same file.
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(fixture.ini_bytes.size()));
}

// The same import logging to the program's message log (file and console) instead of nowhere.
void BM_ImportDatabaseWithMessageLog(benchmark::State& state) {
  Fixture& fixture = Shared();
  // Created once outside the loop, so setting up the log is not timed, only writing to it.
  vx::shell::MessageLog log(fixture.platform, {});
  for (auto _ : state) {
    Database database(fixture.platform, log);
    vx::database::ImportDatabase(database, "full.ini");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(fixture.ini_bytes.size()));
}

void BM_SaveDatabase(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) {
    // Written under another name than the fixture's file, so full.ini stays as the import and read
    // benchmarks expect it.
    if (!vx::database::SaveDatabase(fixture.database, fixture.database.systems(), "saved.ini")) {
      state.SkipWithError("save failed");
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(fixture.ini_bytes.size()));
}

void BM_ExportCsv(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) {
    if (!vx::database::ExportCsv(fixture.database, fixture.database.systems(), "saved.csv")) {
      state.SkipWithError("export failed");
    }
  }
  // The size comes from full.csv, which the fixture exported from this same database.
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(fixture.csv_bytes.size()));
}

// Reading the database file in the reader's 18432-byte pieces and nothing else.
void BM_ReadSameBytes(benchmark::State& state) {
  Fixture& fixture = Shared();
  std::vector<std::uint8_t> buffer(18432);
  for (auto _ : state) {
    const auto file = fixture.platform.OpenFile("full.ini", vx::OpenMode::kRead);
    std::size_t total = 0;
    // The loop ends on an empty result as well as on a count of zero, which marks the end of the
    // file.
    while (auto got = fixture.platform.ReadFile(*file, buffer)) {
      if (*got == 0) break;
      total += *got;
    }
    fixture.platform.CloseFile(*file);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(fixture.ini_bytes.size()));
}

// Writing the same bytes in the same pieces; with state.range(0) set, also replacing the
// target the way a save does (the new file is flushed to disk and renamed over the old one).
void WriteSameBytes(benchmark::State& state, const std::string& bytes) {
  Fixture& fixture = Shared();
  // The benchmarks are registered with Arg(0) and Arg(1), so each runs once without and once with
  // the replacement.
  const bool replace = state.range(0) != 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (auto _ : state) {
    const auto file = fixture.platform.OpenFile("plain.$$$", vx::OpenMode::kRewrite);
    for (std::size_t at = 0; at < bytes.size(); at += 18432) {
      // The last piece is whatever remains: 40000 bytes would go out as 18432, 18432 and 3136.
      const std::size_t piece = std::min<std::size_t>(18432, bytes.size() - at);
      fixture.platform.WriteFile(*file, std::span(data + at, piece));
    }
    fixture.platform.CloseFile(*file);
    // Comes after the close, so the complete file is what takes the target's place. The next
    // iteration opens the temporary name again with kRewrite.
    if (replace) fixture.platform.ReplaceFile("plain.$$$", "plain.out");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// Shared() is evaluated here as an argument, so even a first call builds the fixture before timing
// starts.
void BM_WriteSameBytesAsSave(benchmark::State& state) { WriteSameBytes(state, Shared().ini_bytes); }
void BM_WriteSameBytesAsCsv(benchmark::State& state) { WriteSameBytes(state, Shared().csv_bytes); }

BENCHMARK(BM_ImportDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDatabaseWithMessageLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytesAsSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytesAsCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
