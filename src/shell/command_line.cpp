/*
 * Splits the host's arguments into blank-free words once, when a CommandLine is made, and answers
 * the later questions by scanning that list in order. One leading character decides switch or
 * plain word; the counting, numbering and switch lookups share that test, so they agree on what a
 * word is.
 */
#include "shell/command_line.h"

#include "base/numbers.h"
#include "base/text.h"

namespace vx {

namespace {

bool IsSwitch(std::string_view parameter) {
  return !parameter.empty() && (parameter[0] == '-' || parameter[0] == '/');
}

// DOS separates parameters by blanks and tabs.
bool IsSeparator(char byte) { return byte == ' ' || byte == '\t'; }

}  // namespace

CommandLine CommandLine::FromArguments(std::span<const std::string> arguments) {
  CommandLine line;
  for (const std::string& argument : arguments) {
    std::string word;
    for (const char byte : argument) {
      if (IsSeparator(byte)) {
        // Runs of blanks leave an empty word, which is dropped, so "a  b" gives two parameters.
        // The clear() that follows puts the moved-from string back into a known empty state.
        if (!word.empty()) line.parameters_.push_back(std::move(word));
        word.clear();
      } else {
        word.push_back(byte);
      }
    }
    if (!word.empty()) line.parameters_.push_back(std::move(word));
  }
  return line;
}

CommandLine CommandLine::FromArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // argv[0] is skipped, so parameter 1 is the first word after the program's name.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return FromArguments(arguments);
}

std::string_view CommandLine::Parameter(std::size_t n) const {
  if (n == 0 || n > parameters_.size()) return {};
  return parameters_[n - 1];
}

const std::string* CommandLine::FindSwitch(char letter) const {
  const char wanted = LowerAscii(letter);
  for (const std::string& parameter : parameters_) {
    // A lone "-" or "/" counts as a switch but has no letter; the size test keeps parameter[1]
    // from being read there.
    if (IsSwitch(parameter) && parameter.size() >= 2 && LowerAscii(parameter[1]) == wanted) {
      return &parameter;
    }
  }
  return nullptr;
}

bool CommandLine::SwitchPresent(char letter) const { return FindSwitch(letter) != nullptr; }

std::int32_t CommandLine::SwitchValue(char letter) const {
  const std::string* parameter = FindSwitch(letter);
  if (parameter == nullptr) return 0;
  // FindSwitch returns words of at least two characters, so substr(2) cannot throw; "-i" alone
  // passes on an empty text.
  return ParseSigned32(std::string_view(*parameter).substr(2));
}

std::uint16_t CommandLine::NonSwitchCount() const {
  std::uint16_t count = 0;
  for (const std::string& parameter : parameters_) {
    if (!IsSwitch(parameter)) ++count;
  }
  return count;
}

std::string CommandLine::NthNonSwitch(std::size_t n) const {
  for (const std::string& parameter : parameters_) {
    // Switches do not use up n: with "-i a b" and n = 2, "a" brings n to 1 and "b" to 0, so "b" is
    // returned. An n of 0 wraps round to a huge value and finds nothing.
    if (!IsSwitch(parameter) && --n == 0) return parameter;
  }
  return {};
}

}  // namespace vx
