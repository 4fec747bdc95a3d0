// The console of the non-interactive modes: writes straight into text video memory at the BIOS
// cursor of the active page, in whatever text mode is current (columns and rows from the BIOS
// data area), scrolling at the bottom, and keeps the BIOS cursor up to date. An optional echo
// receives the same bytes, so the host terminal shows them too.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/sinks.h"
#include "platform/platform.h"

namespace vx {

class TextConsole : public TextSink {
 public:
  // `echo`, when given, must outlive the console.
  explicit TextConsole(Platform& platform, TextSink* echo = nullptr);

  // Makes sure a text mode is current: any mode but 0-3 and 7 is replaced by mode 3.
  void Start();

  void Write(std::string_view text) override;
  void Flush() override;

  static constexpr std::uint8_t kAttribute = 0x07;

 private:
  struct Geometry {
    FarPointer page_start;
    std::uint16_t columns = 80;
    std::uint16_t rows = 25;
    std::uint8_t page = 0;
  };

  Geometry CurrentGeometry();
  void ScrollUp(const Geometry& geometry);
  void StoreCursor(const Geometry& geometry, std::uint16_t column, std::uint16_t row);

  Platform& platform_;
  TextSink* echo_ = nullptr;
};

// True for the BIOS text modes 0-3 and 7.
bool IsTextMode(std::uint8_t mode);

}  // namespace vx
