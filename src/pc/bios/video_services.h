// INT 10h: mode sets, the cursor, scrolling and teletype output into the active adapter's
// memory, and the EGA and PS/2 BIOS's information functions, over the machine's adapters.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/bios/bios_context.h"

namespace vx::pc {

class VideoServices {
 public:
  // The context and the adapters must outlive the services.
  VideoServices(BiosContext& context, std::vector<BiosAdapter> adapters);

  // Every adapter gets its own mode, the boot mode's adapter last so that it is current.
  void PowerOn();
  void Call(CpuState& registers, ServiceFlags& flags);

  // The adapter that shows the current mode, or null.
  VideoAdapter* ActiveAdapter();
  bool HasEgaBios() const;
  bool HasPs2VideoBios() const;

 private:
  BiosAdapter* AdapterForMode(std::uint8_t mode);
  BiosAdapter* Active();
  bool SetVideoMode(std::uint8_t mode, bool clear);
  bool TextMode() const;
  std::uint16_t Columns() const { return context_.Word(bda::kColumns); }
  std::uint16_t Rows() const;
  std::uint32_t CellAddress(std::uint8_t page, std::uint8_t row, std::uint8_t column);
  void SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
  void Scroll(bool up, std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
              std::uint8_t left, std::uint8_t bottom, std::uint8_t right);
  void Teletype(std::uint8_t character);
  std::uint8_t DisplayCombinationCode(const BiosAdapter& adapter) const;
  // INT 10h AX=4F00h into ES:DI; false when no adapter has a VESA BIOS.
  bool VesaInformation(CpuState& r);

  BiosContext& context_;
  Memory& memory_;
  std::vector<BiosAdapter> adapters_;
};

}  // namespace vx::pc
