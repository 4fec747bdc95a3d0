// The model of the running machine, named from what its BIOS leaves: a vendor mark in ROM,
// keyboard-BIOS and palmtop signature calls, the configuration table's model and submodel
// bytes with the revision and date, and the model byte at the top of the ROM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vx {

inline constexpr std::size_t kMaxMachineName = 64;

// What the configuration table says, as IdentifyMachine reads it.
struct ConfigurationKey {
  std::uint8_t model = 0;
  std::uint8_t submodel = 0;
  std::uint8_t revision = 0;
  std::uint16_t word() const { return std::uint16_t(submodel << 8 | model); }
};

// The row of the configuration-table lists for a key, revision and date text: the text it
// sets, or none when the key has no row or the row's conditions all fail.
std::optional<std::string> ConfigurationRowText(const ConfigurationKey& key,
                                                std::string_view date_text);
// The fallback by the model byte at F000:FFFE (`c000` the byte at F000:C000), or none for a
// byte the table lacks.
std::optional<std::string> ModelByteText(std::uint8_t model_byte, std::uint8_t c000);
// Dell's model names by the byte at F000:E845, or none for an index without one.
std::optional<std::string_view> DellModelText(std::uint8_t index);

// The model text for a new entry's Name, at most 64 characters, never empty.
std::string IdentifyMachine(Platform& platform);

}  // namespace vx
