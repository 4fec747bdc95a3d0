// The opcode map's handlers as they are, for instructions run one by one, and the sets of the
// blocks' handlers for their loop and for chaining; which handler a block calls.
#include <array>
#include <cstdint>
#include <utility>

#include "pc/cpu/handler_forms.h"

namespace vx::pc {

template <int... kForms>
constexpr std::array<Executor::Handler, kFormCount> Handlers(
    std::integer_sequence<int, kForms...>) {
  return {&Executor::Call<kOps<Executor::HandlerUse::kLoop>[kForms]>...};
}
constexpr auto kHandlers = Handlers(std::make_integer_sequence<int, kFormCount>());

constexpr BlockHandlers kLoopHandlers = MakeBlockHandlers<HandlerUse::kLoop>();
constexpr BlockHandlers kChainedHandlers = MakeBlockHandlers<HandlerUse::kChained>();

// The decoded instruction at in_, IP already past it.
void Executor::ExecuteDecoded() {
  if (!in_->plain) [[unlikely]] {
    if (in_->prefix_count != 0) ChargePrefixes();
    if (in_->two_byte) {
      ExecuteTwoByte();
      return;
    }
  }
  kHandlers[in_->form](*this);
}

Executor::Handler Executor::HandlerFor(const Instruction& in, HandlerUse use) {
  const BlockHandlers& handlers = use == HandlerUse::kChained          ? kChainedHandlers
                                  : use == HandlerUse::kRemembered     ? kRememberedHandlers
                                  : use == HandlerUse::kRememberedBus8 ? kRememberedBus8Handlers
                                                                       : kLoopHandlers;
  if (in.form >= kFormCount || in.two_byte || in.truncated) return handlers.any;
  if (in.plain && in.has_modrm) {
    return in.mod == 3 ? handlers.plain_register[in.form] : handlers.plain_memory[in.form];
  }
  if (in.plain) return handlers.plain[in.form];
  const bool overridden_only =
      in.segment != kNoSegment && in.rep == 0 && !in.lock && !in.operand32 && !in.address32;
  if (!overridden_only) return handlers.any;
  if (!in.has_modrm) return handlers.overridden[in.form];
  return in.mod == 3 ? handlers.overridden_register[in.form] : handlers.overridden_memory[in.form];
}

}  // namespace vx::pc
