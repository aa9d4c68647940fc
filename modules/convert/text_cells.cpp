/*
 * Turns a picture of colour numbers into the bytes of a text-cell logo. MakeCellLogo checks the
 * size, then has MakeCell reduce each 8 by 14 block to two colours and a bitmap, and lays the
 * results out as header, attributes, glyphs and emblem. Both colour matches go through Distance
 * over the one palette. A refused picture gives a CellLogo with no bytes.
 */
#include "modules/convert/text_cells.h"

#include <algorithm>

namespace tolvex {
namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kDarkColours = 8;  // backgrounds are 0 to 7

// The bytes widen to int before subtracting, so negative differences are fine; the largest sum, 3
// * 255 * 255 = 195075, fits.
int Distance(const Rgb& a, const Rgb& b) {
  int sum = 0;
  for (std::size_t i = 0; i < 3; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum;
}

struct Cell {
  std::uint8_t attribute = 0;
  std::array<std::uint8_t, kCellHeight> glyph{};
  bool exact = true;
};

Cell MakeCell(const TextPicture& picture, std::uint32_t column, std::uint32_t row) {
  std::array<std::uint8_t, kCellWidth * kCellHeight> pixels{};  // padding is black
  for (std::size_t y = 0; y < kCellHeight; ++y) {
    const std::size_t py = row * kCellHeight + y;
    for (std::size_t x = 0; x < kCellWidth; ++x) {
      const std::size_t px = column * kCellWidth + x;
      // Pixels past the right or bottom edge keep the zero fill. The mask keeps the colour a valid
      // index into the 16 counts and the palette.
      if (px < picture.width && py < picture.height)
        pixels[y * kCellWidth + x] = picture.colours[py * picture.width + px] & 0x0F;
    }
  }
  std::array<std::size_t, 16> counts{};
  for (std::uint8_t c : pixels) ++counts[c];

  std::uint8_t background = kBlack;
  // Black starts with a count of 0 here, so the first dark colour present displaces it. A cell
  // holding only colours 8 to 15 keeps black as background.
  if (counts[kBlack] == 0) {
    for (std::uint8_t c = 1; c < kDarkColours; ++c)
      if (counts[c] > counts[background]) background = c;
  }
  // In a cell of one dark colour the foreground stays equal to the background: no bit is set and
  // the cell is still exact.
  std::uint8_t foreground = background;
  std::size_t best = 0;
  for (std::uint8_t c = 0; c < 16; ++c) {
    if (c != background && counts[c] > best) {
      foreground = c;
      best = counts[c];
    }
  }

  Cell cell;
  // The shift binds before the OR: foreground 15 on background 1 gives 0x1F. A background below 8
  // leaves the top bit clear.
  cell.attribute = static_cast<std::uint8_t>(foreground | background << 4);
  const auto& palette = TextModeColours();
  for (std::size_t y = 0; y < kCellHeight; ++y) {
    for (std::size_t x = 0; x < kCellWidth; ++x) {
      const std::uint8_t c = pixels[y * kCellWidth + x];
      // A tie goes to the background: colour 8 lies equally far from 0 and 7, so with that pair it
      // is not set and the cell is inexact.
      const bool set =
          Distance(palette[c], palette[foreground]) < Distance(palette[c], palette[background]);
      if (set) cell.glyph[y] |= static_cast<std::uint8_t>(0x80 >> x);
      if ((set ? foreground : background) != c) cell.exact = false;
    }
  }
  return cell;
}

}  // namespace

const std::array<Rgb, 16>& TextModeColours() {
  static constexpr std::array<Rgb, 16> kColours = {{
      {0x00, 0x00, 0x00},
      {0x00, 0x00, 0xAA},
      {0x00, 0xAA, 0x00},
      {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00},
      {0xAA, 0x00, 0xAA},
      {0xAA, 0x55, 0x00},
      {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55},
      {0x55, 0x55, 0xFF},
      {0x55, 0xFF, 0x55},
      {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55},
      {0xFF, 0x55, 0xFF},
      {0xFF, 0xFF, 0x55},
      {0xFF, 0xFF, 0xFF},
  }};
  return kColours;
}

std::uint8_t NearestTextColour(const BmpColour& colour) {
  // A BmpColour holds blue first, so the bytes are swapped round to match Rgb.
  const Rgb rgb = {colour[2], colour[1], colour[0]};
  std::uint8_t nearest = 0;
  for (std::uint8_t c = 1; c < 16; ++c)
    if (Distance(rgb, TextModeColours()[c]) < Distance(rgb, TextModeColours()[nearest]))
      nearest = c;
  return nearest;
}

CellLogo MakeCellLogo(const TextPicture& picture,
                      std::span<const std::uint8_t, kEmblemBytes> emblem) {
  // Rounds up to whole cells: 100 x 75 pixels give 13 columns and 6 rows.
  const std::uint32_t columns = (picture.width + kCellWidth - 1) / kCellWidth;
  const std::uint32_t rows = (picture.height + kCellHeight - 1) / kCellHeight;
  CellLogo logo;
  // The limits let both counts fit their header bytes, and the size match keeps MakeCell inside
  // the colours.
  if (columns == 0 || rows == 0 || columns > kMaxCellColumns || rows > kMaxCellRows ||
      picture.colours.size() != std::size_t{picture.width} * picture.height)
    return logo;
  const std::size_t n = std::size_t{columns} * rows;
  logo.bytes.resize(CellLogoSize(columns, rows));
  logo.bytes[0] = static_cast<std::uint8_t>(columns);
  logo.bytes[1] = static_cast<std::uint8_t>(rows);
  for (std::size_t i = 0; i < n; ++i) {
    const Cell cell = MakeCell(picture, static_cast<std::uint32_t>(i % columns),
                               static_cast<std::uint32_t>(i / columns));
    logo.bytes[kCellHeaderSize + i] = cell.attribute;
    // Glyphs follow all n attributes, 14 bytes each: with n = 34, cell 3 starts 34 + 42 bytes
    // after the header.
    std::copy(
        cell.glyph.begin(), cell.glyph.end(),
        logo.bytes.begin() + static_cast<std::ptrdiff_t>(kCellHeaderSize + n + kCellHeight * i));
    if (!cell.exact) ++logo.approximated;
  }
  std::copy(emblem.begin(), emblem.end(), logo.bytes.end() - kEmblemBytes);
  return logo;
}

}  // namespace tolvex
