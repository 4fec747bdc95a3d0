#include "pc/devices/video_adapter.h"

namespace vx::pc {

bool VideoAdapter::Claim(PortBus& bus, PortRange range) {
  auto registration = bus.Register(range, *this);
  if (!registration) return false;
  registrations_.push_back(std::move(*registration));
  return true;
}

void VideoAdapter::ClearText(std::uint32_t offset, std::uint32_t bytes, std::uint8_t attribute) {
  for (std::uint32_t i = offset; i + 1 < offset + bytes && i + 1 < memory_.size(); i += 2) {
    memory_[i] = ' ';
    memory_[i + 1] = attribute;
  }
}

void VideoAdapter::ClearBytes(std::uint32_t offset, std::uint32_t bytes) {
  for (std::uint32_t i = offset; i < offset + bytes && i < memory_.size(); ++i) memory_[i] = 0;
}

}  // namespace vx::pc
