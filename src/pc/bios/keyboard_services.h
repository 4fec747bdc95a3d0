// INT 16h and the keyboard buffer in the data area: keys from the host's queue enter the
// buffer as IRQ 1 would put them there, and the functions take them out.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/bios/bios_context.h"
#include "pc/devices/keyboard.h"

namespace vx::pc {

class KeyboardServices {
 public:
  // Both must outlive the services.
  KeyboardServices(BiosContext& context, Keyboard& keyboard);

  // The buffer's pointers, as POST sets them.
  void PowerOn();
  ServiceResult Call(CpuState& registers, ServiceFlags& flags);
  // Keys waiting in the host queue, into the buffer while it has room.
  void DeliverKeys();
  // True once a program waited for a key after the host's input ended.
  bool input_exhausted() const { return input_exhausted_; }

 private:
  bool BufferPush(std::uint16_t key);
  std::optional<std::uint16_t> BufferPeek() const;
  void BufferPop();
  std::uint16_t BufferNext(std::uint16_t at) const;

  BiosContext& context_;
  Keyboard& keyboard_;
  bool input_exhausted_ = false;
};

}  // namespace vx::pc
