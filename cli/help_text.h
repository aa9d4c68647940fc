// What the Linux command surface says about itself: --help, --version and
// the complaint about long options that cannot be read.
#pragma once

#include "cli/long_options.h"

namespace tolvex {

void PrintHelp();
void PrintVersion();

// The message naming the option, then the hint to --help, on standard error.
void PrintLongOptionError(const LongOptions& options);

}  // namespace tolvex
