// Any picture file a user gives as plain pixels. The native build decodes
// PNG, JPEG and GIF (its first frame) through their libraries and BMPs of
// every kind itself; a build without those libraries (the browser edition,
// whose page hands over pixels as a BMP) takes BMPs only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pictures/picture.h"

namespace tolvex {

// A file that is no picture, or that its decoder refuses, gives the
// decoder's reason.
PictureRead DecodePicture(std::span<const std::uint8_t> bytes);

// Whether the first bytes are those of a picture DecodePicture takes.
bool LooksLikePicture(std::span<const std::uint8_t> bytes);

// The picture as a PNG file's bytes (8-bit red, green, blue); a build
// without the picture libraries says it writes none.
Status EncodePicturePng(const Picture& picture, std::vector<std::uint8_t>& png);

}  // namespace tolvex
