// A file of microcode updates as it is handed to an add: 2048-byte updates
// back to back, or the same words in the text form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "microcode/microcode_update.h"

namespace tolvex {

struct UpdatePackage {
  std::vector<MicrocodeUpdate> updates;
  Status status;  // a refused package (as a whole): why
};

// Reads and checks every update of the package; the first problem refuses
// it, naming the update (counted from 1) and why.
UpdatePackage ReadUpdatePackage(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
