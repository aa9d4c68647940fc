// BMP pictures to the text-cell logos of the EPA form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/convert/logo_form.h"

namespace tolvex {

struct CellConversion {
  bool converted = false;
  std::size_t cells = 0;
  std::size_t approximated = 0;  // cells that could not show the picture exactly
};

// A BMP file's bytes (16 or 256 colours, at most 136 x 3570 pixels) to a text-cell logo
// ending in the given emblem bytes; the picture's colours become the nearest
// text-mode colours, into output. Refusals are printed; output is then left
// as it was.
CellConversion ConvertBitmapToCells(std::span<const std::uint8_t> bmp,
                                    std::vector<std::uint8_t>& output,
                                    std::span<const std::uint8_t, kEmblemBytes> emblem);

}  // namespace tolvex
