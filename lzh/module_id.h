// Module ID strings ("xxxx:y") and the compression ratio shown after an add.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvex {

struct ModuleIdValue {
  std::uint16_t module_id = 0;
  std::uint16_t id_offset = 0;
};
ModuleIdValue ParseModuleIdString(std::string_view text);

// Packed size in tenths of a percent of the unpacked size, rounded.
std::uint16_t RatioPerMille(std::uint32_t packed, std::uint32_t unpacked);

}  // namespace tolvex
