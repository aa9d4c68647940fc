// The add walk: the new module replaces the modules it supersedes and goes
// to the end of the chain.
#pragma once

#include "modules/prepare_payload.h"

namespace tolvex {

// Inserts the payload's module and closes its source.
LoopStep InsertModule(OptionState& option, Payload& payload, RunContext& run);

}  // namespace tolvex
