// The two ways an add option gets its module: a file given on the command
// line, or the default file of its kind.
#pragma once

#include "modules/operations.h"

namespace tolvex {

PrepareResult PrepareGivenFile(OptionState& option, RunContext& run);
PrepareResult PrepareDefaultFile(OptionState& option, RunContext& run);

// "Combine %s file to %s...", the line that announces a module source.
void PrintCombineLine(const std::string& source_name, const RunContext& run);

// Checks a ready-made module file; on a problem prints it, counts the kind
// and gives false.
bool AcceptReadyMadeModule(std::FILE* file, const std::string& name, const OptionState& option,
                           RunContext& run);

}  // namespace tolvex
