// The refusal of an add that does not fit, for modules of the chain and for
// the boot-block VGA ROM alike.
#pragma once

#include <cstdint>
#include <optional>

#include "modules/run_state.h"

namespace tolvex {

// Prints the highlighted refusal with the image name and, for the chain, the
// whole number of bytes the module is too large by; then two line ends.
void ReportNoSpace(const RunContext& run, std::optional<std::uint64_t> overflow = std::nullopt);

}  // namespace tolvex
