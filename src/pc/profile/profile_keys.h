// The parts of the profile reader that read one section's keys and check them once the whole
// file is read: what a section has set so far, and the failures they report.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "pc/profile/profile.h"
#include "pc/profile/profile_names.h"
#include "pc/profile/profile_values.h"

namespace vx::pc::loader {

struct Entry {
  int line = 0;
  std::string section;  // lower case
  std::string key;      // as written
  std::string name;     // the key in lower case
  std::string value;    // trimmed
};

struct VideoState {
  VideoProfile video;
  bool adapter_given = false;
  bool display_given = false;
  bool memory_given = false;
  bool switches_given = false;
  bool texts_given = false;
  int section_line = 0;
  std::map<std::string, int> lines;  // key -> line, for the cross checks
};

struct State {
  MachineProfile profile = DefaultProfile();
  bool bios_texts_given = false;
  bool mode_given = false;
  bool coprocessor_given = false;
  bool environment_given = false;
  bool cpu_identification_from_model = false;  // [bios] cpu_identification=yes
  std::optional<std::string> dos_os;           // [dos] os, added to the environment at the end
  std::map<std::string, int> lines;            // "section.key" -> line
  std::vector<VideoState> video;               // [video] and [video2]
};

struct Failure {
  int line = 0;
  std::string key;
  std::string reason;
};

using Outcome = std::optional<Failure>;

inline Outcome Fail(const Entry& entry, std::string reason) {
  return Failure{entry.line, entry.key, std::move(reason)};
}

template <typename T>
Outcome SetNumber(const Entry& entry, T& field, std::uint64_t min, std::uint64_t max) {
  auto value = ParseUnsigned(entry.value, UINT32_MAX);
  if (!value || *value < min || *value > max) {
    return Fail(entry, "\"" + entry.value + "\" is not a number from " + FormatDecimal(min) +
                           " to " + FormatDecimal(std::int64_t(max)));
  }
  field = T(*value);
  return std::nullopt;
}

inline Outcome SetFlag(const Entry& entry, bool& field) {
  auto value = ParseBool(entry.value);
  if (!value) return Fail(entry, "\"" + entry.value + "\" is not yes or no");
  field = *value;
  return std::nullopt;
}

template <typename Enum>
std::string Choices(std::span<const NamedValue<Enum>> table) {
  std::string out;
  for (const auto& entry : table) out += (out.empty() ? "" : ", ") + std::string(entry.name);
  return out;
}

// The line of a "section.key" in the file, 0 when the key was not given.
int LineOf(const State& state, const std::string& qualified_key);

// One key of a section, as it is read.
Outcome ApplyMachine(const Entry& entry, State& state);
Outcome ApplyProcessor(const Entry& entry, State& state);
Outcome ApplyMemory(const Entry& entry, State& state);
Outcome ApplyBios(const Entry& entry, State& state);
Outcome ApplyVideo(const Entry& entry, VideoState& state);
Outcome ApplyDos(const Entry& entry, State& state);
Outcome ApplyEnvironment(const Entry& entry, State& state);

// The fingerprinting hardware's keys: none when the key is not one of them.
std::optional<Outcome> ApplyBiosFingerprintKey(const Entry& entry, State& state);
std::optional<Outcome> ApplyVideoFingerprintKey(const Entry& entry, VideoState& state);
Outcome FinishVideoFingerprint(VideoState& state);

// The checks across keys once the file is read, in this order.
Outcome FinishProcessor(State& state);
Outcome FinishMemory(State& state);  // the refresh settings together
Outcome FinishBios(State& state);
Outcome FinishVideo(State& state);  // the adapters and the boot video mode
void FinishDos(State& state);

}  // namespace vx::pc::loader
