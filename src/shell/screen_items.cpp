/*
 * Carries out the benchmarking and database screens chosen from the menu. Each action checks what
 * its screen needs, namely enough systems, benchmark code or a complete name-ordered view, and
 * refuses with a box before opening anything. AddScreenItems enters the actions in the dispatch
 * table, wrapping those that read the view in WithByName, so the view exists by the time
 * ByNameComplete inspects it.
 */
#include "shell/screen_items.h"

#include "fingerprint/collection.h"
#include "screens/add_system.h"
#include "screens/browser.h"
#include "screens/compare.h"
#include "screens/realtime.h"
#include "shell/dialogs.h"
#include "shell/main_menu.h"

namespace vx::shell {

screens::MeasureLive LiveMeasurement(bench::Bench& bench, bool sound, std::uint16_t bios_crc16) {
  // The bench is captured by reference and must outlive the returned function; the sound flag and
  // checksum are copies. The tone sounds only while the timings are taken.
  return [&bench, sound, bios_crc16](database::SystemEntry& live) {
    if (sound) bench.Tone(kRealtimeToneHz);
    MeasureTimings(bench, live);
    if (sound) bench.Silence();
    live.Score = bench.QuickScore();
    live.BIOSCRC16 = bios_crc16;
  };
}

void RunRealtime(Session& session) {
  if (session.database.systems().Count() < 2) {
    RefuseItem(session, kNeedTwoEntriesText);
    return;
  }
  if (session.bench == nullptr) {
    RefuseItem(session, kNoBenchText);
    return;
  }
  screens::RealtimeScreen(
      session.toolkit, session.database, session.settings.search_distance,
      LiveMeasurement(*session.bench, session.settings.sound_enabled, session.startup.bios_crc16));
}

namespace {

// A view the heap could not hold whole would hide entries and fail their deletes.
bool ByNameComplete(Session& session) {
  const database::ByName* by_name = session.database.by_name();
  // A view of 180 entries over 200 systems is refused just like one that was not built at all.
  if (by_name != nullptr && by_name->Count() == session.database.systems().Count()) return true;
  MessageBox(session.toolkit, session.log, MessageKind::kError, kNoMemoryForByNameText);
  return false;
}

}  // namespace

void RunCompare(Session& session) {
  if (session.database.systems().Count() < 2) {
    RefuseItem(session, kNeedTwoEntriesText);
    return;
  }
  if (!ByNameComplete(session)) return;
  screens::CompareSystems(session.toolkit, *session.database.by_name());
}

void RunAddThisSystem(Session& session) {
  if (session.bench == nullptr) {
    RefuseItem(session, kNoBenchText);
    return;
  }
  // The bench is dereferenced here, hence the check above; the processor pointer is passed on even
  // when null.
  const CollectionSources sources{session.platform, *session.bench, session.startup.video_config,
                                  session.startup.bios_crc16, session.processor};
  CollectionOptions options;
  options.skip_cpu_detection = session.settings.skip_cpu_detection;
  options.skip_video_detection = session.settings.skip_video_detection;
  options.raw_mhz = session.settings.raw_mhz;
  screens::AddThisSystem(session.toolkit, session.database, sources, options);
}

void RunBrowseByName(Session& session) {
  // Must come before ByNameComplete: no view is built for an empty database, so the user would be
  // told of missing memory instead.
  if (session.database.systems().Count() == 0) {
    RefuseItem(session, kEmptyBrowseText);
    return;
  }
  if (!ByNameComplete(session)) return;
  screens::BrowseSystems(session.toolkit, session.database, *session.database.by_name());
}

void RunBrowseBySpeed(Session& session) {
  if (session.database.systems().Count() == 0) {
    RefuseItem(session, kEmptyBrowseText);
    return;
  }
  // The list shown is Systems itself, yet the name-ordered view must still be complete because
  // deleting from the browser relies on it.
  if (!ByNameComplete(session)) return;
  screens::BrowseSystems(session.toolkit, session.database, session.database.systems());
}

void AddScreenItems(DispatchTable& table) {
  // Entered without WithByName, like Add this system below, since neither action uses
  // ByNameComplete.
  table.Add(IdOf(MenuItemId::kRealtimeBenchmarking), RunRealtime);
  // The screens that may edit or delete need the name-ordered view around them.
  table.Add(IdOf(MenuItemId::kCompareSystems), WithByName(RunCompare));
  table.Add(IdOf(MenuItemId::kAddThisSystem), RunAddThisSystem);
  table.Add(IdOf(MenuItemId::kBrowseByName), WithByName(RunBrowseByName));
  table.Add(IdOf(MenuItemId::kBrowseBySpeed), WithByName(RunBrowseBySpeed));
}

}  // namespace vx::shell
