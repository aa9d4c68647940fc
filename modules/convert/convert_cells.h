// BMP pictures to the text-cell logos of the EPA form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "modules/convert/logo_form.h"

namespace tolvex {

struct CellConversion {
  bool converted = false;
  std::size_t cells = 0;
  std::size_t approximated = 0;  // cells that could not show the picture exactly
};

// BMP (16 or 256 colours, at most 136 x 3570 pixels) to a text-cell logo
// ending in the given emblem bytes; the picture's colours become the nearest
// text-mode colours. Refusals are printed; nothing is written then.
CellConversion ConvertBitmapToCells(const std::string& input_path, const std::string& output_path,
                                    std::span<const std::uint8_t, kEmblemBytes> emblem);

}  // namespace tolvex
