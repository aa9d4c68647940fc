// The report of an add option that ends without a module.
#pragma once

#include <string>

#include "modules/run_state.h"

namespace tolvex {

// Names the missing default file for the kinds that do, then a line break;
// counts the kind.
void ReportNoModule(RunContext& run, const OptionState& option);

// A file that gives no bytes to add: "%s <why>: nothing to add", highlighted,
// then a line break; counts the kind. Nothing is inserted or removed.
void ReportNothingToAdd(RunContext& run, const OptionState& option, const std::string& file,
                        const char* why);

}  // namespace tolvex
