/*
 * Builds a logo's palette and serialises it. A palette starts with every entry free, takes its
 * fixed colours, then gains picture colours as pixels are mapped, and is written out last. The
 * taken flags carry the state between these steps. Fixed colours must be reserved before any pixel
 * is mapped, because reserving overwrites an entry whatever it holds, and indices already handed
 * out would change colour.
 */
#include "modules/convert/logo_palette.h"

#include <algorithm>
#include <cstdint>

namespace tolvex {
namespace {

constexpr std::uint8_t kGreyEntry = 7;
constexpr std::uint8_t kBlueEntry = 9;
constexpr std::uint8_t kWhiteEntry = 15;
constexpr std::uint8_t kGreyThreshold = 100;
constexpr std::uint8_t kDefaultGrey = 128;
constexpr std::uint32_t kSmallFrameHeight = 464;
constexpr std::uint32_t kCanvasWidth = 640;
constexpr std::uint32_t kCanvasHeight = 480;

void Reserve(LogoPalette& palette, std::uint8_t index, const BmpColour& colour) {
  palette.entries[index] = colour;
  palette.taken[index] = true;
}

}  // namespace

LogoPalette EmptyPalette(std::uint32_t size) {
  LogoPalette palette;
  palette.size = size;
  // White filler for entries that stay free; 255 is written as 63.
  for (auto& entry : palette.entries) entry = {0xFF, 0xFF, 0xFF, 0xFF};
  return palette;
}

// Which entries are fixed depends on the mode, palette size, picture size and option bits. Entries
// outside these conditions stay free for the picture's own colours.
void ReserveFixedColours(LogoPalette& palette, const ReservationInput& input) {
  const bool epa = input.mode == BitmapMode::kEpa;
  if (epa && !(input.options & kOptionNoGrey)) {
    std::uint8_t grey = kDefaultGrey;
    for (const BmpColour& c : input.colour_table) {
      if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3] && c[0] >= kGreyThreshold) {
        grey = c[0];
        break;
      }
    }
    Reserve(palette, kGreyEntry, {grey, grey, grey, 0});
  }
  if (epa && !(input.options & kOptionNoBlue)) {
    BmpColour blue = {255, 0, 0, 0};
    for (const BmpColour& c : input.colour_table) {
      // Components are blue, green, red, so this takes the first strong blue in table order: {220,
      // 40, 10} qualifies, {220, 60, 10} does not. Without a match pure blue is used.
      if (c[0] >= 200 && c[1] <= 50 && c[2] <= 50) {
        blue = c;
        break;
      }
    }
    Reserve(palette, kBlueEntry, blue);
  }
  if (palette.size == 16 && !(input.options & kOptionNoFrameColours) &&
      input.height <= kSmallFrameHeight) {
    if (!(input.options & kOptionNoBlack)) Reserve(palette, 0, {0, 0, 0, 0});
    if (!(input.options & kOptionNoWhite)) Reserve(palette, kWhiteEntry, {255, 255, 255, 0});
  }
  if (!epa && palette.size == 256 && (input.width < kCanvasWidth || input.height < kCanvasHeight) &&
      !(input.options & kOptionNoBlack))
    Reserve(palette, 0, {0, 0, 0, 0});
}

namespace {

// One 32-bit value per colour: a compare of the arrays goes through memcmp,
// once per pixel and entry.
std::uint32_t ColourValue(const BmpColour& c) {
  // {1, 2, 3, 0} becomes 0x00030201. The fourth byte takes part, so colours differing only there
  // are not equal.
  return std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
         std::uint32_t{c[3]} << 24;
}

}  // namespace

std::uint8_t MapColour(LogoPalette& palette, const BmpColour& colour) {
  const std::uint32_t value = ColourValue(colour);
  for (std::uint32_t i = 0; i < palette.size; ++i) {
    // The taken test stops a free entry's white filler from counting as a match.
    if (palette.taken[i] && ColourValue(palette.entries[i]) == value)
      return static_cast<std::uint8_t>(i);
  }
  for (std::uint32_t i = 0; i < palette.size; ++i) {
    if (!palette.taken[i]) {
      Reserve(palette, static_cast<std::uint8_t>(i), colour);
      return static_cast<std::uint8_t>(i);
    }
  }
  // Every entry is taken (so none is free white): the nearest colour stands in.
  std::uint32_t nearest = 0;
  // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry always replaces
  // this start value.
  std::uint32_t best = UINT32_MAX;
  for (std::uint32_t i = 0; i < palette.size; ++i) {
    std::uint32_t distance = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = int{palette.entries[i][c]} - int{colour[c]};
      distance += static_cast<std::uint32_t>(d * d);
    }
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  // The colour itself is not stored, so each later pixel of it searches again and is counted
  // again.
  ++palette.moved_pixels;
  return static_cast<std::uint8_t>(nearest);
}

// 52 bytes for 16 colours and 772 for 256, the same as the palette block constants of the logo
// forms.
std::size_t PaletteBlockSize(std::uint32_t size) { return 4 + 3 * std::size_t{size}; }

// The block must hold at least PaletteBlockSize(palette.size) bytes; its length is not checked
// here.
void WritePaletteBlock(const LogoPalette& palette, std::span<std::uint8_t> block) {
  constexpr char kTag[4] = {'R', 'G', 'B', ' '};
  std::copy(std::begin(kTag), std::end(kTag), block.begin());
  // Entry bytes are blue, green, red: the 16-colour block keeps that order.
  const bool blue_first = palette.size == 16;
  for (std::uint32_t i = 0; i < palette.size; ++i) {
    const BmpColour& c = palette.entries[i];
    const std::uint8_t first = blue_first ? c[0] : c[2];
    const std::uint8_t last = blue_first ? c[2] : c[0];
    // Dropping two bits turns 0 to 255 into 0 to 63; 128 becomes 32.
    block[4 + 3 * i] = first >> 2;
    block[5 + 3 * i] = c[1] >> 2;
    block[6 + 3 * i] = last >> 2;
  }
}

}  // namespace tolvex
