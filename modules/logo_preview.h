// --preview: the logo an add has just made, drawn as the board will draw it
// and written as a PNG, so a user can look before the image is written.
#pragma once

#include <cstdint>
#include <span>

#include "modules/run_state.h"

namespace tolvex {

// Draws the logo module's data and writes the preview to the run's preview
// file, saying so; a failure is reported and counted.
void WriteLogoPreview(const OptionState& option, RunContext& run,
                      std::span<const std::uint8_t> logo_bytes);

}  // namespace tolvex
