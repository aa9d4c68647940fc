// Choosing the colours of a palette for a picture, then putting every pixel
// on its nearest entry: the palette first, the mapping after, so no pixel
// lands on an entry other than the nearest one of the palette written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pictures/picture.h"

namespace tolvex {

// Up to `count` colours to put beside the `fixed` ones (entries the form
// keeps for colours of its own, which pixels may use too). A picture with
// no more colours than that, the fixed ones aside, keeps its own colours
// exactly, in the order its pixels meet them; otherwise median cut in
// CIELAB, refined by k-means around the fixed colours and the chosen ones.
std::vector<Rgb> ChooseColours(const Picture& picture, std::span<const Rgb> fixed,
                               std::size_t count);

// The index of the entry nearest to every pixel (CIELAB distance, the lower
// index among equals); with `dither`, Floyd-Steinberg error diffusion in
// serpentine order carries each pixel's error to its neighbours.
std::vector<std::uint8_t> MapToPalette(const Picture& picture, std::span<const Rgb> palette,
                                       bool dither);

// The pixels of a mapping, for looking at it.
Picture PaletteToPicture(std::uint32_t width, std::uint32_t height,
                         std::span<const std::uint8_t> indices, std::span<const Rgb> palette);

}  // namespace tolvex
