// Turning a prepared file into the one-module archive, and decoding a module
// file to look at the ROM inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "modules/run_state.h"

namespace tolvex {

// Compresses path into the archive with the progress lines (none when the
// run is quiet). Fails, with the archive left alone, when the file is
// missing or empty (an empty file is no module) or the codec could not open
// it.
Status CompressIntoArchive(RunContext& run, const std::string& path,
                           const std::optional<std::string>& stored_name);

// The first max bytes of the module in module_path, decoded; empty when its
// method is unknown.
std::vector<std::uint8_t> DecodeModuleFile(RunContext& run, const std::string& module_path,
                                           std::size_t max);

}  // namespace tolvex
