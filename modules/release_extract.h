// Release and extract: one module of the option's kind, picked from a menu
// when a slot kind has several, cut out of the image or decoded into a file.
#pragma once

#include "modules/run_state.h"

namespace tolvex {

LoopStep ReleaseOrExtract(OptionState& option, bool extract, RunContext& run);

}  // namespace tolvex
