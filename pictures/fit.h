// A picture fitted to the size a logo must have: scaled keeping its aspect
// ratio, centred, the rest filled with the picture's border colour.
#pragma once

#include <cstdint>

#include "pictures/picture.h"

namespace tolvex {

// Shrinking averages every source pixel over the area it covers; enlarging
// interpolates between the four nearest pixels. A picture already of the
// size comes back as it is, palette and all.
Picture FitPicture(const Picture& picture, std::uint32_t width, std::uint32_t height);

// The colour met most often along the picture's edges (the first met among
// equals).
Rgb BorderColour(const Picture& picture);

}  // namespace tolvex
