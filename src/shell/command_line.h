// The command line as the program sees it: blank-separated parameters, of which those starting
// with "-" or "/" are switches named by their second character (a-z folded), with the rest of
// the parameter as their value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class CommandLine {
 public:
  CommandLine() = default;
  // The host's arguments are joined with blanks and split again, as a DOS command tail is.
  static CommandLine FromArguments(std::span<const std::string> arguments);
  static CommandLine FromArguments(int argc, const char* const* argv);

  // Parameter n, counting from 1; empty when there are fewer.
  std::string_view Parameter(std::size_t n) const;
  std::size_t ParameterCount() const { return parameters_.size(); }

  bool SwitchPresent(char letter) const;
  // The value of the first such switch as a signed 32-bit number; 0 when absent or not a number.
  std::int32_t SwitchValue(char letter) const;
  std::uint16_t NonSwitchCount() const;
  // The n-th parameter that is not a switch, counting from 1; empty when there are fewer.
  std::string NthNonSwitch(std::size_t n) const;

 private:
  const std::string* FindSwitch(char letter) const;

  std::vector<std::string> parameters_;
};

}  // namespace vx
