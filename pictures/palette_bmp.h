// A picture mapped to a palette, written as the plain palette BMP the logo
// converters take: 4 bits per pixel for up to 16 entries, else 8, rows
// bottom-up and uncompressed, a 40-byte header.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pictures/picture.h"

namespace tolvex {

std::vector<std::uint8_t> PaletteBmp(std::uint32_t width, std::uint32_t height,
                                     std::span<const Rgb> palette,
                                     std::span<const std::uint8_t> indices);

}  // namespace tolvex
