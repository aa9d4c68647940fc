// What an add tells about its module source: the combine line, the checks
// of a ready-made module, and the report of an option that ends without one.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "modules/run_state.h"

namespace tolvex {

// Names the missing default file for the kinds that do, then a line break;
// counts the kind.
void ReportNoModule(RunContext& run, const OptionState& option);

// A file that gives no bytes to add: "%s <why>: nothing to add", highlighted,
// then a line break; counts the kind. Nothing is inserted or removed.
void ReportNothingToAdd(RunContext& run, const OptionState& option, const std::string& file,
                        const char* why);

// "Combine %s file to %s...", the line that announces a module source.
void PrintCombineLine(const std::string& source_name, const RunContext& run);

// Checks a ready-made module file; on a problem prints it, counts the kind
// and fails with it.
Status AcceptReadyMadeModule(std::span<const std::uint8_t> file, const std::string& name,
                             const OptionState& option, RunContext& run);

}  // namespace tolvex
