// --system-bios-extract FILE, --system-bios-replace FILE and --set-bios-id
// TEXT: the System BIOS module taken out decoded, put back from decoded
// bytes, or put back with a new BIOS ID string.
#pragma once

#include <string>

#include "cli/image_session.h"
#include "cli/long_options.h"

namespace tolvex {

// The run of whichever of the three options was given, on the image named;
// the exit status. With memory the image is read from and given back to it.
int RunSystemBiosMode(const LongOptions& options, const std::string& image_name,
                      MemoryImage* memory = nullptr);

}  // namespace tolvex
