/*
 * Finds a machine profile, reads it and turns its text into a MachineProfile, or into an error
 * with file, line and key. SelectProfile starts the chain: with no selection it returns the
 * default profile, otherwise LocateProfile turns the name into a path, LoadProfileFile reads the
 * bytes and ParseProfile interprets them. ParseProfile hands each key to its section's Apply
 * function, which fills one shared State, and runs the Finish checks only after the last line,
 * since these compare keys from different places. The first failure ends the work, and no partly
 * filled profile is returned.
 */
#include "pc/profile/profile_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "base/numbers.h"
#include "base/text.h"
#include "pc/profile/profile_keys.h"

namespace vx::pc {

std::string ProfileError::Message() const {
  if (file.empty()) return reason;
  std::string message = file;
  if (line > 0) message += ", line " + FormatDecimal(line);
  if (!key.empty()) message += ", key " + key;
  return message + ": " + reason;
}

namespace loader {

int LineOf(const State& state, const std::string& qualified_key) {
  auto found = state.lines.find(qualified_key);
  return found == state.lines.end() ? 0 : found->second;
}

}  // namespace loader

using namespace loader;

namespace {

// FinishBios may take its CPU identification from processor.model, so the processor is finished
// first. FinishDos cannot report a failure, and a failure in an earlier step skips the steps after
// it.
Outcome Finish(State& state) {
  if (auto failure = FinishProcessor(state)) return failure;
  if (auto failure = FinishMemory(state)) return failure;
  if (auto failure = FinishBios(state)) return failure;
  FinishDos(state);
  return FinishVideo(state);
}

}  // namespace

ProfileResult ParseProfile(std::string_view text, std::string_view file_name) {
  ProfileResult result;
  // Set before any refusal so that each error names the file. It stays set on success too, so
  // callers must look at profile, not at error, to tell the outcome.
  result.error.file = std::string(file_name);
  auto refuse = [&](int line, std::string key, std::string reason) {
    result.profile.reset();
    result.error.line = line;
    result.error.key = std::move(key);
    result.error.reason = std::move(reason);
    return result;
  };
  if (text.size() > kMaxProfileBytes) {
    return refuse(0, "", "larger than " + FormatDecimal(kMaxProfileBytes / 1024) + " KB");
  }
  static const std::set<std::string> kSections = {"machine", "processor", "memory", "bios",
                                                  "video",   "video2",    "dos",    "environment"};
  // A byte-order mark from an editor that saved the file as UTF-8.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  State state;
  std::string section;
  std::set<std::string> sections_seen;
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    // Moved on before any continue below, or a skipped line would be read forever. For a last line
    // without a newline this lands past the end and stops the loop.
    start = end + 1;
    ++line_number;
    const std::string_view line = Trim(raw);
    // Only a ; at the start of a line makes a comment; later in the line it stays part of the
    // value.
    if (line.empty() || line.front() == ';') continue;
    if (line.find('\0') != std::string_view::npos) {
      return refuse(line_number, "", "a zero byte in the line");
    }
    if (line.front() == '[') {
      if (line.back() != ']') return refuse(line_number, "", "a section line must end in ]");
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      if (!kSections.count(section)) {
        return refuse(line_number, "", "unknown section [" + section + "]");
      }
      if (!sections_seen.insert(section).second) {
        return refuse(line_number, "", "section [" + section + "] given twice");
      }
      if (section == "video" || section == "video2") {
        // Together with the check for repeats, this keeps [video] first and [video2] second in
        // state.video.
        if (section == "video2" && !sections_seen.count("video")) {
          return refuse(line_number, "", "[video2] needs a [video] section before it");
        }
        VideoState video;
        video.section_line = line_number;
        // [video] starts from the default profile's first adapter, while [video2] starts from a
        // plain VideoProfile.
        if (section == "video") video.video = state.profile.video.front();
        state.video.push_back(video);
      }
      continue;
    }
    // Splits at the first =, so a value may hold more of them: int10_6f07=BX=4850h gives the value
    // BX=4850h.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      return refuse(line_number, std::string(line.substr(0, 32)), "a line must read key=value");
    }
    Entry entry;
    entry.line = line_number;
    entry.section = section;
    entry.key = std::string(Trim(line.substr(0, equals)));
    entry.name = Lower(entry.key);
    entry.value = std::string(Trim(line.substr(equals + 1)));
    if (entry.key.empty()) return refuse(line_number, "", "a key is missing before =");
    if (section.empty()) {
      return refuse(line_number, entry.key, "the key stands before any [section]");
    }
    const std::string qualified = section + "." + entry.name;
    // The name is in lower case, so Date and date count as the same key. A failed emplace keeps
    // the old entry, which still gives the first line for the message.
    if (!state.lines.emplace(qualified, line_number).second) {
      return refuse(line_number, entry.key,
                    "given twice (first on line " + FormatDecimal(state.lines[qualified]) + ")");
    }
    Outcome outcome;
    if (section == "machine") {
      outcome = ApplyMachine(entry, state);
    } else if (section == "processor") {
      outcome = ApplyProcessor(entry, state);
    } else if (section == "memory") {
      outcome = ApplyMemory(entry, state);
    } else if (section == "bios") {
      outcome = ApplyBios(entry, state);
    } else if (section == "video" || section == "video2") {
      outcome = ApplyVideo(entry, state.video.back());
    } else if (section == "dos") {
      outcome = ApplyDos(entry, state);
    } else {
      outcome = ApplyEnvironment(entry, state);
    }
    if (outcome) return refuse(outcome->line, outcome->key, outcome->reason);
  }
  if (auto failure = Finish(state)) return refuse(failure->line, failure->key, failure->reason);
  result.profile = std::move(state.profile);
  return result;
}

