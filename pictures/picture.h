// A picture as plain pixels, the one thing every way in (a BMP, a library's
// decoder, the browser page's pixels) hands the logo conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace tolvex {

using Rgb = std::array<std::uint8_t, 3>;  // red, green, blue

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Rgb> pixels;  // top row first
  // Set when the file stored every pixel as an entry of its own palette of
  // at most 256 colours: the entries and an index per pixel.
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;
};

struct PictureRead {
  Picture picture;
  Status status;  // why the file gives no picture
};

// Decoders refuse a picture larger than this before they allocate its
// pixels: a small file can claim a huge one.
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

// Ok for a size a decoder may allocate; else the reason, with both figures.
Status CheckPictureSize(std::uint64_t width, std::uint64_t height);

// A picture of the size, every pixel black.
Picture BlankPicture(std::uint32_t width, std::uint32_t height);

}  // namespace tolvex
