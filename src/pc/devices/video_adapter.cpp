/*
 * Shared plumbing for display adapters: port claims, memory clearing and cursor layout. Claimed
 * ports live as registrations in the adapter, so dropping the list undoes an attach. Attaching
 * runs in two passes over all adapters, and one failure undoes the first pass for every adapter.
 */
#include "pc/devices/video_adapter.h"

namespace vx::pc {

bool VideoAdapter::Claim(PortBus& bus, PortRange range) {
  auto registration = bus.Register(range, *this);
  if (!registration) return false;
  registrations_.push_back(std::move(*registration));
  return true;
}

void VideoAdapter::ClearText(std::uint32_t offset, std::uint32_t bytes, std::uint8_t attribute) {
  // Stops at the end of memory and writes whole cells only, so an odd last byte stays untouched.
  for (std::uint32_t i = offset; i + 1 < offset + bytes && i + 1 < memory_.size(); i += 2) {
    memory_[i] = ' ';
    memory_[i + 1] = attribute;
  }
}

void VideoAdapter::ClearBytes(std::uint32_t offset, std::uint32_t bytes) {
  for (std::uint32_t i = offset; i < offset + bytes && i < memory_.size(); ++i) memory_[i] = 0;
}

}  // namespace vx::pc

namespace vx::pc {

std::string AttachAdapters(std::span<const std::unique_ptr<VideoAdapter>> adapters, PortBus& bus) {
  for (const auto& adapter : adapters) {
    if (!adapter->Attach(bus)) {
      for (const auto& attached : adapters) attached->Detach();
      return "Video adapter " + std::string(AdapterKindName(adapter->kind())) +
             " cannot use its ports: another device answers there";
    }
  }
  // Runs last so that an optional range cannot take a port another adapter needs.
  for (const auto& adapter : adapters) adapter->AttachOptional(bus);
  return {};
}

void VideoAdapter::ApplyCrtcLayout(std::uint16_t start, std::uint16_t cursor,
                                   std::uint8_t cursor_start, std::uint8_t cursor_end,
                                   bool cursor_disabled, ScreenState& state) {
  state.page_start = std::uint32_t(start) * 2;
  const std::uint32_t cells = std::uint32_t(state.columns) * state.rows;
  // Wraps at 16 bits: start 80, cursor 245 gives 165, row 2, column 5 at 80 columns; a cursor just
  // before the start gives 65535, off screen.
  const std::uint16_t relative = std::uint16_t(cursor - start);
  state.cursor_on_screen = state.columns != 0 && relative < cells;
  if (state.columns != 0) {
    state.cursor_row = std::uint16_t(relative / state.columns);
    state.cursor_column = std::uint16_t(relative % state.columns);
  }
  state.cursor.start_line = cursor_start & 0x1F;
  state.cursor.end_line = cursor_end & 0x1F;
  state.cursor.visible = !cursor_disabled;
}

}  // namespace vx::pc
