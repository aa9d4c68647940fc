// Default-file mode: the fixed file (or program) each kind falls back on
// when no file follows its option word.
#pragma once

#include "modules/prepare_payload.h"

namespace tolvex {

PrepareResult PrepareDefaultFile(OptionState& option, RunContext& run);

}  // namespace tolvex
