// The [machine], [memory], [dos] and [environment] sections.
#include <algorithm>

#include "pc/profile/profile_keys.h"
#include "pc/profile/profile_loader.h"

namespace vx::pc::loader {

Outcome ApplyMachine(const Entry& entry, State& state) {
  if (entry.name == "name") {
    std::string reason;
    auto text = ParseText(entry.value, reason);
    if (!text) return Fail(entry, reason);
    // The length is taken after quotes and escapes are resolved, so \x41 counts as one byte.
    if (text->empty() || text->size() > kMaxNameLength) {
      return Fail(entry, "the name must have 1 to " + FormatDecimal(kMaxNameLength) + " bytes");
    }
    state.profile.name = *text;
    return std::nullopt;
  }
  if (entry.name == "video_mode") {
    // Stops FinishVideo from choosing the boot mode itself. The range here is only the outer
    // limit; whether an adapter of the machine has the mode is decided there.
    state.mode_given = true;
    return SetNumber(entry, state.profile.boot_video_mode, 0, 0x13);
  }
  return Fail(entry, "unknown key in [machine]");
}

Outcome ApplyMemory(const Entry& entry, State& state) {
  auto& memory = state.profile.memory;
  if (entry.name == "conventional_kb") return SetNumber(entry, memory.conventional_kb, 128, 640);
  if (entry.name == "extended_kb") return SetNumber(entry, memory.extended_kb, 0, 64512);
  if (entry.name == "ram_wait_states") return SetNumber(entry, memory.ram_wait_states, 0, 15);
  if (entry.name == "rom_wait_states") return SetNumber(entry, memory.rom_wait_states, 0, 15);
  if (entry.name == "refresh") {
    const auto kind = ParseRefresh(entry.value);
    if (!kind) {
      return Fail(entry, "unknown refresh \"" + entry.value +
                             "\" (known: " + Choices(RefreshNames()) + ")");
    }
    memory.refresh = *kind;
    return std::nullopt;
  }
  if (entry.name == "refresh_per_mille") {
    return SetNumber(entry, memory.refresh_per_mille, 0, kRefreshPerMilleMax);
  }
  // The interval and the hold time are optional fields: emplace() creates the value and gives
  // SetNumber a place to write. A given 0 thus stays distinct from a key that was left out.
  if (entry.name == "refresh_interval_ns") {
    return SetNumber(entry, memory.refresh_interval_ns.emplace(), kRefreshIntervalMinNs,
                     kRefreshIntervalMaxNs);
  }
  if (entry.name == "refresh_hold_ns") {
    return SetNumber(entry, memory.refresh_hold_ns.emplace(), 0, kRefreshIntervalMaxNs);
  }
  return Fail(entry, "unknown key in [memory]");
}

// Checks the refresh keys against each other once the section is complete, since they may come in
// any order.
Outcome FinishMemory(State& state) {
  // A line of 0 means that the profile does not set the key, which is how a given hold time is
  // told from an absent one.
  const int hold_line = LineOf(state, "memory.refresh_hold_ns");
  if (hold_line != 0 && LineOf(state, "memory.refresh_per_mille") != 0) {
    return Failure{hold_line, "refresh_hold_ns",
                   "give the refresh's hold time or its share (refresh_per_mille), not both"};
  }
  // The message points at the hold time when the profile gives one, otherwise at the interval.
  if (auto problem = RefreshProblem(state.profile.memory)) {
    return Failure{hold_line != 0 ? hold_line : LineOf(state, "memory.refresh_interval_ns"),
                   hold_line != 0 ? "refresh_hold_ns" : "refresh_interval_ns", *problem};
  }
  return std::nullopt;
}

Outcome ApplyDos(const Entry& entry, State& state) {
  if (entry.name == "version") {
    const auto dot = entry.value.find('.');
    auto major = ParseUnsigned(entry.value.substr(0, dot), 9);
    std::optional<std::uint64_t> minor;
    // The minor version needs exactly two digits, so "3.30" gives 3 and 30, while "3.3" is refused
    // instead of being taken for 3.03 or 3.30. Without a dot the minor part stays empty and the
    // text is refused too.
    if (dot != std::string::npos && entry.value.size() - dot - 1 == 2) {
      minor = ParseUnsigned(entry.value.substr(dot + 1), 99);
    }
    if (!major || *major < 2 || !minor) {
      return Fail(entry, "\"" + entry.value + "\" is not a DOS version like 3.30");
    }
    state.profile.dos.version_major = std::uint8_t(*major);
    state.profile.dos.version_minor = std::uint8_t(*minor);
    return std::nullopt;
  }
  if (entry.name == "os") {  // the OS variable, as a Windows NT console sets it
    std::string reason;
    auto text = ParseText(entry.value, reason);
    if (!text) return Fail(entry, reason);
    // Held back until FinishDos, because the first [environment] key clears the variables and
    // would wipe out an OS entry added here.
    state.dos_os = *text;
    return std::nullopt;
  }
  return Fail(entry, "unknown key in [dos]");
}

Outcome ApplyEnvironment(const Entry& entry, State& state) {
  std::string reason;
  auto text = ParseText(entry.value, reason);
  if (!text) return Fail(entry, reason);
  auto& environment = state.profile.dos.environment;
  // The first variable given drops the inherited environment, so a profile replaces the whole list
  // rather than adding to it. Later variables are appended in order.
  if (!state.environment_given) environment.clear();
  state.environment_given = true;
  environment.emplace_back(entry.key, *text);
  std::size_t total = 1;
  for (const auto& [name, value] : environment) total += name.size() + value.size() + 2;
  if (total > 32 * 1024) return Fail(entry, "the environment grows beyond 32 KB");
  return std::nullopt;
}

// Must run after the [environment] entries. The os key of [dos] wins over an OS variable given
// there, and the new entry goes to the end of the list.
void FinishDos(State& state) {
  if (!state.dos_os) return;
  auto& environment = state.profile.dos.environment;
  std::erase_if(environment, [](const auto& variable) { return variable.first == "OS"; });
  environment.emplace_back("OS", *state.dos_os);
}

}  // namespace vx::pc::loader
