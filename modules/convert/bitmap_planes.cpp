/*
 * Splits 4-bit colour indices into bit planes, one row at a time. Index 5 at pixel 9 sets bit 0x40
 * in byte 1 of planes 0 and 2.
 */
#include "modules/convert/bitmap_planes.h"

#include <algorithm>

namespace tolvex {

void PackPlanes(std::span<const std::uint8_t> indices, std::span<std::uint8_t> row) {
  const std::size_t plane_bytes = PlaneBytes(indices.size());
  // Cleared first because the loop only sets bits.
  std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(4 * plane_bytes), 0);
  for (std::size_t x = 0; x < indices.size(); ++x) {
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    for (std::size_t plane = 0; plane < 4; ++plane) {
      if (indices[x] & (1u << plane)) row[plane * plane_bytes + x / 8] |= bit;
    }
  }
}

}  // namespace tolvex
