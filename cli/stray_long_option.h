// A long option written where the option words' grammar expects an option
// word ("tolvex b.bin /oem1 hook.bin --dry-run") or an option word's file
// ("tolvex b.bin /logo --dry-run"): it cannot be a file name meant there, and
// running the words without it would do what it was meant to stop.
#pragma once

#include <string>
#include <vector>

namespace tolvex {

// The refusal naming the first such option among the words (the arguments
// after the long options); empty when there is none.
std::string LongOptionAmongWords(const std::vector<std::string>& words, char* const* envp);

}  // namespace tolvex
