// The palette a logo is built with: fixed colours reserved first, then the
// picture's colours in the order its pixels are met.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "modules/convert/bmp_header.h"
#include "modules/convert/convert_bitmap.h"

namespace tolvex {

// Option bits of the image's logo options byte; a set bit turns a step off.
inline constexpr std::uint8_t kOptionNoFrameColours = 0x01;  // 16-colour black/white; the strip
inline constexpr std::uint8_t kOptionNoGrey = 0x10;          // EPA entry 7
inline constexpr std::uint8_t kOptionNoWhite = 0x20;         // 16-colour entry 15
inline constexpr std::uint8_t kOptionNoBlack = 0x40;         // entry 0
inline constexpr std::uint8_t kOptionNoBlue = 0x80;          // EPA entry 9

struct LogoPalette {
  std::array<BmpColour, 256> entries{};
  std::array<bool, 256> taken{};   // a free entry is written as white (63, 63, 63)
  std::uint32_t size = 0;          // 16 or 256
  std::uint64_t moved_pixels = 0;  // pixels that found no entry of their own colour
};

// A palette with every entry free.
LogoPalette EmptyPalette(std::uint32_t size);

struct ReservationInput {
  BitmapMode mode = BitmapMode::kLogo;
  std::uint8_t options = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const BmpColour> colour_table;
};

void ReserveFixedColours(LogoPalette& palette, const ReservationInput& input);

// The index of the entry holding `colour`, taking the first free entry for a
// colour not seen yet; when none is free, the entry nearest to it (squared
// distance of red, green and blue; the lowest index among equals), counted
// in moved_pixels.
std::uint8_t MapColour(LogoPalette& palette, const BmpColour& colour);

// "RGB " and the entries as six-bit components: blue, green, red for 16
// colours, red, green, blue for 256.
std::size_t PaletteBlockSize(std::uint32_t size);
void WritePaletteBlock(const LogoPalette& palette, std::span<std::uint8_t> block);

}  // namespace tolvex
