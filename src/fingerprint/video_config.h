// Which display adapters are installed, which display each drives and which one is active.
// Detected once at start-up by probing the BIOS and the adapters' registers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vx {

enum class VideoAdapter : std::uint8_t {
  kNone = 0,
  kMda = 1,
  kCga = 2,
  kEga = 3,
  kMcga = 4,
  kVga = 5,
  kHercules = 0x80,
  kHerculesPlus = 0x81,
  kHerculesInColor = 0x82,
};

enum class VideoDisplay : std::uint8_t {
  kNone = 0,
  kMdaMonochrome = 1,
  kCgaColour = 2,
  kEgaColour = 3,
  kPs2Monochrome = 4,
  kPs2Colour = 5,
};

struct AdapterSlot {
  VideoAdapter adapter = VideoAdapter::kNone;
  VideoDisplay display = VideoDisplay::kNone;
  friend bool operator==(const AdapterSlot&, const AdapterSlot&) = default;
};

struct VideoConfig {
  AdapterSlot primary;               // the active adapter
  AdapterSlot secondary;             // a second adapter, or none
  std::string primary_class;         // "MDA", "CGA", "EGA", "MCGA", "VGA" or "(unknown)"
  std::string primary_adapter_text;  // the class, or the Hercules card's name
};

// The class name of an adapter code: "MDA" for the Hercules cards, "(unknown)" for none.
std::string_view VideoClassName(VideoAdapter adapter);
// The Hercules cards by name, every other adapter by its class.
std::string_view VideoAdapterText(VideoAdapter adapter);

// The database's VideoSystem number of a class text: the text cut to 8 characters and
// upper-cased, matched against "MDA", "CGA", "EGA", "MCGA", "VGA" (1-5); 0 for no match.
std::uint8_t VideoSystemIndex(std::string_view class_text);

// The adapter and display of a display combination code (INT 10h AX=1A00h).
AdapterSlot DisplayCombination(std::uint8_t code);
// The display of an EGA switch setting (INT 10h AH=12h BL=10h, CL).
VideoDisplay EgaSwitchDisplay(std::uint8_t switch_setting);

// Runs the four probes, then chooses the adapter that drives the current mode as primary.
VideoConfig DetectVideoConfig(Platform& platform);

// Puts the adapter that drives the current video mode into the primary slot.
void ChooseActiveAdapter(Platform& platform, VideoConfig& config);

}  // namespace vx
