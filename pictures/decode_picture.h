// Any picture file a user gives as plain pixels. The native build decodes
// PNG, JPEG and GIF (its first frame) through their libraries and BMPs of
// every kind itself; a build without those libraries (the browser edition,
// whose page hands over pixels as a BMP) takes BMPs only.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace tolvex {

// A file that is no picture, or that its decoder refuses, gives the
// decoder's reason.
PictureRead DecodePicture(std::span<const std::uint8_t> bytes);

// Whether the first bytes are those of a picture DecodePicture takes.
bool LooksLikePicture(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
