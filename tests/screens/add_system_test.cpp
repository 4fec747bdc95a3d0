// The fingerprint collection and Add this system on virtual PCs built from the shipped
// profiles, with scripted keys for the editor.
#include "screens/add_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/numbers.h"
#include "fingerprint/adapter_name.h"
#include "fingerprint/bios_identity.h"
#include "fingerprint/machine_model.h"
#include "pc/machine.h"
#include "pc/profile/profile_loader.h"
#include "support/host_files_platform.h"
#include "toolkit/toolkit_fixture.h"

namespace vx::screens {
namespace {

// Stores each line as a string of its own, because the view passed in need not outlive the call.
class Lines : public ProgressSink {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// A machine from a shipped profile with the benchmark loaded, as the start-up leaves it.
struct OnMachine {
  // A constructor can't use the ASSERT macros, so a failed step is recorded and the rest is
  // skipped. The members after it then stay empty and ready() is false; a test has to check that
  // before it touches them.
  explicit OnMachine(const std::string& profile_name) {
    const std::vector<std::filesystem::path> folders = {std::filesystem::path(VX_SOURCE_DIR) /
                                                        "profiles"};
    const pc::ProfileResult loaded = pc::SelectProfile(profile_name, folders);
    EXPECT_TRUE(loaded.profile) << loaded.error.Message();
    if (!loaded.profile) return;
    pc::MachineOptions options;
    // A fixed time makes every run start alike; the duplicate test depends on two machines giving
    // equal fingerprints.
    options.power_on_time = pc::PowerOnTime{3600, 1990, 6, 1};
    machine = std::move(pc::Machine::Boot(*loaded.profile, options).machine);
    EXPECT_TRUE(machine);
    if (!machine) return;
    video = DetectVideoConfig(*machine);
    crc = ComputeBiosCrc16(*machine);
    bench = bench::Bench::Load(*machine);
    EXPECT_TRUE(bench);
    if (bench) bench->SetVideoPointerFromBiosMode();
    processor = std::make_unique<ProcessorIdentity>(*machine);
    toolkit = std::make_unique<toolkit::Toolkit>(*machine, keys);
    database = std::make_unique<database::Database>(*machine, log);
  }
  bool ready() const { return bench.has_value() && toolkit; }
  // Dereferences the machine and the benchmark without a check, so it may be called only once
  // ready() holds.
  CollectionSources sources() { return {*machine, *bench, video, crc, processor.get()}; }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // database and the toolkit go before the log, the keys and the machine they were built on.
  std::unique_ptr<pc::Machine> machine;
  VideoConfig video;
  std::uint16_t crc = 0;
  std::optional<bench::Bench> bench;
  std::unique_ptr<ProcessorIdentity> processor;
  toolkit::test::WatchedKeys keys;
  testing::RecordingLog log;
  std::unique_ptr<toolkit::Toolkit> toolkit;
  std::unique_ptr<database::Database> database;
};

// Only the whole numbers that stand for a fractional clock are replaced: 5 becomes 4.77 and 7
// becomes 7.16, while 8 and 100 pass through.
TEST(NormalizedClock, FiveAndSevenAreTheirStandardClocks) {
  EXPECT_EQ(NormalizedClock(5), 4.77);
  EXPECT_EQ(NormalizedClock(7), 7.16);
  EXPECT_EQ(NormalizedClock(8), 8.0);
  EXPECT_EQ(NormalizedClock(100), 100.0);
}

// Pins the exact progress lines and their order, then compares each field with what the matching
// detection function gives for the same machine.
TEST(CollectFingerprint, FillsTheEntryStepByStep) {
  OnMachine m("xt-mda");
  ASSERT_TRUE(m.ready());
  database::SystemEntry entry(nullptr);
  Lines progress;
  CollectFingerprint(entry, m.sources(), {}, progress);
  EXPECT_EQ(progress.lines,
            (std::vector<std::string>{
                "Getting microsecond timings...", "Getting VELOXMARK fingerprint...",
                "Detecting: ", "CPU... ", "CPU speed... ", "BIOS... ", "BIOS Date... ", "CRC...",
                "Video subsystem...", "Video adapter...", "Machine type...", "Done!"}));
  // Zero and 65535 are the ends of the 16-bit range, so a timing at either would mean that nothing
  // was measured or that the counter was full.
  for (const std::uint16_t timing : {entry.usecMemTest, entry.usecMemEA, entry.usecOpcodes,
                                     entry.usecVidMem, entry.usec3DGames}) {
    EXPECT_GT(timing, 0);
    EXPECT_LT(timing, 65535);
  }
  EXPECT_GT(entry.Score, 0);
  EXPECT_EQ(entry.BIOSinfo(), ReadBiosInfo(*m.machine));
  EXPECT_EQ(entry.BIOSdate, ReadBiosDate(*m.machine));
  EXPECT_EQ(entry.BIOSCRC16, m.crc);
  EXPECT_EQ(entry.VideoSystem, 1);
  EXPECT_EQ(entry.VideoAdapter(), NameVideoAdapter(*m.machine, m.video));
  EXPECT_EQ(entry.Name(), IdentifyMachine(*m.machine));
  // An empty text field in a new entry is a single space, so more than one character is needed to
  // show that the step filled it in. The processor name below is checked the same way.
  EXPECT_GT(entry.Name().size(), 1u);
  // Only the start of the identifier is fixed: "UID" and then the BIOS checksum in hexadecimal.
  EXPECT_EQ(entry.UID().rfind("UID" + FormatHex(m.crc), 0), 0u) << entry.UID();
  EXPECT_EQ(entry.Description(), " ");
  EXPECT_EQ(entry.Submitter(), " ");
  // The processor as its identification names it, at the profile's clock snapped to 4.77.
  EXPECT_EQ(entry.CPU(), m.processor->Get()->CPU_TYPE());
  EXPECT_GT(entry.CPU().size(), 1u);
  EXPECT_EQ(entry.CPUspeed, 4.77);
}

// With raw_mhz the clock is recorded as measured instead of being moved to a standard one. It may
// differ from the machine's own clock by half a percent, which at 8 MHz is 0.04 MHz.
TEST(CollectFingerprint, RawMhzRecordsTheMeasuredClock) {
  OnMachine m("pc-at");
  ASSERT_TRUE(m.ready());
  database::SystemEntry entry(nullptr);
  Lines progress;
  CollectionOptions options;
  options.raw_mhz = true;
  CollectFingerprint(entry, m.sources(), options, progress);
  const double profile_mhz = static_cast<double>(m.machine->processor_clock_hz()) / 1e6;
  EXPECT_NEAR(entry.CPUspeed, profile_mhz, profile_mhz * 0.005);
}

// A skipped step must leave its fields at the fresh entry's values, a single space or 0, and print
// no progress line. The benchmark score and the BIOS checksum are still collected.
TEST(CollectFingerprint, SkippedStepsKeepTheFreshEntrysValues) {
  OnMachine m("pc-at");
  ASSERT_TRUE(m.ready());
  database::SystemEntry entry(nullptr);
  Lines progress;
  CollectionOptions options;
  options.skip_cpu_detection = true;
  options.skip_video_detection = true;
  CollectFingerprint(entry, m.sources(), options, progress);
  EXPECT_EQ(entry.CPU(), " ");
  EXPECT_EQ(entry.CPUspeed, 0);
  EXPECT_EQ(entry.VideoSystem, 0);
  EXPECT_EQ(entry.VideoAdapter(), " ");
  EXPECT_GT(entry.Score, 0);
  EXPECT_EQ(entry.BIOSCRC16, m.crc);
  for (const char* skipped :
       {"CPU... ", "CPU speed... ", "Video subsystem...", "Video adapter..."}) {
    EXPECT_EQ(std::count(progress.lines.begin(), progress.lines.end(), skipped), 0) << skipped;
  }
}

const toolkit::Key kAltO = toolkit::AltKey('O').value();

// End moves the cursor behind the detected name, so the typed text is added to it instead of going
// in front, and Alt+O confirms the editor. ran_dry() being false shows that the editor asked for
// no key beyond those scripted.
TEST(AddThisSystem, AConfirmedEditKeepsTheNewEntry) {
  OnMachine m("pc-at");
  ASSERT_TRUE(m.ready());
  m.keys.Push(toolkit::kKeyEnd);
  m.keys.Type(" (mine)");
  m.keys.Push(kAltO);
  AddThisSystem(*m.toolkit, *m.database, m.sources(), {});
  EXPECT_FALSE(m.keys.ran_dry());
  ASSERT_EQ(m.database->systems().Count(), 1);
  EXPECT_EQ(m.database->systems().At(0).Name(), IdentifyMachine(*m.machine) + " (mine)");
  EXPECT_TRUE(m.database->DatabaseChanged());
  EXPECT_EQ(m.database->by_name(), nullptr);
}

// The new entry is in the database while it is edited, so a cancel has to take it out again and
// put the changed flag back. Both starting values are tried, because simply clearing the flag
// would pass with false and lose earlier unsaved changes with true. The other entry is there so
// that the new one isn't the last and can be deleted.
TEST(AddThisSystem, ACancelledEditLeavesTheDatabaseExactlyAsItWas) {
  for (const bool was_changed : {false, true}) {
    OnMachine m("pc-at");
    ASSERT_TRUE(m.ready());
    auto other = m.database->NewDefaultEntry();
    other->SetUID("UIDOTHER");
    other->Score = 1;
    ASSERT_TRUE(m.database->CommitEntry(other));
    m.database->SetDatabaseChanged(was_changed);
    m.keys.Push(toolkit::kKeyEsc);
    AddThisSystem(*m.toolkit, *m.database, m.sources(), {});
    EXPECT_FALSE(m.keys.ran_dry());
    ASSERT_EQ(m.database->systems().Count(), 1);
    EXPECT_EQ(m.database->systems().At(0).UID(), "UIDOTHER");
    EXPECT_EQ(m.database->DatabaseChanged(), was_changed);
    EXPECT_EQ(m.database->by_name(), nullptr);
  }
}

// Here the database starts empty, so the cancelled entry is the only one. Its deletion is refused
// because one system must remain, so the entry stays and the database counts as changed.
TEST(AddThisSystem, TheFirstEntryStaysAndCountsAsAChangeWhenItsEditIsCancelled) {
  OnMachine m("pc-at");
  ASSERT_TRUE(m.ready());
  m.keys.Push(toolkit::kKeyEsc);
  AddThisSystem(*m.toolkit, *m.database, m.sources(), {});
  EXPECT_EQ(m.database->systems().Count(), 1);
  EXPECT_TRUE(m.database->DatabaseChanged());
  EXPECT_TRUE(m.log.Contains(LogLevel::kError,
                             "Delete aborted (must have at least one system in the database)"));
}

TEST(AddThisSystem, ADuplicateIsRejectedWithAWarning) {
  // Two machines powered on alike give the same fingerprint.
  OnMachine first("pc-at");
  OnMachine second("pc-at");
  ASSERT_TRUE(first.ready() && second.ready());
  database::SystemEntry probe(nullptr);
  Lines ignored;
  CollectFingerprint(probe, first.sources(), {}, ignored);
  // CommitEntry works on an owned entry, so the fingerprint collected on the stack is copied to
  // the heap first.
  auto copy = std::make_unique<database::SystemEntry>(probe);
  ASSERT_TRUE(second.database->CommitEntry(copy));
  // Committing the copy may itself set the flag. It is cleared here so that a flag set afterwards
  // could only come from AddThisSystem.
  second.database->SetDatabaseChanged(false);
  // The single key answers the warning. The editor gets none, so ran_dry() would show it if the
  // duplicate were let through to be edited.
  second.keys.Push('O');
  AddThisSystem(*second.toolkit, *second.database, second.sources(), {});
  EXPECT_FALSE(second.keys.ran_dry());
  EXPECT_EQ(second.database->systems().Count(), 1);
  EXPECT_FALSE(second.database->DatabaseChanged());
  EXPECT_TRUE(second.log.Contains(LogLevel::kWarning, std::string(kCommitRejectedText)));
}

}  // namespace
}  // namespace vx::screens
