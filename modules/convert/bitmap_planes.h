// The 16-colour LogoBitmap row: four bit planes, leftmost pixel in the high bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvex {

inline constexpr std::size_t PlaneBytes(std::size_t width) { return (width + 7) / 8; }

// Writes planes 0 to 3 of `indices` (one per pixel, 0 to 15) into `row`,
// which holds 4 x PlaneBytes(indices.size()) bytes; bits past the last pixel are 0.
void PackPlanes(std::span<const std::uint8_t> indices, std::span<std::uint8_t> row);

}  // namespace tolvex
