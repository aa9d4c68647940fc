// The text-cell picture of older EPA logos: character cells 8 pixels wide
// and 14 lines high, each with a glyph and a foreground and background
// colour from the 16 text-mode colours.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "modules/convert/bmp_header.h"
#include "modules/convert/logo_form.h"

namespace tolvex {

// The BIOS draws the logo from text column 63 of 80: 17 columns fit.
inline constexpr std::uint32_t kMaxCellColumns = 17;
inline constexpr std::uint32_t kMaxCellRows = 255;

using Rgb = std::array<std::uint8_t, 3>;  // red, green, blue

// The 16 standard text-mode colours, by colour number.
const std::array<Rgb, 16>& TextModeColours();

// The nearest text-mode colour of a BMP colour (squared distance in RGB; the
// lower colour number on a tie).
std::uint8_t NearestTextColour(const BmpColour& colour);

// A picture in text-mode colour numbers, one per pixel, top row first.
struct TextPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> colours;
};

struct CellLogo {
  std::vector<std::uint8_t> bytes;  // the whole module
  std::size_t approximated = 0;     // cells not drawn exactly as the picture
};

// The cells of a picture of at most 136 x 3570 pixels, padded with black to
// whole cells, followed by the emblem bytes. Per cell the background is
// black when the cell holds black, else its most frequent colour of 0 to 7;
// the foreground its most frequent other colour (lower numbers first on a
// tie); a pixel is set when its colour is nearer the foreground than the
// background.
CellLogo MakeCellLogo(const TextPicture& picture,
                      std::span<const std::uint8_t, kEmblemBytes> emblem);

}  // namespace tolvex
