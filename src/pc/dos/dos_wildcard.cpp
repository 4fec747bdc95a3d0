#include "pc/dos/dos_wildcard.h"

#include "base/text.h"

namespace vx::pc {

namespace {

struct Parts {
  std::string_view name;
  std::string_view extension;
};

Parts Split(std::string_view text) {
  if (text == "." || text == "..") return {text, {}};
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// One part against its pattern: what follows a "*" in the pattern part is ignored, as in DOS.
bool MatchPart(std::string_view pattern, std::string_view part) {
  std::size_t at = 0;
  for (const char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (at < part.size()) ++at;  // "?" also matches the padding after a short part
      continue;
    }
    if (at >= part.size() || UpperAscii(p) != UpperAscii(part[at])) return false;
    ++at;
  }
  return at == part.size();
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  if (pattern.empty() || name.empty()) return false;
  const Parts p = Split(pattern);
  const Parts n = Split(name);
  return MatchPart(p.name, n.name) && MatchPart(p.extension, n.extension);
}

std::string_view DirectoryPart(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string_view NamePart(std::string_view path) { return path.substr(DirectoryPart(path).size()); }

}  // namespace vx::pc
