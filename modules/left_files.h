// The files an option leaves in the current directory for the user. They
// are made from bytes the run holds anyway and written when the option
// ends, each whole or not at all; the image never depends on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/run_state.h"

namespace tolvex {

// Keeps bytes to be left under name, in place of any kept before.
void LeaveFile(RunContext& run, const std::string& name, std::vector<std::uint8_t> bytes);

// Writes the kept files. What cannot be written is one notice that names
// the files and the reason; the option's change to the image stands.
void WriteLeftFiles(RunContext& run);

}  // namespace tolvex
