// The blocks' handlers under a remembered outcome, on a 16-bit and on an 8-bit bus.
#include "pc/cpu/handler_forms.h"

namespace vx::pc {

constinit const BlockHandlers kRememberedHandlers = MakeBlockHandlers<HandlerUse::kRemembered>();
constinit const BlockHandlers kRememberedBus8Handlers =
    MakeBlockHandlers<HandlerUse::kRememberedBus8>();

}  // namespace vx::pc
