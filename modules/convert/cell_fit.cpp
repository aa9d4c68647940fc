/*
 * Turns a picture into a text-cell logo by trying every colour pair for each cell. FitCells
 * measures each pixel's Lab distance to the sixteen text-mode colours, and FitCell picks a cell's
 * attribute and glyph from those distances alone. The results go into one buffer, sized up front,
 * that holds the header, all attributes, all glyphs and then the emblem.
 */
#include "modules/convert/cell_fit.h"

#include <algorithm>
#include <array>
#include <limits>

#include "pictures/colour_lab.h"

namespace tolvex {
namespace {

constexpr std::uint8_t kBackgrounds = 8;
constexpr std::uint8_t kColours = 16;
constexpr std::size_t kCellPixels = kCellWidth * kCellHeight;

using Distances = std::array<float, kColours>;

struct Cell {
  std::uint8_t attribute = 0;
  std::array<std::uint8_t, kCellHeight> glyph{};
  bool exact = true;
};

// Tries all 128 pairs, charging each pixel its distance to the closer colour of the pair. The
// strict comparison keeps the first of equal pairs, lowest background first, so a cell whose
// pixels are all strictly nearest to colour 12 gets background 0, foreground 12 and a full glyph.
Cell FitCell(const std::array<Distances, kCellPixels>& d) {
  float best = std::numeric_limits<float>::max();
  std::uint8_t best_bg = 0, best_fg = 0;
  for (std::uint8_t bg = 0; bg < kBackgrounds; ++bg)
    for (std::uint8_t fg = 0; fg < kColours; ++fg) {
      float error = 0;
      for (const Distances& p : d) error += std::min(p[bg], p[fg]);
      if (error < best) {
        best = error;
        best_bg = bg;
        best_fg = fg;
      }
    }
  Cell cell;
  // Foreground 15 on background 1 gives 0x1F; backgrounds stop at 7, so bit 7 stays clear.
  cell.attribute = static_cast<std::uint8_t>(best_fg | best_bg << 4);
  for (std::size_t i = 0; i < kCellPixels; ++i) {
    const Distances& p = d[i];
    const bool set = p[best_fg] < p[best_bg];
    // The high bit is the leftmost pixel: pixel 9 is row 1, column 1 and sets 0x40. A tie leaves
    // the bit clear and shows the background.
    if (set) cell.glyph[i / kCellWidth] |= static_cast<std::uint8_t>(0x80 >> (i % kCellWidth));
    const float got = set ? p[best_fg] : p[best_bg];
    if (got > *std::min_element(p.begin(), p.end())) cell.exact = false;
  }
  return cell;
}

}  // namespace

CellLogo FitCells(const Picture& picture, std::span<const std::uint8_t, kEmblemBytes> emblem) {
  std::array<Lab, kColours> text{};
  for (std::size_t c = 0; c < kColours; ++c) text[c] = ToLab(TextModeColours()[c]);
  Distances black{};
  for (std::size_t c = 0; c < kColours; ++c) black[c] = LabDistance2(text[0], text[c]);

  // Rounds up to whole cells: a width of 130 needs 17 columns.
  const std::uint32_t columns = (picture.width + kCellWidth - 1) / kCellWidth;
  const std::uint32_t rows = (picture.height + kCellHeight - 1) / kCellHeight;
  const std::size_t cells = std::size_t{columns} * rows;
  CellLogo logo;
  logo.bytes.assign(kCellHeaderSize + (1 + kCellHeight) * cells + kEmblemBytes, 0);
  // Each count has a single byte, so more than 255 rows would be cut here; the caller's size check
  // prevents that.
  logo.bytes[0] = static_cast<std::uint8_t>(columns);
  logo.bytes[1] = static_cast<std::uint8_t>(rows);
  for (std::uint32_t row = 0; row < rows; ++row)
    for (std::uint32_t column = 0; column < columns; ++column) {
      std::array<Distances, kCellPixels> d{};
      for (std::size_t y = 0; y < kCellHeight; ++y)
        for (std::size_t x = 0; x < kCellWidth; ++x) {
          const std::size_t px = column * kCellWidth + x, py = row * kCellHeight + y;
          Distances& p = d[y * kCellWidth + x];
          // Padding is fitted like real pixels, so an edge cell with two other colours besides the
          // black padding counts as approximated.
          if (px >= picture.width || py >= picture.height) {
            p = black;
            continue;
          }
          const Lab colour = ToLab(picture.pixels[py * picture.width + px]);
          for (std::size_t c = 0; c < kColours; ++c) p[c] = LabDistance2(colour, text[c]);
        }
      const Cell cell = FitCell(d);
      const std::size_t index = std::size_t{row} * columns + column;
      logo.bytes[kCellHeaderSize + index] = cell.attribute;
      // Glyphs start after the attributes of all cells and keep the same row-by-row order.
      std::copy(cell.glyph.begin(), cell.glyph.end(),
                logo.bytes.begin() +
                    static_cast<std::ptrdiff_t>(kCellHeaderSize + cells + kCellHeight * index));
      if (!cell.exact) ++logo.approximated;
    }
  std::copy(emblem.begin(), emblem.end(), logo.bytes.end() - kEmblemBytes);
  return logo;
}

}  // namespace tolvex
