// PNG pictures through libpng, and the PNG files of a preview.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/picture.h"

namespace tolvex {

bool LooksLikePng(std::span<const std::uint8_t> bytes);

// Transparent pixels are laid on black, as the screen behind a logo is.
PictureRead DecodePng(std::span<const std::uint8_t> bytes);

// The picture as an 8-bit RGB PNG file's bytes; the reason when libpng
// refuses.
Status EncodePng(const Picture& picture, std::vector<std::uint8_t>& out);

}  // namespace tolvex
