// One option word of the run against the open image: a display, an add, a
// release or an extract, or the word that ends the options.
#pragma once

#include <string_view>

#include "cli/option_plan.h"
#include "modules/run_state.h"

namespace tolvex {

// Runs the option plan made of word; unknown_word is set when the loop stops
// at a word that is neither an option word nor "/err".
LoopStep RunOption(const OptionPlan& plan, std::string_view word, RunContext& run,
                   bool& unknown_word);

}  // namespace tolvex
