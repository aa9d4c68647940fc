// GIF pictures through giflib: the first frame, on the logical screen.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace tolvex {

bool LooksLikeGif(std::span<const std::uint8_t> bytes);

// The first frame laid on the screen's size (black around it, and where
// it is transparent), with its palette and indices when the frame covers
// the screen and shows no transparency.
PictureRead DecodeGif(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
