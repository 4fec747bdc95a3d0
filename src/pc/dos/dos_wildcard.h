// File-name matching as DOS find-first does it: a name and an extension part, each matched on
// its own, case-insensitively. "*" matches the rest of its part, "?" one character (or the end
// of the part). Host names may be longer than 8.3; the same rules apply to the longer parts.
#pragma once

#include <string_view>

namespace vx::pc {

// Splits at the last "." (a leading dot does not start an extension only for "." and "..").
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

// The directory part of a DOS path: up to and including the last "\" or "/" (empty when
// there is none), and the rest.
std::string_view DirectoryPart(std::string_view path);
std::string_view NamePart(std::string_view path);

}  // namespace vx::pc
