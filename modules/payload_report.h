// The report of an add option that ends without a module.
#pragma once

#include "modules/run_state.h"

namespace tolvex {

// Names the missing default file for the kinds that do, then a line break;
// counts the kind.
void ReportNoModule(RunContext& run, const OptionState& option);

}  // namespace tolvex
