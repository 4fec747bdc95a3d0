/*
 * Builds one attribute table for colour displays and one for monochrome at compile time, and hands
 * either out wrapped in a scheme. The scheme copies its table twice, as defaults and as current
 * values, so later changes to roles touch only the current copy and a reset never needs the tables
 * here again. An attribute holds the background in its high four bits and the foreground in the
 * low four, so 1Fh is bright white on blue.
 */
#include "toolkit/colours.h"

namespace vx::toolkit {

namespace {
using Table = std::array<std::uint8_t, static_cast<std::size_t>(Role::kCount)>;

// Each pair names its own slot, so the order of the entries is free and a role given twice keeps
// the last attribute. A role left out compiles without complaint and stays 0, which is black on
// black and therefore invisible. A new Role needs an entry in both tables.
constexpr Table Make(std::initializer_list<std::pair<Role, std::uint8_t>> entries) {
  Table table{};
  // The role's numeric value is the index. Passing kCount would index one past the end, which the
  // compiler rejects because the tables are constant expressions.
  for (const auto& [role, attribute] : entries) table[static_cast<std::size_t>(role)] = attribute;
  return table;
}

// Blue windows with cyan frames, grey menus with red hot keys, green focused buttons.
constexpr Table kColour = Make({{Role::kFrame, 0x1B},
                                {Role::kTitle, 0x1F},
                                {Role::kBody, 0x17},
                                {Role::kEmphasis, 0x1E},
                                {Role::kLabel, 0x13},
                                {Role::kBar, 0x30},
                                {Role::kSelection, 0x71},
                                {Role::kItem, 0x17},
                                {Role::kHint, 0x0B},
                                {Role::kHelp, 0x0F},
                                {Role::kMenuBody, 0x70},
                                {Role::kMenuTitle, 0x71},
                                {Role::kMenuHotKey, 0x74},
                                {Role::kMenuSelection, 0x1F},
                                {Role::kMenuSelectionHotKey, 0x1E},
                                {Role::kButton, 0x70},
                                {Role::kButtonHotKey, 0x74},
                                {Role::kButtonFocus, 0x2F},
                                {Role::kButtonFocusHotKey, 0x2E},
                                {Role::kField, 0x30},
                                {Role::kFieldFocus, 0x3F},
                                {Role::kShadow, 0x08}});

// 07h normal, 0Fh bright, 01h underlined, 70h reverse.
constexpr Table kMonochrome = Make({{Role::kFrame, 0x0F},
                                    {Role::kTitle, 0x0F},
                                    {Role::kBody, 0x07},
                                    {Role::kEmphasis, 0x0F},
                                    {Role::kLabel, 0x0F},
                                    {Role::kBar, 0x70},
                                    {Role::kSelection, 0x70},
                                    {Role::kItem, 0x07},
                                    {Role::kHint, 0x0F},
                                    {Role::kHelp, 0x0F},
                                    {Role::kMenuBody, 0x07},
                                    {Role::kMenuTitle, 0x0F},
                                    {Role::kMenuHotKey, 0x0F},
                                    {Role::kMenuSelection, 0x70},
                                    {Role::kMenuSelectionHotKey, 0x70},
                                    {Role::kButton, 0x07},
                                    {Role::kButtonHotKey, 0x0F},
                                    {Role::kButtonFocus, 0x70},
                                    {Role::kButtonFocusHotKey, 0x70},
                                    {Role::kField, 0x01},
                                    {Role::kFieldFocus, 0x70},
                                    {Role::kShadow, 0x07}});
}  // namespace

// The flag false also makes shadows() true.
ColourScheme ColourScheme::Colour() { return ColourScheme(kColour, false); }
// The flag true makes shadows() false, so it must agree with the table chosen.
ColourScheme ColourScheme::Monochrome() { return ColourScheme(kMonochrome, true); }

}  // namespace vx::toolkit
