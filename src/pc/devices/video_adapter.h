// What every display adapter offers: its ports on the bus, its memory window, the hardware
// side of a BIOS mode set, and a read-only view of what the screen shows for the terminal.
// The layout is read from the adapter's registers, so port writes by programs show up too.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/clock/clock.h"
#include "pc/devices/adapter_catalogue.h"
#include "pc/devices/port_bus.h"

namespace vx::pc {

// What the screen shows.
enum class ScreenKind : std::uint8_t {
  kText,
  kCga640x200,     // two colours, even lines at offset 0, odd lines at 2000h, 80 bytes a line
  kCga320x200,     // four colours, the same interleave
  kOtherGraphics,  // any other graphics mode (not rendered by the terminal)
};

// The adapter's memory as the CPU sees it: `size_bytes` of storage at segment:0, decoded over
// `decoded_bytes` of addresses (the storage repeats when that is larger).
struct VideoMemoryWindow {
  std::uint16_t segment = 0xB800;
  std::uint32_t size_bytes = 0x4000;
  std::uint32_t decoded_bytes = 0x8000;
  friend bool operator==(const VideoMemoryWindow&, const VideoMemoryWindow&) = default;
};

struct CursorShape {
  std::uint8_t start_line = 6;
  std::uint8_t end_line = 7;
  bool visible = true;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// The state the BIOS and the terminal need. Text sizes are in characters, graphics sizes in
// pixels.
struct ScreenState {
  ScreenKind kind = ScreenKind::kText;
  std::uint8_t mode = 3;  // the BIOS mode last set
  std::uint16_t columns = 80;
  std::uint16_t rows = 25;
  std::uint8_t char_height = 8;  // scan lines per character row
  std::uint32_t page_start = 0;  // byte offset in the window of the first shown cell
  std::uint16_t cursor_row = 0;  // relative to the page start
  std::uint16_t cursor_column = 0;
  bool cursor_on_screen = true;  // the cursor address lies on the shown page
  CursorShape cursor;
  bool blink = true;        // attribute bit 7 blinks (else it selects bright backgrounds)
  bool monochrome = false;  // an MDA-style display
  bool video_enabled = true;
  VideoMemoryWindow window;
};

class VideoAdapter;

// Attaches every adapter (first the needed ranges of all, then the optional ones). Returns an
// error text naming the adapter whose ports are taken, empty when all fit.
std::string AttachAdapters(std::span<const std::unique_ptr<VideoAdapter>> adapters, PortBus& bus);

class VideoAdapter : public PortHandler {
 public:
  ~VideoAdapter() override = default;

  AdapterKind kind() const { return kind_; }

  // Registers the adapter's ports. False when a needed range is taken (nothing stays
  // registered then).
  [[nodiscard]] virtual bool Attach(PortBus& bus) = 0;
  // Ports an adapter uses only in some modes (a VGA's monochrome ports); taken when free.
  // Call after every adapter's Attach.
  virtual void AttachOptional(PortBus&) {}
  void Detach() { registrations_.clear(); }

  // The hardware side of INT 10h AH=00h: programs the registers for `mode` and, when asked,
  // fills the memory as the BIOS clears it. False (nothing changed) for a mode the adapter
  // cannot show.
  virtual bool SetMode(std::uint8_t mode, bool clear_memory) = 0;
  // INT 10h AX=1112h/1102h: the 8x8 font in the current text mode (43 rows on EGA, 50 on VGA).
  // False where the adapter has no loadable font.
  virtual bool LoadFont8x8() { return false; }

  virtual ScreenState State() const = 0;
  virtual VideoMemoryWindow window() const = 0;
  // At least window().size_bytes; the window shows its first bytes.
  std::span<std::uint8_t> memory() { return memory_; }
  std::span<const std::uint8_t> memory() const { return memory_; }
  std::uint32_t memory_kb() const { return std::uint32_t(memory_.size() / 1024); }

  // The cursor and page registers, for the BIOS (addresses in character cells).
  virtual void SetCursorAddress(std::uint16_t address) = 0;
  virtual void SetStartAddress(std::uint16_t address) = 0;
  virtual void SetCursorShape(std::uint8_t start, std::uint8_t end) = 0;  // CH, CL of AH=01h
  virtual void SetBlink(bool blink) = 0;

 protected:
  VideoAdapter(AdapterKind kind, std::uint32_t memory_bytes)
      : kind_(kind), memory_(memory_bytes, 0) {}
  // The text layout the CRT controller gives: page start, cursor cell and shape.
  static void ApplyCrtcLayout(std::uint16_t start, std::uint16_t cursor, std::uint8_t cursor_start,
                              std::uint8_t cursor_end, bool cursor_disabled, ScreenState& state);
  // Registers `range`; false when taken.
  bool Claim(PortBus& bus, PortRange range);
  void ClearText(std::uint32_t offset, std::uint32_t bytes, std::uint8_t attribute);
  void ClearBytes(std::uint32_t offset, std::uint32_t bytes);

  std::vector<PortRegistration> registrations_;

 private:
  AdapterKind kind_;
  std::vector<std::uint8_t> memory_;
};

}  // namespace vx::pc
