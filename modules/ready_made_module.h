// Checks a file that the user hands over as a finished module, before any
// module of the image is removed for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/status.h"
#include "lzh/codec.h"

namespace tolvex {

// Whether the file can be inserted as a module, or why not: the header sum
// holds, H covers the stored name, the method is "-lh0-" or "-lh5-", the
// whole extent is in the file and, when required_id is given, the module
// ID is that one.
Status CheckReadyMadeModule(std::span<const std::uint8_t> file,
                            std::optional<std::uint16_t> required_id);

// Decodes the module's data once, as the BIOS will, and checks its CRC; the
// reason says why the data is unusable.
Status CheckReadyMadeData(CodecState& codec, std::span<const std::uint8_t> file);

// The module at the start of the file is stored ("-lh0-"), not packed.
bool IsStoredModule(std::span<const std::uint8_t> file);

}  // namespace tolvex
