// The refusals of an add that does not fit, for modules of the chain and for
// the boot-block VGA ROM alike, and of a change that would lose a module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "modules/run_state.h"

namespace tolvex {

// Prints the highlighted refusal with the image name and, for the chain, the
// whole number of bytes the module is too large by; then two line ends.
void ReportNoSpace(const RunContext& run, std::optional<std::uint64_t> overflow = std::nullopt);

// What an add may not write over and a removal may not leave behind erased
// bytes: "unknown data at 103A6h after the last module". The caller says what
// it did not do.
std::string UnknownDataText(std::uint32_t at);

}  // namespace tolvex
