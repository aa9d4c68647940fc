// What lies between the end of the module chain and the end of the
// compressed area: erased flash, leftovers of a longer module that was once
// there, or data that is no module and must never be written over.
#pragma once

#include <cstdint>

#include "image/image_file.h"

namespace tolvex {

// The bytes right after the chain that may hold leftovers.
inline constexpr std::uint32_t kLeftoverWindow = 64;

// True when the 64 bytes at position (neither erased nor a module header)
// are leftovers: erased flash begins within them and runs to their end.
bool OnlyLeftoversAt(ImageFile& image, std::uint32_t position, std::uint32_t area_end);

// The end of the space an add may fill after a chain that ends at
// chain_end: the first byte that is not 0xFF beyond the 64 bytes after
// chain_end, or area_end when there is none.
std::uint32_t UsableSpaceEnd(ImageFile& image, std::uint32_t chain_end, std::uint32_t area_end);

}  // namespace tolvex
