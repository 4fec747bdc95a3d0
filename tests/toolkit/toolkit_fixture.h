// A toolkit on the fake platform's memory with a scripted keyboard, and helpers that read the
// display back as text.
#pragma once

#include <functional>
#include <string>

#include "support/fake_platform.h"
#include "toolkit/keys.h"
#include "toolkit/toolkit.h"

namespace vx::toolkit::test {

inline void SetTextMode(testing::FakePlatform& platform, std::uint8_t mode, int columns, int rows) {
  auto& memory = platform.memory();
  memory[0x449] = mode;
  memory[0x44A] = static_cast<std::uint8_t>(columns);
  memory[0x44B] = static_cast<std::uint8_t>(columns >> 8);
  memory[0x484] = static_cast<std::uint8_t>(rows - 1);
}

// Scripted keys; before each key is handed out, `before_read` may look at the screen.
class WatchedKeys : public ScriptedKeySource {
 public:
  std::function<void()> before_read;
  Key Read() override {
    if (before_read) before_read();
    return ScriptedKeySource::Read();
  }
};

struct ToolkitFixture {
  explicit ToolkitFixture(int rows = 25, std::uint8_t mode = 3, int columns = 80)
      : platform(Prepared(mode, columns, rows)), toolkit(*platform, keys) {}

  // The characters of one row (1-based), from `column`, `length` cells.
  std::string Text(int row, int column = 1, int length = -1) {
    Display& display = toolkit.display();
    if (length < 0) length = display.columns() - column + 1;
    std::string text;
    for (int x = column; x < column + length; ++x) {
      text.push_back(static_cast<char>(display.At(x, row).character));
    }
    return text;
  }
  std::uint8_t Attribute(int column, int row) {
    return toolkit.display().At(column, row).attribute;
  }
  // Fills the display with a pattern so that restoring can be checked.
  void Paint() {
    Display& display = toolkit.display();
    for (int row = 1; row <= display.rows(); ++row) {
      for (int column = 1; column <= display.columns(); ++column) {
        display.Put(column, row, {static_cast<std::uint8_t>('a' + (row + column) % 26), 0x07});
      }
    }
  }

  static std::unique_ptr<testing::FakePlatform> Prepared(std::uint8_t mode, int columns, int rows) {
    auto platform = std::make_unique<testing::FakePlatform>();
    SetTextMode(*platform, mode, columns, rows);
    return platform;
  }

  std::unique_ptr<testing::FakePlatform> platform;
  WatchedKeys keys;
  Toolkit toolkit;
};

}  // namespace vx::toolkit::test
