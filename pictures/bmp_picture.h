// Windows BMP files of every common kind as plain pixels: 1, 4, 8, 16, 24
// and 32 bits per pixel, run-length rows (RLE4, RLE8), bit-field masks,
// bottom-up and top-down rows, the old 12-byte header and the long ones.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace tolvex {

// Whether the bytes begin like a BMP ("BM").
bool LooksLikeBmp(std::span<const std::uint8_t> bytes);

// The picture, with its palette and indices for 1, 4 and 8 bits per pixel.
// Every field is bounded against the bytes; a file shorter than its plain
// rows is refused, and pixels a run-length stream leaves out are black.
PictureRead DecodeBmp(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
