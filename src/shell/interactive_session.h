// What the interactive program hands to every menu item it dispatches: the machine, the
// toolkit, the message log, the database, the settings and what the start-up found.
#pragma once

#include <string_view>

#include "bench/engine.h"
#include "database/database.h"
#include "fingerprint/collection.h"
#include "platform/platform.h"
#include "shell/message_log.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "toolkit/toolkit.h"

namespace vx::shell {

struct Session {
  Platform& platform;
  toolkit::Toolkit& toolkit;
  MessageLog& log;
  database::Database& database;
  const Settings& settings;
  const StartupState& startup;
  bench::Bench* bench = nullptr;           // none when the machine refused the benchmark code
  ProcessorIdentity* processor = nullptr;  // none: Add this system leaves the processor out
};

// The refusal of a menu item: a warning box, which is logged as well.
void RefuseItem(Session& session, std::string_view text);

}  // namespace vx::shell
