// Runs DOS commands in DOSBox without a screen or sound: a generated configuration mounts a
// folder as drive C:, the commands run from its autoexec, and DOSBox exits after them. The
// configuration and DOSBox's own files stay in that folder; a run past its limit is killed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace vx::testing {

// The dosbox program on PATH, if there is one.
inline std::optional<std::string> FindDosbox() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / "dosbox";
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

struct DosboxRun {
  std::string core = "normal";
  std::string cycles = "fixed 3000";  // as the [cpu] section takes it: "fixed N" or "max"
  std::vector<std::string> commands;  // run on drive C:, in order
  std::chrono::seconds limit{120};
};

inline ProgramResult RunDosbox(const std::string& dosbox, const std::string& folder,
                               const DosboxRun& run) {
  const std::filesystem::path config = std::filesystem::path(folder) / "dosbox.conf";
  {
    std::ofstream out(config);
    out << "[sdl]\noutput=surface\n[render]\nframeskip=10\n[cpu]\ncore=" << run.core
        << "\ncycles=" << run.cycles << "\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
        << "tandy=off\ndisney=false\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
        << "[autoexec]\nmount c \"" << folder << "\"\nc:\n";
    for (const std::string& command : run.commands) out << command << "\n";
    out << "exit\n";
  }
  ProgramRun program;
  program.arguments = {"-conf", config.string(), "-exit"};
  program.environment = {
      {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", folder}};
  program.limit = run.limit;
  return RunProgram(dosbox, program, folder);
}

}  // namespace vx::testing
