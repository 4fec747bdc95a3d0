#include "pc/bios/keyboard_services.h"

namespace vx::pc {

KeyboardServices::KeyboardServices(BiosContext& context, Keyboard& keyboard)
    : context_(context), keyboard_(keyboard) {}

void KeyboardServices::PowerOn() {
  context_.SetWord(bda::kKeyboardHead, bda::kKeyboardBuffer);
  context_.SetWord(bda::kKeyboardTail, bda::kKeyboardBuffer);
  context_.SetWord(bda::kBufferStart, bda::kKeyboardBuffer);
  context_.SetWord(bda::kBufferEnd, bda::kKeyboardBufferEnd);
}

std::uint16_t KeyboardServices::BufferNext(std::uint16_t at) const {
  std::uint16_t start = context_.Word(bda::kBufferStart);
  std::uint16_t end = context_.Word(bda::kBufferEnd);
  if (start == 0 || end <= start) {
    start = bda::kKeyboardBuffer;
    end = bda::kKeyboardBufferEnd;
  }
  at = std::uint16_t(at + 2);
  return at >= end ? start : at;
}

bool KeyboardServices::BufferPush(std::uint16_t key) {
  const std::uint16_t tail = context_.Word(bda::kKeyboardTail);
  const std::uint16_t next = BufferNext(tail);
  if (next == context_.Word(bda::kKeyboardHead)) return false;
  context_.SetWord(tail, key);
  context_.SetWord(bda::kKeyboardTail, next);
  return true;
}

std::optional<std::uint16_t> KeyboardServices::BufferPeek() const {
  const std::uint16_t head = context_.Word(bda::kKeyboardHead);
  if (head == context_.Word(bda::kKeyboardTail)) return std::nullopt;
  return context_.Word(head);
}

void KeyboardServices::BufferPop() {
  context_.SetWord(bda::kKeyboardHead, BufferNext(context_.Word(bda::kKeyboardHead)));
}

void KeyboardServices::DeliverKeys() {
  while (BufferNext(context_.Word(bda::kKeyboardTail)) != context_.Word(bda::kKeyboardHead) &&
         keyboard_.HasKey()) {
    if (auto key = keyboard_.Pop()) BufferPush(key->word);
  }
}

ServiceResult KeyboardServices::Call(CpuState& r, ServiceFlags& flags) {
  const std::uint8_t ah = HighByte(r.ax());
  // The standard functions hide the E0h marks of the enhanced keyboard's extra keys.
  auto standard = [](std::uint16_t key) {
    return (key & 0xFF) == 0xE0 ? std::uint16_t(key & 0xFF00) : key;
  };
  switch (ah) {
    case 0x00:  // wait for a key and take it
    case 0x10: {
      DeliverKeys();
      if (auto key = BufferPeek()) {
        BufferPop();
        r.set_ax(ah == 0x00 ? standard(*key) : *key);
        return ServiceResult::kDone;
      }
      if (keyboard_.Exhausted()) {
        // No key can ever come: give the program a null key rather than hang.
        input_exhausted_ = true;
        r.set_ax(0);
        return ServiceResult::kDone;
      }
      return ServiceResult::kWait;
    }
    case 0x01:  // is a key waiting? ZF clear and the key in AX when one is
    case 0x11: {
      DeliverKeys();
      auto key = BufferPeek();
      if (!key && keyboard_.Exhausted()) {
        // The end of the host's input counts as a key press: the null key that AH=00h gives.
        input_exhausted_ = true;
        key = 0;
      }
      flags.zero = !key.has_value();
      if (key) r.set_ax(ah == 0x01 ? standard(*key) : *key);
      return ServiceResult::kDone;
    }
    case 0x02:  // shift flags
      r.set_ax(WithLow(r.ax(), context_.Byte(bda::kKeyboardFlags)));
      return ServiceResult::kDone;
    case 0x12:
      r.set_ax(std::uint16_t(context_.Byte(bda::kKeyboardFlags + 1) << 8 |
                             context_.Byte(bda::kKeyboardFlags)));
      return ServiceResult::kDone;
    case 0x05:  // store a key in the buffer: AL 0 done, 1 full
      if (!context_.at_class()) break;
      r.set_ax(WithLow(r.ax(), BufferPush(r.cx()) ? 0 : 1));
      return ServiceResult::kDone;
    default:
      break;
  }
  context_.Unknown(0x16, r);
  return ServiceResult::kDone;
}

}  // namespace vx::pc
