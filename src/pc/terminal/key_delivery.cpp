/*
 * Passes queued keys to the sink in order, stopping at the first one refused.
 */
#include "pc/terminal/key_delivery.h"

namespace vx::pc {

void KeyDelivery::Deliver() {
  while (!waiting_.empty() && sink_.PushKey(waiting_.front())) waiting_.pop_front();
  if (ended_ && waiting_.empty() && !end_delivered_) {
    // Set first, so that later calls do not repeat the end of input.
    end_delivered_ = true;
    sink_.EndOfInput();
  }
}

}  // namespace vx::pc
