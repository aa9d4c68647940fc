// /btvga: the VGA ROM copied into the boot block's own slot.
#pragma once

#include "modules/prepare_payload.h"

namespace tolvex {

LoopStep AddToBootBlock(OptionState& option, Payload& payload, RunContext& run);

}  // namespace tolvex
