// Telling the picture forms of the family's logo modules apart by their size:
// the two LogoBitmap forms (16 colours in planes, 256 colours a byte per
// pixel), the text-cell form of older EPA logos, the emblem alone, and the
// tagged 256-colour BMP of some boards.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvex {

enum class PictureForm { kUnknown, kBitmap16, kBitmap256, kCells, kEmblemOnly, kTaggedBmp };

inline constexpr std::size_t kLogoHeaderSize = 8;             // signature, width, height
inline constexpr std::size_t kPaletteBlock16 = 4 + 3 * 16;    // "RGB " and 16 triples
inline constexpr std::size_t kPaletteBlock256 = 4 + 3 * 256;  // "RGB " and 256 triples

// Text cells: columns, rows, an attribute per cell, a 14-line glyph per cell,
// then five more glyphs (the boot screen's emblem).
inline constexpr std::size_t kCellWidth = 8;
inline constexpr std::size_t kCellHeight = 14;
inline constexpr std::size_t kEmblemBytes = 5 * kCellHeight;
inline constexpr std::size_t kCellHeaderSize = 2;

struct PictureShape {
  PictureForm form = PictureForm::kUnknown;
  std::array<std::uint8_t, 4> signature{};  // LogoBitmap forms; the tagged BMP's tag
  std::uint32_t width = 0;                  // pixels (LogoBitmap, BMP) or cells
  std::uint32_t height = 0;                 // rows or cell rows
  std::uint64_t row_bytes = 0;              // LogoBitmap: one stored row
  // A 16-colour LogoBitmap may end right after its rows; the BIOS then draws
  // it in the standard 16 VGA colours.
  bool palette_block = true;
};

// The form in words, as listings and notices name it ("16-colour bitmap").
std::string_view PictureFormName(PictureForm form);

// Sizes of the forms (no bounds on width and height).
std::uint64_t Bitmap16Size(std::uint32_t width, std::uint32_t height);
std::uint64_t Bitmap16RowsSize(std::uint32_t width, std::uint32_t height);  // no palette block
std::uint64_t Bitmap256Size(std::uint64_t row_bytes, std::uint32_t height);
std::uint64_t CellLogoSize(std::uint32_t columns, std::uint32_t rows);

// The form of a decoded module. A LogoBitmap needs a signature of two ASCII
// letters and "BM" and a size that fits its width and height exactly (the
// 256-colour rows at least the width and at most the width rounded up to 8,
// the 16-colour form with or without its palette block); the cell form needs
// its exact size with columns and rows not 0; the emblem alone is exactly
// kEmblemBytes long.
PictureShape ShapeOfPicture(std::span<const std::uint8_t> bytes);

// The same for a logo file a user hands over, whose LogoBitmap signature
// may be anything: a LogoBitmap needs only its sizes to fit, when the bytes
// are neither text cells nor the emblem.
PictureShape ShapeOfLogoFile(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
