// The live text display: the virtual PC's text video memory, reached only through Platform.
// The geometry comes from the BIOS data area, as a DOS program reads it: width from 0040:004A,
// depth from 0040:0084 plus one, segment B000h in mode 7 and B800h otherwise, the page offset
// from 0040:004E.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "toolkit/surface.h"

namespace vx::toolkit {

class Display : public Surface {
 public:
  explicit Display(Platform& platform);

  // Reads the geometry again; call after a mode change or a font change (43/50 rows).
  void Refresh();

  int columns() const override { return columns_; }
  int rows() const override { return rows_; }
  void ReadRun(int column, int row, std::span<Cell> cells) override;
  void WriteRun(int column, int row, std::span<const Cell> cells) override;

  bool monochrome() const { return mode_ == 7; }
  std::uint8_t mode() const { return mode_; }
  FarPointer origin() const { return origin_; }
  Platform& platform() { return platform_; }

 private:
  FarPointer CellAddress(int column, int row) const;

  Platform& platform_;
  int columns_ = 80;
  int rows_ = 25;
  std::uint8_t mode_ = 3;
  FarPointer origin_{0xB800, 0};
};

}  // namespace vx::toolkit
