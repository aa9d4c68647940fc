// The logo files of the family, in their three forms, told apart by size:
// - LogoBitmap, 256 colours: "??BM", width, height, rows of one byte per
//   pixel (the stored row at least the width, at most the width rounded up
//   to 8), "RGB " and 256 six-bit red, green, blue triples;
// - LogoBitmap, 16 colours: the same header, rows of four bit planes of
//   ceil(width / 8) bytes each, "RGB " and 16 six-bit blue, green, red triples;
//   The 16-colour form may end right after its rows: the BIOS then draws it
//   in the standard 16 VGA colours;
// - text cells: columns, rows, an attribute byte per cell (low nibble the
//   foreground, bits 4-6 the background text-mode colour), a 14-line glyph
//   per cell (leftmost pixel in the high bit) and 70 bytes of emblem;
// - the emblem alone: five glyphs of 8 x 14 pixels, 70 bytes, shown side by
//   side in white on black;
// - a Windows BMP of 256 colours (40-byte info header, rows bottom-up and
//   uncompressed) with a two-byte tag of its own in place of "BM", told by
//   the file size it stores at byte 2.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orbm2tiff {

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kWidthField = 4;
inline constexpr std::size_t kHeightField = 6;
inline constexpr std::size_t kPaletteTagSize = 4;
inline constexpr std::size_t kPaletteSize256 = 3 * 256;
inline constexpr std::size_t kPaletteSize16 = 3 * 16;
inline constexpr std::size_t kCellWidth = 8;
inline constexpr std::size_t kCellHeight = 14;
inline constexpr std::size_t kEmblemSize = 70;

enum class LogoForm { kBitmap256, kBitmap16, kCells, kEmblem, kTaggedBmp };

using ColourEntry = std::array<std::uint16_t, 3>;  // red, green, blue, 0 to 65,535

struct Logo {
  LogoForm form = LogoForm::kBitmap256;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits_per_sample = 8;    // 8 for 256 colours, 4 for 16
  std::vector<std::uint8_t> pixels;     // a colour index per pixel, top row first
  std::vector<ColourEntry> colour_map;  // 1 << bits_per_sample entries
};

struct LogoRead {
  Logo logo;
  std::string problem;  // empty when the logo was read
};

// Reads a whole logo file. A size that fits no form exactly is refused.
LogoRead ReadLogoFile(const std::string& path);

}  // namespace orbm2tiff
