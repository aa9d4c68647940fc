// What the tool says about itself: the banner of every run and the usage text.
#pragma once

#include <string_view>

namespace tolvex {

void PrintBanner();

// program_path is the first element of the argument vector, as passed.
void PrintUsage(std::string_view program_path);

}  // namespace tolvex
