// The machine as the host terminal sees it: the active adapter's screen (MachineScreen) and
// the keyboard the terminal's keys go to (MachineKeys). Non-owning: the machine outlives them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/machine.h"
#include "pc/terminal/screen_source.h"

namespace vx::pc {

class MachineScreen final : public ScreenSource {
 public:
  explicit MachineScreen(Machine& machine) : machine_(machine) {}

  ScreenMode mode() override;
  int columns() override;
  int rows() override;
  void ReadText(std::span<TextCell> cells) override;
  int pixel_width() override { return kPixelWidth; }
  int pixel_height() override { return kPixelHeight; }
  // The CGA's 640x200 layout (even lines at 0, odd lines at 2000h); all dark in other modes.
  void ReadPixels(std::span<std::uint8_t> rows) override;
  CursorState cursor() override;
  bool blink_enabled() override;
  bool monochrome() override;
  // The machine's name and its processor's clock now, for the terminal's title.
  std::string title() override;
  // Grows when the adapter's layout changed or a page of its memory window was written since
  // the last call (the memory map marks written video pages).
  std::uint64_t change_counter() override;

 private:
  static constexpr int kPixelWidth = 640;
  static constexpr int kPixelHeight = 200;

  // What decides the picture besides the memory's bytes.
  struct Layout {
    const VideoAdapter* adapter = nullptr;
    ScreenState state;
    bool operator==(const Layout& other) const;
  };
  ScreenState State();

  Machine& machine_;
  Layout last_;
  bool seen_ = false;
  std::uint64_t counter_ = 0;
};

// Host keys into the machine's keyboard. The clock dial's keys never reach the PC: Ctrl-F11
// and Alt+"-" slow the processor down a step, Ctrl-F12 and Alt+"=" speed it up.
class MachineKeys final : public KeySink {
 public:
  explicit MachineKeys(Machine& machine) : machine_(machine) {}
  bool PushKey(std::uint16_t key) override;
  void EndOfInput() override { machine_.keyboard().EndInput(); }

 private:
  Machine& machine_;
};

}  // namespace vx::pc