// Sets read_failed only when opening or reading fails; a missing, irregular or oversized file is
// refused with it false.
ProfileResult LoadProfileFile(const std::filesystem::path& path) {
  std::error_code code;
  const std::string label = path.string();
  const auto refuse = [&label](std::string reason, bool read_failed) {
    ProfileResult result;
    result.error = {label, 0, "", std::move(reason)};
    result.read_failed = read_failed;
    return result;
  };
  if (!std::filesystem::is_regular_file(path, code)) {
    return refuse(
        std::filesystem::exists(path, code) ? "not a regular file" : "no such profile file", false);
  }
  // Read with plain calls: a failing disk (or a file such as /proc/self/mem) gives an error,
  // never an exception; the size is checked on what arrives, as some files report none.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return refuse(std::string("cannot be read: ") + std::strerror(errno), true);
  std::string text;
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The close call may change errno, so it is saved first.
      const int error = errno;
      ::close(descriptor);
      return refuse(std::string("cannot be read: ") + std::strerror(error), true);
    }
    if (got == 0) break;
    text.append(buffer.data(), std::size_t(got));
    // Checked after each block, so the text outgrows the limit by at most one buffer of 8192 bytes
    // before reading stops.
    if (text.size() > kMaxProfileBytes) {
      ::close(descriptor);
      return refuse("larger than " + FormatDecimal(kMaxProfileBytes / 1024) + " KB", false);
    }
  }
  ::close(descriptor);
  return ParseProfile(text, label);
}

std::vector<std::string> KnownProfileNames(std::span<const std::filesystem::path> folders) {
  std::set<std::string> names;
  for (const auto& folder : folders) {
    std::error_code code;
    // A folder that is missing or cannot be listed sets code and is passed over without an error.
    // The set sorts the names and drops repeats across folders.
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end;
         it.increment(code)) {
      const std::filesystem::path& path = it->path();
      if (path.extension() == ".ini" && path.stem() != kReferenceDatabaseStem) {
        names.insert(path.stem().string());
      }
    }
  }
  return {names.begin(), names.end()};
}

ProfileLocation LocateProfile(std::string_view name_or_path,
                              std::span<const std::filesystem::path> folders) {
  ProfileLocation location;
  // A slash or an ending .ini marks a path, which is returned without a check that it exists;
  // LoadProfileFile reports that. So my.ini is taken from the current folder, while my is searched
  // for in folders.
  const bool is_path =
      name_or_path.find('/') != std::string_view::npos ||
      (name_or_path.size() > 4 && name_or_path.substr(name_or_path.size() - 4) == ".ini");
  if (is_path) {
    location.path = std::filesystem::path(name_or_path);
    return location;
  }
  const bool plain =
      !name_or_path.empty() && std::all_of(name_or_path.begin(), name_or_path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
      });
  // The reference database lies beside the profiles under a name of the same form.
  if (plain && name_or_path != kReferenceDatabaseStem) {
    // The first folder that has the file wins, so the order given by the caller decides.
    for (const auto& folder : folders) {
      std::error_code code;
      auto candidate = folder / (std::string(name_or_path) + ".ini");
      if (std::filesystem::is_regular_file(candidate, code)) {
        location.path = candidate;
        return location;
      }
    }
  }
  std::string known;
  for (const auto& name : KnownProfileNames(folders)) known += (known.empty() ? "" : ", ") + name;
  location.error = "unknown machine profile \"" + std::string(name_or_path) +
                   "\"; known profiles: " + (known.empty() ? "(none found)" : known);
  return location;
}

ProfileResult SelectProfile(std::optional<std::string_view> selection,
                            std::span<const std::filesystem::path> folders) {
  if (!selection || selection->empty()) {
    ProfileResult result;
    result.profile = DefaultProfile();
    return result;
  }
  ProfileLocation location = LocateProfile(*selection, folders);
  if (!location.path) {
    ProfileResult result;
    result.error = {"", 0, "", location.error + " (VELOXTAR_MACHINE)"};
    return result;
  }
  return LoadProfileFile(*location.path);
}

}  // namespace vx::pc
