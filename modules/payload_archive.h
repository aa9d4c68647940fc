// Turning a prepared payload into the module to insert, and decoding a
// ready-made module to look at the ROM inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modules/run_state.h"

namespace tolvex {

// The stored name of a logo converted from a default program's picture,
// which has no name of its own.
inline constexpr std::string_view kConvertedPictureName = "OrvanBmp.bmp";

// Compresses data into the option's module (its module ID, the stored name
// given), with the progress lines unless the run is quiet: the one-module
// archive (module and end mark), which is left for the user as bios.rom.
// Nothing when data is empty: an empty file is no module.
std::optional<std::vector<std::uint8_t>> CompressPayload(RunContext& run, const OptionState& option,
                                                         std::span<const std::uint8_t> data,
                                                         const std::string& stored_name);

// The first max bytes of the decoded ready-made module; empty when its
// method is unknown. The decoded data is left for the user as original.tmp.
std::vector<std::uint8_t> DecodeReadyMadeModule(RunContext& run,
                                                std::span<const std::uint8_t> module,
                                                const std::string& name, std::size_t max);

}  // namespace tolvex
