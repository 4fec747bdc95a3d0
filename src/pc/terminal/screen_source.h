// What the host terminal shows and where it sends keys. The machine implements both on its
// video adapter and keyboard; tests give small fakes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vx::pc {

enum class ScreenMode : std::uint8_t {
  kText,         // character cells with attributes
  kCgaGraphics,  // two-colour graphics, one bit per pixel (CGA mode 6: 640x200)
};

struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend constexpr bool operator==(TextCell, TextCell) = default;
};

struct CursorState {
  bool visible = false;
  int column = 0;  // from 0
  int row = 0;     // from 0
  friend constexpr bool operator==(CursorState, CursorState) = default;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;

  virtual ScreenMode mode() = 0;
  // Text modes: the character grid.
  virtual int columns() = 0;
  virtual int rows() = 0;
  // Row after row, columns() * rows() cells.
  virtual void ReadText(std::span<TextCell> cells) = 0;
  // Graphics modes: the pixel grid, row after row in display order (not the adapter's
  // interleaved memory order), each row pixel_width() / 8 bytes, the leftmost pixel in bit 7.
  virtual int pixel_width() = 0;
  virtual int pixel_height() = 0;
  virtual void ReadPixels(std::span<std::uint8_t> rows) = 0;

  virtual CursorState cursor() = 0;
  // True when attribute bit 7 blinks the character; false when it brightens the background.
  virtual bool blink_enabled() = 0;
  // True for the monochrome adapter, whose attributes mean underline, bright and reverse.
  virtual bool monochrome() = 0;
  // What the terminal's title shows; empty leaves the title alone.
  virtual std::string title() { return {}; }
  // Grows whenever anything shown may have changed; the terminal redraws only then.
  virtual std::uint64_t change_counter() = 0;
};

// Where host keys go, as PC keys: scan code << 8 | ASCII (ASCII 0 for extended keys).
class KeySink {
 public:
  virtual ~KeySink() = default;
  // False when the key cannot be taken now (a full buffer); the terminal offers it again later.
  virtual bool PushKey(std::uint16_t key) = 0;
  // The host will send no more keys.
  virtual void EndOfInput() = 0;
};

}  // namespace vx::pc
